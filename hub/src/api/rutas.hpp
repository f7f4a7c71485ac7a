// The hub's route table: armar_router builds, once per start, the router both listeners serve.
#pragma once
#include "estado/estado.hpp"
#include "http/router.hpp"

namespace velantro {

// Every route of the hub in table order, the fallback (the folder service on carpeta_web), the
// access layer around both and the answer-header layers outside it. Cannot fail.
Router armar_router(Hub hub);

}  // namespace velantro
