/*
 * Requeues the refused changes under the database lock, then broadcasts the state, so screens
 * count the queue after the move.
 */
#include "api/nube.hpp"

#include "estado/eventos.hpp"
#include "nube/cola.hpp"

namespace velantro {

Respuesta api_nube_reintentar(const Hub& hub, Peticion&) {
  EstadoHub& h = *hub;
  const std::int64_t reformadas = h.bd.con([](bd::Conexion& c) { return reformar_rechazadas(c).value_or(0); });
  emitir_estado(h);
  return respuesta_json(200, Json{{"ok", true}, {"reformadas", reformadas}});
}

}  // namespace velantro
