/*
 * Writes HTTP/1.1 requests to one blocking socket and parses the answers into status, headers and
 * body. Opening a connection stores the socket and its default Host text; each read then collects
 * bytes in pendiente_ until the head, and after it the body, is complete. Bytes past the end of an
 * answer stay in that buffer and begin the next one. Nothing ties an answer to its request, so
 * answers must be read in the order the requests were sent.
 */
#include "soporte/cliente_http.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "acceso/texto.hpp"
#include "comun/texto.hpp"
#include "soporte/conectar_tcp.hpp"

namespace velantro::pruebas {

std::string recortar_cabecera(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return std::string(s);
}

// The pointer leads into cabeceras, so it is valid only while this answer lives and that vector is
// unchanged.
const std::string* RespuestaHttp::cabecera(std::string_view nombre) const {
  for (const auto& [n, v] : cabeceras)
    if (iguales_sin_mayusculas(n, nombre)) return &v;
  return nullptr;
}

std::size_t RespuestaHttp::cuantas(std::string_view nombre) const {
  std::size_t n = 0;
  for (const auto& c : cabeceras)
    if (iguales_sin_mayusculas(c.first, nombre)) ++n;
  return n;
}

std::optional<ConexionHttp> ConexionHttp::abrir(const std::string& host, std::uint16_t puerto,
                                                std::chrono::milliseconds espera) {
  const int fd = conectar_tcp(host, puerto, OpcionesTcp{.espera = espera});
  if (fd < 0) return std::nullopt;
  return ConexionHttp(fd, host_y_puerto(host, puerto));
}

// The source keeps -1, so its destructor closes nothing and the socket has a single owner.
ConexionHttp::ConexionHttp(ConexionHttp&& o) noexcept
    : fd_(std::exchange(o.fd_, -1)), host_(std::move(o.host_)), pendiente_(std::move(o.pendiente_)) {}

ConexionHttp& ConexionHttp::operator=(ConexionHttp&& o) noexcept {
  // Without this check, moving an object onto itself would close the socket it is meant to keep.
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(o.fd_, -1);
    host_ = std::move(o.host_);
    pendiente_ = std::move(o.pendiente_);
  }
  return *this;
}

ConexionHttp::~ConexionHttp() {
  if (fd_ >= 0) ::close(fd_);
}

bool ConexionHttp::enviar(std::string_view bytes) { return enviar_todo(fd_, bytes); }

bool ConexionHttp::enviar_peticion(std::string_view metodo, std::string_view destino, std::string_view cuerpo,
                                   const CabecerasHttp& extra) {
  std::string texto;
  texto.append(metodo).append(" ").append(destino).append(" HTTP/1.1\r\n");
  bool con_host = false;
  // A Host in `extra` takes the place of the default one, so a test can choose its value without
  // sending two.
  for (const auto& [n, v] : extra) con_host = con_host || iguales_sin_mayusculas(n, "host");
  if (!con_host) texto.append("Host: ").append(host_).append("\r\n");
  for (const auto& [n, v] : extra) texto.append(n).append(": ").append(v).append("\r\n");
  if (!cuerpo.empty()) texto.append("Content-Length: ").append(std::to_string(cuerpo.size())).append("\r\n");
  texto.append("\r\n").append(cuerpo);
  return enviar(texto);
}

bool ConexionHttp::recibir() {
  char buf[16 * 1024];
  for (;;) {
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    // A signal is not a failure, so the read is tried again; a timeout reports another errno and
    // ends as false below.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    pendiente_.append(buf, static_cast<std::size_t>(n));
    return true;
  }
}

