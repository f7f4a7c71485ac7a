// A small blocking websocket client over POSIX sockets, for tests against a hub on the loopback.
// It does the handshake itself and reads frames one by one, so a test decides whether pings get
// their pongs (a dead screen) and how small the receive buffer is (a screen that stops reading).
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "soporte/cliente_http.hpp"

namespace velantro::pruebas {

struct MarcoWs {
  enum class Tipo { texto, binario, ping, pong, cierre };
  Tipo tipo;
  std::string datos;
};

struct OpcionesClienteWs {
  CabecerasHttp extra;          // more handshake headers (Origin, x-enlace...)
  int bufer_recepcion = 0;      // SO_RCVBUF before connecting; 0: the system's
  bool responder_pings = true;  // leer_texto answers the hub's pings
  std::string host;             // the Host header; empty: host:port as connected
};

class ClienteWs {
 public:
  // Connects and sends the handshake for `destino`. On 101 (with the right accept key) gives
  // the client; otherwise none, with the answer in `rechazo` when one came.
  static std::optional<ClienteWs> abrir(const std::string& host, std::uint16_t puerto, std::string_view destino,
                                        const OpcionesClienteWs& opciones = {}, RespuestaHttp* rechazo = nullptr);
  ClienteWs(ClienteWs&& o) noexcept;
  ClienteWs& operator=(ClienteWs&&) = delete;
  ClienteWs(const ClienteWs&) = delete;
  ~ClienteWs();

  // The 101 answer (its headers).
  const RespuestaHttp& saludo_http() const { return saludo_; }

  // The next frame; none on a timeout, the end of the stream or a malformed frame.
  std::optional<MarcoWs> leer_marco(std::chrono::milliseconds espera = std::chrono::seconds(10));
  // The next text frame: pings are answered (when told to) and counted, other frames skipped.
  std::optional<std::string> leer_texto(std::chrono::milliseconds espera = std::chrono::seconds(10));

  bool enviar_texto(std::string_view t);
  bool enviar_ping(std::string_view datos);
  bool enviar_cierre();
  // One frame as given: `opcode` 0 is a continuation, `fin` false leaves the message open.
  bool enviar_trama(unsigned opcode, bool fin, std::string_view datos);

  // Waits for the hub to end the connection: true on its close frame (the socket is then shut
  // down, as a browser does), end of stream or reset; other frames that come meanwhile are
  // dropped, pings answered when told to. False on timeout.
  bool cerrada_por_el_par(std::chrono::milliseconds espera);

  unsigned pings_recibidos() const { return pings_; }

 private:
  explicit ClienteWs(int fd, bool responder) : fd_(fd), responder_(responder) {}
  bool enviar_marco(unsigned opcode, std::string_view datos);
  // Appends what arrives to pendiente_; false on close, error or when `hasta` passed.
  bool recibir(std::chrono::steady_clock::time_point hasta);

  int fd_ = -1;
  bool responder_ = true;
  unsigned pings_ = 0;
  bool cerrado_ = false;
  std::string pendiente_;
  RespuestaHttp saludo_;
};

}  // namespace velantro::pruebas
