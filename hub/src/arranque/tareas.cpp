#include "arranque/tareas.hpp"

#include <cstdio>
#include <exception>

#include "respaldos/respaldos.hpp"

namespace velantro {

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
