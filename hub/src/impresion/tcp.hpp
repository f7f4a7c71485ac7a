// Raw network printing: one finished block of printer bytes over a plain TCP connection.
#pragma once
#include <chrono>
#include <cstdint>
#include <span>
#include <string_view>

#include "comun/error.hpp"

namespace velantro {

struct LimitesImpresion {
  // From the start of the call: the name look-up and every connection attempt together.
  std::chrono::milliseconds conectar{4000};
  // From the moment the connection is established: the whole transfer.
  std::chrono::milliseconds enviar{6000};
};

// Connects to "{ip}:{puerto}" (a literal address, or else a host name for the system's resolver),
// writes every byte, shuts down the sending direction and closes. Blocking: call it from a
// worker thread, never from a network I/O thread. The error's message is shown to people:
// "La impresora {ip}:{puerto} no respondió", "Se agotó el tiempo enviando a {ip}:{puerto}",
// "could not resolve to any address", or the system's or resolver's own text.
Hecho imprimir_tcp(std::string_view ip, std::uint16_t puerto, std::span<const std::uint8_t> datos,
                   const LimitesImpresion& limites = {});

}  // namespace velantro
