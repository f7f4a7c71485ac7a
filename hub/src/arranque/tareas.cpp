/*
 * Runs the backup check as a repeating background job, with the same wait after a good check as
 * after a failed one.
 */
#include "arranque/tareas.hpp"

#include "estado/fondo.hpp"
#include "respaldos/respaldos.hpp"

namespace velantro {

void programar_respaldos(Hub hub, std::stop_token alto) {
  const std::chrono::milliseconds periodo = periodo_revision_del_entorno(*hub);
  repetir_en_fondo({.nombre = "respaldo", .antes = std::nullopt, .tras_fallo = periodo}, alto, [&] {
    revisar_respaldo(*hub);
    return periodo;
  });
}

}  // namespace velantro
