// The hub's background tasks. Each runs on its own thread from the start-up until detener_hub
// asks it to stop; a task returns promptly once `alto` is requested.
#pragma once
#include <chrono>
#include <stop_token>

#include "comun/espera.hpp"
#include "estado/estado.hpp"
#include "nube/subida.hpp"  // sincronizar_nube
#include "panel/buzon.hpp"  // revisar_buzon
#include "panel/envio.hpp"  // enviar_panel

namespace velantro {

// The backup scheduler: a check of revisar_respaldo at once, then one per period
// (VELANTRO_RESPALDO_REVISAR_SEG, read once), until `alto`.
void programar_respaldos(Hub hub, std::stop_token alto);

}  // namespace velantro
