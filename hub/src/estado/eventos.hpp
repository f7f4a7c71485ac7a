// Realtime events to every websocket connection, through the hub's channel. Broadcasts are
// sent only after the database lock is released and never fail for the emitter.
#pragma once
#include <string_view>
#include <vector>

#include "bd/operaciones.hpp"
#include "comun/json.hpp"
#include "estado/estado.hpp"

namespace velantro {

// Sends the compact JSON text of the value on the channel.
void emitir(EstadoHub& hub, const Json& evento);
// {"t": "aviso", "texto": texto}
void emitir_aviso(EstadoHub& hub, std::string_view texto);
// {"t": "ops", "ops": the operations with their secrets hidden and no `antes`, "de": de};
// nothing for an empty list.
void emitir_ops(EstadoHub& hub, const std::vector<Operacion>& ops, std::string_view de);
// {"t": "estado", "pendientes", "nubeEnLinea"}. Takes the database lock, then the configuration
// lock and the cloud status lock, one at a time: the caller holds none of them.
void emitir_estado(EstadoHub& hub);
// The "estado" event itself, for the greeting of a new websocket; same locks as emitir_estado.
Json evento_estado(EstadoHub& hub);

}  // namespace velantro
