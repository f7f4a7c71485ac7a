/*
 * Alternates a turn and a wait until a stop is requested, and a turn that throws changes only the
 * length of the next wait.
 */
#include "estado/fondo.hpp"

#include <spdlog/spdlog.h>

#include <exception>

#include "comun/espera.hpp"

namespace velantro {

void repetir_en_fondo(const BucleFondo& bucle, const std::stop_token& alto,
                      const std::function<std::chrono::milliseconds()>& vuelta) {
  if (bucle.antes && esperar_alto(alto, *bucle.antes)) return;
  while (!alto.stop_requested()) {
    // Set before the turn, so a throw leaves this wait in place and a normal return replaces it.
    std::chrono::milliseconds espera = bucle.tras_fallo;
    try {
      espera = vuelta();
    } catch (const std::exception& e) {
      spdlog::error("[{}] {}", bucle.nombre, e.what());
    } catch (...) {
      spdlog::error("[{}] falla sin descripción", bucle.nombre);
    }
    if (esperar_alto(alto, espera)) return;
  }
}

}  // namespace velantro
