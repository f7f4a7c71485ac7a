/*
 * Opens a websocket with an HTTP upgrade, then writes masked frames and reads unmasked ones on the
 * same socket. Received bytes gather in pendiente_, first for the handshake answer and then for
 * frames, and leer_marco takes whole frames from its front. leer_texto and cerrada_por_el_par are
 * loops over leer_marco that deal with pings on the way. cerrado_ records that the connection has
 * ended, which is how a caller tells an end from a timeout, since both give no frame. Each wait is
 * measured against a deadline fixed at its start.
 */
#include "soporte/cliente_ws.hpp"

#include <openssl/sha.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cstring>
#include <utility>
#include <vector>

#include "comun/cripto.hpp"
#include "comun/texto.hpp"
#include "soporte/conectar_tcp.hpp"

namespace velantro::pruebas {

namespace {

constexpr std::string_view GUID_WS = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

// The accept value the server must send back: the base64 of the SHA-1 of the key followed by the
// GUID. The key is hashed as the text sent in the header, not as the 16 bytes behind it.
std::string aceptacion(const std::string& llave) {
  const std::string t = llave + std::string(GUID_WS);
  std::array<std::uint8_t, SHA_DIGEST_LENGTH> h{};
  SHA1(reinterpret_cast<const unsigned char*>(t.data()), t.size(), h.data());
  return a_base64(h);
}

}  // namespace

std::optional<ClienteWs> ClienteWs::abrir(const std::string& host, std::uint16_t puerto, std::string_view destino,
                                          const OpcionesClienteWs& opciones, RespuestaHttp* rechazo) {
  const int fd = conectar_tcp(host, puerto, OpcionesTcp{.bufer_recepcion = opciones.bufer_recepcion});
  if (fd < 0) return std::nullopt;
  // From here `c` owns the socket, so every early return below closes it.
  ClienteWs c(fd, opciones.responder_pings);

  std::array<std::uint8_t, 16> azar{};
  bytes_aleatorios(azar);
  const std::string llave = a_base64(azar);
  std::string host_cabecera = opciones.host;
  if (host_cabecera.empty()) host_cabecera = host_y_puerto(host, puerto);
  std::string pedido = "GET " + std::string(destino) + " HTTP/1.1\r\nHost: " + host_cabecera +
                       "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + llave +
                       "\r\nSec-WebSocket-Version: 13\r\n";
  for (const auto& [n, v] : opciones.extra) pedido += n + ": " + v + "\r\n";
  pedido += "\r\n";
  if (!enviar_todo(c.fd_, pedido)) return std::nullopt;

  // One deadline covers the whole answer, including the body of a refusal.
  const auto hasta = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::size_t fin;
  while ((fin = c.pendiente_.find("\r\n\r\n")) == std::string::npos)
    if (!c.recibir(hasta)) return std::nullopt;
  const std::string cabeza = c.pendiente_.substr(0, fin);
  // Frames that arrived right behind the handshake answer stay in pendiente_, where leer_marco
  // will find them.
  c.pendiente_.erase(0, fin + 4);

  RespuestaHttp r;
  std::size_t i = cabeza.find("\r\n");
  const std::string linea = cabeza.substr(0, i);
  if (linea.size() < 12 || !linea.starts_with("HTTP/1.")) return std::nullopt;
  // Digits that do not parse leave estado at 0, which is treated as a refusal below.
  std::from_chars(linea.data() + 9, linea.data() + 12, r.estado);
  while (i != std::string::npos) {
    const std::size_t j = cabeza.find("\r\n", i + 2);
    // i is the line break before this header and j the one after it, so the text starts at i + 2
    // and has j - i - 2 characters.
    const std::string l = cabeza.substr(i + 2, j == std::string::npos ? std::string::npos : j - i - 2);
    i = j;
    const auto dos = l.find(':');
    if (dos == std::string::npos) continue;
    r.cabeceras.emplace_back(minusculas(l.substr(0, dos)), recortar_cabecera(l.substr(dos + 1)));
  }
  if (r.estado != 101) {
    if (const std::string* largo = r.cabecera("content-length")) {
      std::size_t n = 0;
      std::from_chars(largo->data(), largo->data() + largo->size(), n);
      // A body cut short still yields a refusal, holding the bytes that came.
      while (c.pendiente_.size() < n)
        if (!c.recibir(hasta)) break;
      r.cuerpo = c.pendiente_.substr(0, n);
    }
    if (rechazo) *rechazo = std::move(r);
    return std::nullopt;
  }
  const std::string* acepta = r.cabecera("sec-websocket-accept");
  // A 101 with a missing or wrong accept value gives none and leaves `rechazo` untouched.
  if (!acepta || *acepta != aceptacion(llave)) return std::nullopt;
  c.saludo_ = std::move(r);
  return std::optional<ClienteWs>(std::move(c));
}

ClienteWs::ClienteWs(ClienteWs&& o) noexcept
    : fd_(std::exchange(o.fd_, -1)),
      responder_(o.responder_),
      pings_(o.pings_),
      cerrado_(o.cerrado_),
      pendiente_(std::move(o.pendiente_)),
      saludo_(std::move(o.saludo_)) {}

ClienteWs::~ClienteWs() {
  if (fd_ >= 0) ::close(fd_);
}

bool ClienteWs::recibir(std::chrono::steady_clock::time_point hasta) {
  if (cerrado_) return false;
  const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(hasta - std::chrono::steady_clock::now());
  // poll takes a negative timeout as no limit, so a passed deadline must stop here. A rest under
  // one millisecond rounds to 0 and counts as passed.
  if (resta.count() <= 0) return false;
  pollfd p{fd_, POLLIN, 0};
  int r = ::poll(&p, 1, static_cast<int>(resta.count()));
  if (r <= 0) return false;
  char buf[16384];
  ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
  if (n <= 0) {
    // Set on an end or an error of the stream, not on a timeout; cerrada_por_el_par depends on
    // that difference.
    cerrado_ = true;
    return false;
  }
  pendiente_.append(buf, static_cast<std::size_t>(n));
  return true;
}

bool ClienteWs::enviar_marco(unsigned opcode, std::string_view datos) { return enviar_trama(opcode, true, datos); }

bool ClienteWs::enviar_trama(unsigned opcode, bool fin, std::string_view datos) {
  std::string m;
  // The top bit marks the last frame of a message and the low bits hold the opcode: a whole text
  // message starts with 0x81.
  m += static_cast<char>((fin ? 0x80 : 0) | opcode);
  // Lengths up to 125 fit in the second byte; 126 and 127 there announce 2 or 8 length bytes,
  // highest first. 300 bytes are written as 126, 0x01, 0x2C. The added 0x80 says the data is
  // masked, which the protocol demands of a client.
  if (datos.size() < 126) {
    m += static_cast<char>(0x80 | datos.size());
  } else if (datos.size() < 65536) {
    m += static_cast<char>(0x80 | 126);
    m += static_cast<char>(datos.size() >> 8);
    m += static_cast<char>(datos.size() & 0xFF);
  } else {
    m += static_cast<char>(0x80 | 127);
    for (int k = 7; k >= 0; --k) m += static_cast<char>((static_cast<std::uint64_t>(datos.size()) >> (8 * k)) & 0xFF);
  }
  std::array<std::uint8_t, 4> mascara{};
  bytes_aleatorios(mascara);
  for (auto b : mascara) m += static_cast<char>(b);
  for (std::size_t i = 0; i < datos.size(); ++i) m += static_cast<char>(datos[i] ^ static_cast<char>(mascara[i % 4]));
  return enviar_todo(fd_, m);
}

bool ClienteWs::enviar_texto(std::string_view t) { return enviar_marco(0x1, t); }
bool ClienteWs::enviar_ping(std::string_view d) { return enviar_marco(0x9, d); }
// The two bytes are 1000, the protocol's code for a normal closure, high byte first.
bool ClienteWs::enviar_cierre() { return enviar_marco(0x8, std::string_view("\x03\xe8", 2)); }

std::optional<MarcoWs> ClienteWs::leer_marco(std::chrono::milliseconds espera) {
  const auto hasta = std::chrono::steady_clock::now() + espera;
  std::string mensaje;
  std::optional<MarcoWs::Tipo> tipo_mensaje;
  while (true) {
    // Reads until pendiente_ holds `n` bytes in total, counted from the start of the current
    // frame.
    auto necesita = [&](std::size_t n) {
      while (pendiente_.size() < n)
        if (!recibir(hasta)) return false;
      return true;
    };
    if (!necesita(2)) return std::nullopt;
    const auto b0 = static_cast<unsigned char>(pendiente_[0]);
    const auto b1 = static_cast<unsigned char>(pendiente_[1]);
    if (b1 & 0x80) return std::nullopt;  // a server never masks
    std::size_t cabeza = 2;
    std::uint64_t largo = b1 & 0x7F;
    if (largo == 126) {
      if (!necesita(4)) return std::nullopt;
      largo = (static_cast<unsigned char>(pendiente_[2]) << 8) | static_cast<unsigned char>(pendiente_[3]);
      cabeza = 4;
    } else if (largo == 127) {
      if (!necesita(10)) return std::nullopt;
      largo = 0;
      for (int k = 0; k < 8; ++k) largo = (largo << 8) | static_cast<unsigned char>(pendiente_[2 + k]);
      cabeza = 10;
    }
    // A frame leaves pendiente_ only when it is whole, so a timeout halfway through keeps its
    // bytes for the next call.
    if (!necesita(cabeza + largo)) return std::nullopt;
    std::string datos = pendiente_.substr(cabeza, largo);
    pendiente_.erase(0, cabeza + largo);
    const unsigned opcode = b0 & 0x0F;
    const bool final = b0 & 0x80;
    if (opcode == 0x8) return MarcoWs{MarcoWs::Tipo::cierre, std::move(datos)};
    if (opcode == 0x9) return MarcoWs{MarcoWs::Tipo::ping, std::move(datos)};
    if (opcode == 0xA) return MarcoWs{MarcoWs::Tipo::pong, std::move(datos)};
    // The first frame of a message fixes its type; a continuation (0x0) is accepted only after
    // such a start, and other opcodes end the read.
    if (opcode == 0x1 || opcode == 0x2)
      tipo_mensaje = opcode == 0x1 ? MarcoWs::Tipo::texto : MarcoWs::Tipo::binario;
    else if (opcode != 0x0 || !tipo_mensaje)
      return std::nullopt;
    mensaje += datos;
    // A text frame "ho" without the final bit and a final continuation "la" come back as one text
    // "hola".
    if (final) return MarcoWs{*tipo_mensaje, std::move(mensaje)};
  }
}

std::optional<std::string> ClienteWs::leer_texto(std::chrono::milliseconds espera) {
  // Fixed before the loop, so a stream of pings cannot stretch the wait.
  const auto hasta = std::chrono::steady_clock::now() + espera;
  while (true) {
    const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(hasta - std::chrono::steady_clock::now());
    if (resta.count() <= 0) return std::nullopt;
    auto m = leer_marco(resta);
    if (!m || m->tipo == MarcoWs::Tipo::cierre) return std::nullopt;
    if (m->tipo == MarcoWs::Tipo::ping) {
      ++pings_;
      // A pong must carry the same data as the ping it answers.
      if (responder_) enviar_marco(0xA, m->datos);
      continue;
    }
    if (m->tipo == MarcoWs::Tipo::texto) return std::move(m->datos);
  }
}

bool ClienteWs::cerrada_por_el_par(std::chrono::milliseconds espera) {
  const auto hasta = std::chrono::steady_clock::now() + espera;
  while (true) {
    const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(hasta - std::chrono::steady_clock::now());
    if (resta.count() <= 0) return cerrado_;
    auto m = leer_marco(resta);
    // No frame can mean a timeout, a malformed frame or the end of the stream; only the last sets
    // cerrado_.
    if (!m) return cerrado_;
    // The hub's close frame: answered by ending the connection, as a browser does.
    if (m->tipo == MarcoWs::Tipo::cierre) {
      ::shutdown(fd_, SHUT_RDWR);
      // Makes later reads return false at once instead of polling a socket that was shut down.
      cerrado_ = true;
      return true;
    }
    // Pings answered when told to, so only the hub's own decision ends the connection.
    if (m->tipo == MarcoWs::Tipo::ping) {
      ++pings_;
      if (responder_) enviar_marco(0xA, m->datos);
    }
  }
}

}  // namespace velantro::pruebas
