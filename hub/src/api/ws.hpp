// GET /ws: the websocket every screen keeps open to hear of every change, and the table of open
// connections (`conexiones`: connection id → the zone the screen shows) that api_info and the
// kitchen-ticket printing read.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "comun/error.hpp"
#include "estado/estado.hpp"
#include "http/http.hpp"

namespace velantro {

// The query of GET /ws, percent-decoded; a missing member is the empty text. The page also
// sends `enlace`, which only the access layer reads.
struct Conectar {
  std::string aparato;
  std::string zona;
  std::string sesion;
};

// Other keys are ignored; a member given twice is refused with the reader's detail.
Resultado<Conectar> conectar_de_consulta(std::string_view consulta);

// The first 20 characters of `aparato` ("x" when empty), "-", and 6 fresh random hex digits:
// two tabs of one device get two entries.
std::string id_de_conexion(std::string_view aparato);

// `zona` when a live session among `sesion` (tokens separated by "," or " ") has that zone or is
// an administrator's; otherwise the empty zone.
std::string zona_de_conexion(EstadoHub& hub, std::string_view zona, std::string_view sesion);

// Why the request is not a websocket handshake (a short reason), none when it is one.
std::optional<std::string> falla_de_mejora(const Peticion& p);

// 101 with the connection's hub side attached (the network layer completes the handshake);
// 400 with plain text for a request that is no handshake or a query that is no `Conectar`.
Respuesta api_ws(const Hub& hub, Peticion& p);

}  // namespace velantro
