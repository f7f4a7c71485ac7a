// The cloud loop: one background task for the life of the hub. Each cycle sends the changes
// waiting in cola_nube one at a time, oldest first, sets aside in cola_rechazada every change the
// cloud refuses for good, and, when the queue is empty and the cloud answered, pulls the others'
// changes; then it publishes the link status (EstadoNube: nube_en_linea, error_nube) and waits.
#pragma once
#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "comun/json.hpp"
#include "estado/estado.hpp"
#include "nube/cliente.hpp"

namespace velantro {

inline constexpr std::string_view AVISO_RECHAZO_NUBE =
    "⚠ La nube rechazó un cambio: quedó guardado aparte en la caja (Caja principal → Nube).";
inline constexpr std::string_view OP_ILEGIBLE = "op ilegible";
// How much of an answer's body a message keeps: a megabyte error page is not held, stored with
// every refused row and sent with every status.
inline constexpr std::size_t CARACTERES_CUERPO_NUBE = 2000;

enum class Desenlace { hecho, transitorio, rechazado };
struct EnvioNube {
  Desenlace desenlace = Desenlace::hecho;
  std::string mensaje;  // for a failure
};

// The answer's body for a message: as UTF-8 (invalid bytes as U+FFFD), cut to its first 2000
// characters with "…" added.
std::string cuerpo_para_mensaje(std::string_view cuerpo);
// The id list of a delete: each text of `ids` quoted (a '"' or '\' escaped) and then
// percent-encoded, joined by ","; other elements skipped. Empty when there is no text.
std::string lista_ids_nube(const Json& ids);

// Sends one queued operation ({tabla, tipo, filas | ids | corte}) in the order of a data call.
// Rows the cloud has nothing to do with (an unknown kind, a delete without ids) are done unsent.
EnvioNube enviar_cambio(SesionNube& sesion, const Json& op);

// The loop's memory between cycles: the session, made when a cloud is found and replaced when
// its settings change.
struct CicloNube {
  std::optional<SesionNube> sesion;
};
enum class FinCiclo { sin_nube, en_linea, fuera_de_linea };

// One cycle, run on the caller's thread (it blocks on the network). Takes the database lock for
// each read of the head, removal and move, never across a call; the status locks briefly.
FinCiclo ciclo_nube(EstadoHub& hub, CicloNube& ciclo);

// The task: a first cycle at once, then the waits of ServiciosHub::esperas_nube, until `alto`.
void sincronizar_nube(Hub hub, std::stop_token alto);

}  // namespace velantro
