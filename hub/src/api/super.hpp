// POST /api/super (vendor technician login) and POST /api/super/accion (vendor actions).
#pragma once
#include "estado/estado.hpp"
#include "http/http.hpp"

namespace velantro {

Respuesta api_super(const Hub& hub, Peticion& p);
Respuesta api_super_accion(const Hub& hub, Peticion& p);

}  // namespace velantro
