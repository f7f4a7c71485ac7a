// The hub's route table: armar_router builds, once per start, the router both listeners serve.
#pragma once
#include "lib/estado.hpp"
#include "lib/router.hpp"

namespace velantro {

// Every route of the hub, the fallback (the folder service on carpeta_web) and the answer-header
// layers. Cannot fail.
Router armar_router(Hub hub);

}  // namespace velantro
