// GET /api/tipo-cambio: the dollar's rate, from the slot while it is younger than 30 minutes,
// else fetched on the outside-services pool.
#pragma once
#include <memory>

#include "estado/estado.hpp"
#include "extras/tipo_cambio.hpp"
#include "http/http.hpp"

namespace velantro {

// The handler with its own slot: one per running hub (in practice one per process).
Manejador api_tipo_cambio(Hub hub, std::shared_ptr<CacheTipoCambio> cache = std::make_shared<CacheTipoCambio>());

}  // namespace velantro
