// POST /api/verificar: one code checked for one purpose; the purpose "autorizacion" also hands
// out a short-lived permit, sent back in "x-permiso".
#pragma once
#include <cstdint>
#include <string>

#include "estado/estado.hpp"
#include "http/http.hpp"

namespace velantro {

inline constexpr std::int64_t DURACION_PERMISO_MS = 600000;

// A new permit token, live for DURACION_PERMISO_MS; expired permits are dropped first.
std::string nuevo_permiso(EstadoHub& hub);

Respuesta api_verificar(const Hub& hub, Peticion& p);

}  // namespace velantro
