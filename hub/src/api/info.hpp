// GET /api/info: how a page learns that it talks to the hub and in which state the hub is; a
// short answer for callers that are not paired yet.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "comun/error.hpp"
#include "estado/estado.hpp"
#include "http/http.hpp"
#include "panel/servicio.hpp"  // url_servicio, the member `servicio`

namespace velantro {

Respuesta api_info(const Hub& hub, Peticion& p);

}  // namespace velantro
