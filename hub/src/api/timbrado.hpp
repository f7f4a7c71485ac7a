// GET and POST /api/timbrado/*ruta: the invoice-stamping relay (extras/timbrado.hpp), for an
// administrator's session or the vendor's technician.
#pragma once
#include <string_view>

#include "estado/estado.hpp"
#include "http/http.hpp"

namespace velantro {

inline constexpr std::string_view PREFIJO_TIMBRADO = "/api/timbrado/";

Respuesta api_timbrado(const Hub& hub, Peticion& p);

}  // namespace velantro
