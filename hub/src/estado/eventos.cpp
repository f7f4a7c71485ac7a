/*
 * Builds the realtime events and sends them through emitir, the one place that turns them into
 * text for the channel.
 */
#include "estado/eventos.hpp"

#include "estado/compartido.hpp"
#include "reglas/secretos.hpp"

namespace velantro {

void emitir(EstadoHub& hub, const Json& evento) {
  // With no channel set, the event is dropped silently.
  if (hub.canal) hub.canal->enviar(texto_canonico(evento));
}

void emitir_aviso(EstadoHub& hub, std::string_view texto) {
  emitir(hub, Json{{"t", "aviso"}, {"texto", std::string(texto)}});
}

void emitir_ops(EstadoHub& hub, const std::vector<Operacion>& ops, std::string_view de) {
  if (ops.empty()) return;
  emitir(hub, Json{{"t", "ops"}, {"ops", ops_a_json(ocultar_secretos_ops(ops))}, {"de", std::string(de)}});
}

Json evento_estado(EstadoHub& hub) {
  // A failed count is shown as 0 pending, so the event still goes out. The database lock is
  // already released when the next reads take theirs.
  const std::int64_t pendientes = estado_cola(hub).value_or(0);
  // Without a cloud there is nothing to be offline from.
  const bool en_linea = !nube_configurada(hub) || hub.nube_en_linea.copia();
  return Json{{"t", "estado"}, {"pendientes", pendientes}, {"nubeEnLinea", en_linea}};
}

void emitir_estado(EstadoHub& hub) { emitir(hub, evento_estado(hub)); }

}  // namespace velantro
