#include "arranque/tareas.hpp"

#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>

#include "respaldos/respaldos.hpp"

namespace velantro {

bool esperar_alto(const std::stop_token& alto, std::chrono::milliseconds espera) {
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock<std::mutex> l(m);
  return cv.wait_for(l, alto, espera, [] { return false; }) || alto.stop_requested();
}

void esperar_alto(const std::stop_token& alto) {
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock<std::mutex> l(m);
  cv.wait(l, alto, [] { return false; });
}

// Each loop's work comes with its own module (cloud sync, owner's panel, mailbox);
// until then the task only holds its place in the start-up and honours the stop.
void sincronizar_nube(Hub, std::stop_token alto) { esperar_alto(alto); }
void enviar_panel(Hub, std::stop_token alto) { esperar_alto(alto); }
void revisar_buzon(Hub, std::stop_token alto) { esperar_alto(alto); }

void programar_respaldos(Hub hub, std::stop_token alto) {
  const auto periodo = periodo_revision_del_entorno(*hub);
  while (!alto.stop_requested()) {
    try {
      revisar_respaldo(*hub);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "[respaldo] %s\n", e.what());
    }
    if (esperar_alto(alto, periodo)) return;
  }
}

}  // namespace velantro
