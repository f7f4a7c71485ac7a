// POST /api/nube/reintentar (main register only): the changes the cloud refused go back to the
// end of the queue, and every screen gets the new count.
#pragma once
#include "estado/estado.hpp"
#include "http/http.hpp"

namespace velantro {

// Always 200 {"ok": true, "reformadas": n}; n is 0 when the move failed (nothing moved then).
Respuesta api_nube_reintentar(const Hub& hub, Peticion& p);

}  // namespace velantro
