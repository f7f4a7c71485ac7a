/*
 * Sends events as text on the hub's channel; without a channel they are dropped silently.
 */
#include "lib/eventos.hpp"

namespace velantro {

void emitir(EstadoHub& hub, const Json& evento) {
  if (hub.canal) hub.canal->enviar(texto_canonico(evento));
}

void emitir_aviso(EstadoHub& hub, std::string_view texto) {
  emitir(hub, Json{{"t", "aviso"}, {"texto", std::string(texto)}});
}

}  // namespace velantro