std::optional<RespuestaHttp> ConexionHttp::leer_respuesta(bool sin_cuerpo) {
  std::size_t fin;
  while ((fin = pendiente_.find("\r\n\r\n")) == std::string::npos)
    if (!recibir()) return std::nullopt;
  // A view into pendiente_: nothing may be received or erased until the header loop has finished
  // with it.
  std::string_view cabeza(pendiente_.data(), fin);
  RespuestaHttp r;
  auto linea_fin = cabeza.find("\r\n");
  std::string_view estado = cabeza.substr(0, linea_fin);
  // "HTTP/1.1 200" has 12 characters, with the status code at offsets 9 to 11.
  if (!estado.starts_with("HTTP/1.") || estado.size() < 12) return std::nullopt;
  auto [p, ec] = std::from_chars(estado.data() + 9, estado.data() + 12, r.estado);
  if (ec != std::errc()) return std::nullopt;
  std::optional<std::size_t> largo;
  bool cierra = false, trozos = false;
  // linea_fin is the line break before the next header; npos means the last line has been read.
  while (linea_fin != std::string_view::npos) {
    cabeza.remove_prefix(linea_fin + 2);
    linea_fin = cabeza.find("\r\n");
    std::string_view linea = cabeza.substr(0, linea_fin);
    auto dos = linea.find(':');
    if (dos == std::string_view::npos) return std::nullopt;
    std::string nombre = minusculas(linea.substr(0, dos));
    std::string valor = recortar_cabecera(linea.substr(dos + 1));
    if (nombre == "content-length") largo = std::stoull(valor);
    if (nombre == "connection" && iguales_sin_mayusculas(valor, "close")) cierra = true;
    if (nombre == "transfer-encoding" && iguales_sin_mayusculas(valor, "chunked")) trozos = true;
    r.cabeceras.emplace_back(std::move(nombre), std::move(valor));
  }
  pendiente_.erase(0, fin + 4);
  // These answers have no body whatever their headers say: a HEAD answer with Content-Length 500
  // would otherwise wait for 500 bytes that never come.
  bool sin = sin_cuerpo || r.estado / 100 == 1 || r.estado == 204 || r.estado == 304;
  if (sin) return r;
  if (trozos) {
    // Chunks up to the last one (of size 0); a close before it is a cut answer, not a body.
    for (;;) {
      std::size_t eol;
      while ((eol = pendiente_.find("\r\n")) == std::string::npos)
        if (!recibir()) return std::nullopt;
      std::size_t tam = 0;
      // The size is hexadecimal and reading stops at the first other character, so "1a;x" gives 26
      // and the extension is ignored.
      auto [q, e] = std::from_chars(pendiente_.data(), pendiente_.data() + eol, tam, 16);
      if (e != std::errc()) return std::nullopt;
      // A chunk is its size line, a line break, the data and another line break: "5", "hello" and
      // the two breaks take 1 + 2 + 5 + 2 = 10 bytes.
      while (pendiente_.size() < eol + 2 + tam + 2)
        if (!recibir()) return std::nullopt;
      r.cuerpo.append(pendiente_, eol + 2, tam);
      pendiente_.erase(0, eol + 2 + tam + 2);
      if (tam == 0) return r;
    }
  }
  if (largo) {
    while (pendiente_.size() < *largo)
      if (!recibir()) return std::nullopt;
    r.cuerpo = pendiente_.substr(0, *largo);
    pendiente_.erase(0, *largo);
  } else if (cierra) {
    // With no length given, the body is all that arrives until recibir gives false.
    while (recibir()) {
    }
    r.cuerpo = std::move(pendiente_);
    pendiente_.clear();
  }
  return r;
}

std::optional<RespuestaHttp> ConexionHttp::pedir(std::string_view metodo, std::string_view destino,
                                                 std::string_view cuerpo, const CabecerasHttp& extra) {
  if (!enviar_peticion(metodo, destino, cuerpo, extra)) return std::nullopt;
  return leer_respuesta(metodo == "HEAD");
}

// Looks at the socket only, not at bytes already in pendiente_. A byte that arrives is kept there,
// so a later leer_respuesta still finds it.
bool ConexionHttp::cerrada_por_el_par() {
  char c;
  for (;;) {
    ssize_t n = ::recv(fd_, &c, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) return true;
    if (n < 0) return errno == ECONNRESET;
    pendiente_.push_back(c);
    return false;
  }
}

std::uint16_t ConexionHttp::puerto_local() const {
  sockaddr_storage dir{};
  socklen_t largo = sizeof dir;
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&dir), &largo) != 0) return 0;
  if (dir.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&dir)->sin6_port);
  return ntohs(reinterpret_cast<sockaddr_in*>(&dir)->sin_port);
}

std::optional<RespuestaHttp> pedir_http(const std::string& host, std::uint16_t puerto, std::string_view metodo,
                                        std::string_view destino, std::string_view cuerpo, const CabecerasHttp& extra) {
  // The connection is local to this call, so its socket closes on return, after the answer has
  // been read.
  auto c = ConexionHttp::abrir(host, puerto);
  if (!c) return std::nullopt;
  return c->pedir(metodo, destino, cuerpo, extra);
}

}  // namespace velantro::pruebas
