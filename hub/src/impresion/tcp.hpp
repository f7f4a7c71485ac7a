// Raw network printing: one finished block of printer bytes over a plain TCP connection, sent
// on the print queues (one per printer, asynchronous: no thread waits on a printer).
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "comun/envio_tcp.hpp"
#include "comun/error.hpp"

namespace velantro {

struct LimitesImpresion {
  // From the start of the send: the name look-up and every connection attempt together.
  std::chrono::milliseconds conectar{4000};
  // From the moment the connection is established: the whole transfer.
  std::chrono::milliseconds enviar{6000};
};

using AlImprimir = std::function<void(Hecho)>;

// Queues the bytes for "{ip}:{puerto}" (a literal address, or else a host name for the system's
// resolver) behind that printer's earlier tickets; the printer gets every byte, its replies are
// read and dropped, and the socket closes once it acknowledged them all. `fin` runs once, on a
// network thread, so it must only hand work on. The error's message is shown to people:
// "La impresora {ip}:{puerto} no respondió" (also when 64 tickets already wait for it),
// "Se agotó el tiempo enviando a {ip}:{puerto}", "could not resolve to any address", or the
// system's or resolver's own text.
// `enviar`: the hub's print queues (EstadoHub::colas_impresion) or a test's.
void imprimir_tcp(const EnviarTcp& enviar, std::string ip, std::uint16_t puerto, std::vector<std::uint8_t> datos,
                  const LimitesImpresion& limites, AlImprimir fin);

}  // namespace velantro
