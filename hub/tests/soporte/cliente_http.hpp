// A small blocking HTTP/1.1 client over POSIX sockets, for tests against a hub on the loopback.
// It speaks just enough of the protocol to check the server: Content-Length bodies, or a body
// that runs until the server closes.
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velantro::pruebas {

using CabecerasHttp = std::vector<std::pair<std::string, std::string>>;

struct RespuestaHttp {
  unsigned estado = 0;
  CabecerasHttp cabeceras;  // names in lower case, in the order received
  std::string cuerpo;

  // The first header of that name (ASCII case ignored), or none.
  const std::string* cabecera(std::string_view nombre) const;
  std::size_t cuantas(std::string_view nombre) const;
};

class ConexionHttp {
 public:
  // `host` is a numeric address ("127.0.0.1", "::1"); none when the connection is refused.
  static std::optional<ConexionHttp> abrir(const std::string& host, std::uint16_t puerto,
                                           std::chrono::milliseconds espera = std::chrono::seconds(10));
  ConexionHttp(ConexionHttp&& o) noexcept;
  ConexionHttp& operator=(ConexionHttp&& o) noexcept;
  ConexionHttp(const ConexionHttp&) = delete;
  ConexionHttp& operator=(const ConexionHttp&) = delete;
  ~ConexionHttp();

  bool enviar(std::string_view bytes);
  // One request with Host and (for a body) Content-Length added.
  bool enviar_peticion(std::string_view metodo, std::string_view destino, std::string_view cuerpo = {},
                       const CabecerasHttp& extra = {});
  // Reads one answer; `sin_cuerpo` for the answer to HEAD. None on a timeout, a close before a
  // whole answer, or a malformed answer.
  std::optional<RespuestaHttp> leer_respuesta(bool sin_cuerpo = false);
  std::optional<RespuestaHttp> pedir(std::string_view metodo, std::string_view destino, std::string_view cuerpo = {},
                                     const CabecerasHttp& extra = {});
  // Waits (up to the timeout) for the server to end the connection: true on end of stream or a
  // reset; false when bytes arrive or the wait times out.
  bool cerrada_por_el_par();
  std::uint16_t puerto_local() const;

 private:
  explicit ConexionHttp(int fd, std::string host) : fd_(fd), host_(std::move(host)) {}
  // Appends received bytes to pendiente_; false on close, error or timeout.
  bool recibir();

  int fd_ = -1;
  std::string host_;
  std::string pendiente_;
};

// A header value without the spaces and tabs around it (and the CR of its line).
std::string recortar_cabecera(std::string_view s);

// Opens a connection, sends one request and reads its answer.
std::optional<RespuestaHttp> pedir_http(const std::string& host, std::uint16_t puerto, std::string_view metodo,
                                        std::string_view destino, std::string_view cuerpo = {},
                                        const CabecerasHttp& extra = {});

}  // namespace velantro::pruebas
