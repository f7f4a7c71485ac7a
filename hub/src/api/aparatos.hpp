// GET /api/aparatos (the paired devices) and POST /api/aparatos (approve, rename, remove,
// refuse, forget all), for the main register only.
#pragma once
#include "estado/estado.hpp"
#include "http/http.hpp"

namespace velantro {

Respuesta api_aparatos_get(const Hub& hub, Peticion& p);
Respuesta api_aparatos_post(const Hub& hub, Peticion& p);

}  // namespace velantro
