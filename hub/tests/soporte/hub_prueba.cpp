/*
 * Runs a hub inside the test process and supplies the sockets its tests need. The constructor
 * fills the options, lets the test change them and starts the hub; the destructor stops it through
 * detener(). The outside services are pointed at a reserved loopback port that refuses
 * connections. The other helpers hold a port busy or probe whether one is free.
 */
#include "soporte/hub_prueba.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>

namespace velantro::pruebas {

HubPrueba::HubPrueba(const std::function<void(OpcionesHub&)>& ajustar) {
  OpcionesHub o;
  o.carpeta_datos = datos();
  o.carpeta_web = web();
  o.puerto_forzado = 0;
  o.servicios.entorno = entorno_de_prueba();
  // Runs after the defaults are set, so whatever the test changes here wins, including the service
  // addresses.
  if (ajustar) ajustar(o);
  auto r = iniciar_hub(std::move(o));
  if (!r) throw std::runtime_error("el hub no arrancó: " + r.error().mensaje);
  hub_ = std::move(*r);
}

HubPrueba::~HubPrueba() { detener(); }

// hub_ stays set after the stop, so estado() still refers to a live object.
void HubPrueba::detener() {
  if (hub_) detener_hub(*hub_);
}

std::optional<RespuestaHttp> HubPrueba::pedir(std::string_view metodo, std::string_view destino,
                                              std::string_view cuerpo, const CabecerasHttp& extra,
                                              const std::string& host) {
  return pedir_http(host, puerto(), metodo, destino, cuerpo, extra);
}

std::optional<EscuchaPrueba> EscuchaPrueba::abrir(bool ipv6, std::uint16_t puerto) {
  int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  int r;
  if (ipv6) {
    // Without V6ONLY the IPv6 wildcard socket could also claim the port for IPv4, and a test could
    // not occupy one family alone.
    int uno = 1;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &uno, sizeof uno);
    sockaddr_in6 d{};
    d.sin6_family = AF_INET6;
    d.sin6_port = htons(puerto);
    d.sin6_addr = in6addr_any;
    r = ::bind(fd, reinterpret_cast<sockaddr*>(&d), sizeof d);
  } else {
    sockaddr_in d{};
    d.sin_family = AF_INET;
    d.sin_port = htons(puerto);
    d.sin_addr.s_addr = htonl(INADDR_ANY);
    r = ::bind(fd, reinterpret_cast<sockaddr*>(&d), sizeof d);
  }
  if (r != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  // With port 0 the kernel picks the number at bind, so the real one is read back.
  // sockaddr_storage has room for either family.
  sockaddr_storage dir{};
  socklen_t largo = sizeof dir;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&dir), &largo);
  std::uint16_t p = ipv6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&dir)->sin6_port)
                         : ntohs(reinterpret_cast<sockaddr_in*>(&dir)->sin_port);
  return EscuchaPrueba(fd, p);
}

// The source is left with -1, so its destructor does not close the descriptor that now belongs
// here.
EscuchaPrueba::EscuchaPrueba(EscuchaPrueba&& o) noexcept : fd_(std::exchange(o.fd_, -1)), puerto_(o.puerto_) {}

EscuchaPrueba::~EscuchaPrueba() {
  if (fd_ >= 0) ::close(fd_);
}

bool puerto_ipv4_libre(std::uint16_t puerto) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Failing to create a socket is reported as not free.
  if (fd < 0) return false;
  // As the hub binds: with SO_REUSEADDR, so a connection in TIME_WAIT does not count as busy.
  int uno = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &uno, sizeof uno);
  sockaddr_in d{};
  d.sin_family = AF_INET;
  d.sin_port = htons(puerto);
  d.sin_addr.s_addr = htonl(INADDR_ANY);
  // Binding is enough to know; the probe never listens, and closing it releases the port again.
  bool libre = ::bind(fd, reinterpret_cast<sockaddr*>(&d), sizeof d) == 0;
  ::close(fd);
  return libre;
}

std::uint16_t puerto_que_rechaza() {
  // Initialised once, on the first call, so later callers get the same port. sin_port stays 0,
  // which makes the kernel choose a free one.
  static const std::uint16_t puerto = [] {
    // Held open (never listening) until the process ends, so no one else takes the port.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in d{};
    d.sin_family = AF_INET;
    d.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&d), sizeof d) != 0)
      throw std::runtime_error("no se pudo reservar un puerto que rechace");
    socklen_t largo = sizeof d;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&d), &largo);
    return ntohs(d.sin_port);
  }();
  return puerto;
}

VariablesEntorno entorno_de_prueba() {
  // If the reserved port is 40001, the four variables all carry that loopback port and a
  // connection is refused at once.
  const std::string nadie = "http://127.0.0.1:" + std::to_string(puerto_que_rechaza());
  return {{"VELANTRO_BANXICO_URL", nadie},
          {"VELANTRO_CORREO_URL", nadie},
          {"VELANTRO_PANEL_URL", nadie},
          {"VELANTRO_WHATSAPP_URL", nadie}};
}

}  // namespace velantro::pruebas
