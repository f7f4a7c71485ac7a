// Realtime events to every websocket connection, through the hub's channel. Broadcasts are
// sent only after the database lock is released and never fail for the emitter.
#pragma once
#include <string_view>

#include "comun/json.hpp"
#include "lib/estado.hpp"

namespace velantro {

// Sends the compact JSON text of the value on the channel.
void emitir(EstadoHub& hub, const Json& evento);
// {"t": "aviso", "texto": texto}
void emitir_aviso(EstadoHub& hub, std::string_view texto);

}  // namespace velantro
