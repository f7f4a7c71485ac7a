/*
 * Hands one block of printer bytes to the given sender and turns its outcome into success or a
 * message for people.
 */
#include "impresion/tcp.hpp"

#include <fmt/format.h>

#include <utility>

namespace velantro {

void imprimir_tcp(const EnviarTcp& enviar, std::string ip, std::uint16_t puerto, std::vector<std::uint8_t> datos,
                  const LimitesImpresion& limites, AlImprimir fin) {
  // Built before `ip` is moved into the send, because the messages still need it.
  std::string direccion = fmt::format("{}:{}", ip, puerto);
  EnvioTcp envio{std::move(ip), puerto, std::move(datos), limites.conectar, limites.enviar};
  enviar(std::move(envio), [direccion = std::move(direccion), fin = std::move(fin)](ResultadoTcp r) {
    switch (r.fin) {
      case FinTcp::entregado: return fin({});
      case FinTcp::sin_respuesta:
      case FinTcp::cola_llena: return fin(fallo(fmt::format("La impresora {} no respondió", direccion)));
      case FinTcp::agotado: return fin(fallo(fmt::format("Se agotó el tiempo enviando a {}", direccion)));
      // Leaves the switch for the last call, which passes on the sender's own text.
      case FinTcp::fallo: break;
    }
    fin(fallo(std::move(r.texto)));
  });
}

}  // namespace velantro
