// POST /api/primer-arranque: the first-run dialog stores the local key and the owner's,
// authorisation and sales-panel codes still pending. Main register only.
#pragma once
#include "estado/estado.hpp"
#include "http/http.hpp"

namespace velantro {

Respuesta api_primer_arranque(const Hub& hub, Peticion& p);

}  // namespace velantro
