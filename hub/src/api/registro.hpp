// GET /api/registro: the register snapshot (bd/registro.hpp) as devices may see it.
#pragma once
#include "estado/estado.hpp"
#include "http/http.hpp"

namespace velantro {

// GET /api/registro: the snapshot with the secrets of `ajustes` and of every employee hidden;
// null for an empty register; 500 with SQLite's message.
Respuesta api_registro(const Hub& hub, Peticion& p);

}  // namespace velantro
