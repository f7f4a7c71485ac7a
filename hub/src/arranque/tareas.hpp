// The hub's background tasks. Each runs on its own thread from the start-up until detener_hub
// asks it to stop; a task returns promptly once `alto` is requested.
#pragma once
#include <chrono>
#include <stop_token>

#include "estado/estado.hpp"

namespace velantro {

void sincronizar_nube(Hub hub, std::stop_token alto);
void enviar_panel(Hub hub, std::stop_token alto);
// The backup scheduler: a check of revisar_respaldo at once, then one per period
// (VELANTRO_RESPALDO_REVISAR_SEG, read once), until `alto`.
void programar_respaldos(Hub hub, std::stop_token alto);
void revisar_buzon(Hub hub, std::stop_token alto);

// Sleeps until the time passes or a stop is requested; true when a stop was requested.
bool esperar_alto(const std::stop_token& alto, std::chrono::milliseconds espera);
// Sleeps until a stop is requested.
void esperar_alto(const std::stop_token& alto);

}  // namespace velantro
