// Outgoing TCP sends of finished byte blocks (kitchen printers), as the rest of the hub sees
// them: no Asio here. The network runtime serves them on its print queues (red::Servidor::
// enviar_tcp); the hub state holds that service as an EnviarTcp.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velantro {

struct EnvioTcp {
  std::string host;  // a literal address (IPv6 in brackets) or a name for the system's resolver
  std::uint16_t puerto = 0;
  std::vector<std::uint8_t> datos;
  // From the start of the send (not of the wait in the queue): the look-up and every connection
  // attempt together.
  std::chrono::milliseconds conectar{4000};
  // From the moment the connection is established: the writes and the wait for the peer's
  // acknowledgement of every byte.
  std::chrono::milliseconds enviar{6000};
};

enum class FinTcp {
  entregado,      // every byte acknowledged by the peer
  sin_respuesta,  // the look-up or the connection did not finish in time
  agotado,        // connected, but the bytes were not all taken in time
  cola_llena,     // refused at once: the destination already has its whole queue waiting
  fallo,          // the system's or the resolver's own text in `texto`
};

struct ResultadoTcp {
  FinTcp fin = FinTcp::entregado;
  std::string texto;
};

using AlTerminarTcp = std::function<void(ResultadoTcp)>;

// Sends to one destination ("host:puerto") waiting or under way, at most.
inline constexpr std::size_t LIMITE_COLA_TCP = 64;

// Queues a send behind the earlier ones to the same destination; `fin` runs once, on a network
// thread (it must only hand work on), and past LIMITE_COLA_TCP gets cola_llena at once.
using EnviarTcp = std::function<void(EnvioTcp, AlTerminarTcp)>;

}  // namespace velantro
