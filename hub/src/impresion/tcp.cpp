#include "impresion/tcp.hpp"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <fmt/format.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "comun/archivos.hpp"

namespace velantro {

namespace {

using Reloj = std::chrono::steady_clock;

// Our own send buffer is kept small so that "accepted" means close to "delivered": on
// loopback and other large-MTU links the kernel would otherwise grow it to megabytes, and a
// printer that stopped reading would still look as if it took a whole job.
constexpr int BUFER_ENVIO = 64 * 1024;

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

struct Direccion {
  sockaddr_storage datos{};
  socklen_t largo = 0;
};

// "{ip}:{puerto}" as a literal socket address: dotted IPv4, or IPv6 in square brackets.
std::optional<Direccion> direccion_literal(std::string_view ip, std::uint16_t puerto) {
  Direccion d;
  const std::string texto(ip);
  auto* v4 = reinterpret_cast<sockaddr_in*>(&d.datos);
  if (::inet_pton(AF_INET, texto.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(puerto);
    d.largo = sizeof(sockaddr_in);
    return d;
  }
  if (texto.size() > 2 && texto.front() == '[' && texto.back() == ']') {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&d.datos);
    const std::string dentro = texto.substr(1, texto.size() - 2);
    if (::inet_pton(AF_INET6, dentro.c_str(), &v6->sin6_addr) == 1) {
      v6->sin6_family = AF_INET6;
      v6->sin6_port = htons(puerto);
      d.largo = sizeof(sockaddr_in6);
      return d;
    }
  }
  return std::nullopt;
}

// The resolver's answer, shared with the look-up thread: a look-up abandoned at the deadline
// finishes on its own thread and frees this when it is done.
struct Busqueda {
  std::mutex m;
  std::condition_variable cv;
  bool lista = false;
  int codigo = 0;
  int error_sistema = 0;
  std::vector<Direccion> direcciones;
};

struct FalloBusqueda {
  bool vencida = false;
  std::string texto;
};

std::expected<std::vector<Direccion>, FalloBusqueda> resolver(std::string_view ip, std::uint16_t puerto,
                                                              Reloj::time_point limite) {
  // Blanks and control characters never belong to a host name; refusing them here keeps the
  // C library's lenient numeric parser (which ignores trailing blanks) and the network out of it.
  bool imposible = ip.empty();
  for (unsigned char c : ip)
    if (c <= 0x20 || c == 0x7F) imposible = true;
  if (imposible) return std::unexpected(FalloBusqueda{false, ::gai_strerror(EAI_NONAME)});

  auto b = std::make_shared<Busqueda>();
  try {
    std::thread([b, nombre = std::string(ip), servicio = std::to_string(puerto)] {
      addrinfo pistas{};
      pistas.ai_family = AF_UNSPEC;
      pistas.ai_socktype = SOCK_STREAM;
      pistas.ai_flags = AI_NUMERICSERV;
      addrinfo* lista = nullptr;
      const int codigo = ::getaddrinfo(nombre.c_str(), servicio.c_str(), &pistas, &lista);
      const int error_sistema = errno;
      std::vector<Direccion> direcciones;
      if (codigo == 0)
        for (auto* a = lista; a != nullptr; a = a->ai_next) {
          if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
          Direccion d;
          std::memcpy(&d.datos, a->ai_addr, a->ai_addrlen);
          d.largo = a->ai_addrlen;
          direcciones.push_back(d);
        }
      if (lista != nullptr) ::freeaddrinfo(lista);
      {
        std::lock_guard<std::mutex> g(b->m);
        b->lista = true;
        b->codigo = codigo;
        b->error_sistema = error_sistema;
        b->direcciones = std::move(direcciones);
      }
      b->cv.notify_all();
    }).detach();
  } catch (const std::system_error& e) {
    return std::unexpected(FalloBusqueda{false, e.what()});
  }

  std::unique_lock<std::mutex> l(b->m);
  if (!b->cv.wait_until(l, limite, [&] { return b->lista; })) return std::unexpected(FalloBusqueda{true, {}});
  if (b->codigo == EAI_SYSTEM) return std::unexpected(FalloBusqueda{false, mensaje_so(b->error_sistema)});
  if (b->codigo != 0) return std::unexpected(FalloBusqueda{false, ::gai_strerror(b->codigo)});
  return std::move(b->direcciones);
}

int milisegundos_hasta(Reloj::time_point limite) {
  const auto resto = std::chrono::ceil<std::chrono::milliseconds>(limite - Reloj::now()).count();
  return resto <= 0 ? 0 : static_cast<int>(std::min<long long>(resto, 1 << 30));
}

// Waits for `eventos` on the descriptor until the deadline: true when ready, false when the
// deadline passed first.
bool esperar(int fd, short eventos, Reloj::time_point limite) {
  while (true) {
    const int espera = milisegundos_hasta(limite);
    if (espera == 0) return false;
    pollfd p{fd, eventos, 0};
    const int r = ::poll(&p, 1, espera);
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return true;  // the next call on the socket reports it
  }
}

enum class Intento { conectado, fallido, vencido };

Intento conectar(const Direccion& d, Reloj::time_point limite, std::unique_ptr<Descriptor>& salida,
                 std::string& ultimo_error) {
  auto s = std::make_unique<Descriptor>(::socket(d.datos.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (s->fd() < 0) {
    ultimo_error = mensaje_so(errno);
    return Intento::fallido;
  }
  const int bufer = BUFER_ENVIO;
  ::setsockopt(s->fd(), SOL_SOCKET, SO_SNDBUF, &bufer, sizeof bufer);
  if (::connect(s->fd(), reinterpret_cast<const sockaddr*>(&d.datos), d.largo) != 0) {
    if (errno != EINPROGRESS && errno != EINTR) {
      ultimo_error = mensaje_so(errno);
      return Intento::fallido;
    }
    if (!esperar(s->fd(), POLLOUT, limite)) return Intento::vencido;
    int error = 0;
    socklen_t largo = sizeof error;
    if (::getsockopt(s->fd(), SOL_SOCKET, SO_ERROR, &error, &largo) != 0) error = errno;
    if (error != 0) {
      ultimo_error = mensaje_so(error);
      return Intento::fallido;
    }
  }
  salida = std::move(s);
  return Intento::conectado;
}

// Reads and drops whatever the printer sent, without waiting. Gives the error that ended the
// connection (a reset), or 0.
int descartar_recibido(int fd) {
  char bufer[512];
  for (;;) {
    const ssize_t n = ::recv(fd, bufer, sizeof bufer, MSG_DONTWAIT);
    if (n > 0) continue;
    if (n == 0) return 0;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : errno;
  }
}

}  // namespace

Hecho imprimir_tcp(std::string_view ip, std::uint16_t puerto, std::span<const std::uint8_t> datos,
                   const LimitesImpresion& limites) {
  const std::string direccion = fmt::format("{}:{}", ip, puerto);
  const auto limite_conexion = Reloj::now() + limites.conectar;
  const auto no_respondio = [&] { return fallo(fmt::format("La impresora {} no respondió", direccion)); };

  std::vector<Direccion> candidatas;
  if (auto literal = direccion_literal(ip, puerto)) {
    candidatas.push_back(*literal);
  } else {
    auto r = resolver(ip, puerto, limite_conexion);
    if (!r) return r.error().vencida ? no_respondio() : fallo(std::move(r.error().texto));
    candidatas = std::move(*r);
    if (candidatas.empty()) return fallo("could not resolve to any address");
  }

  std::unique_ptr<Descriptor> conexion;
  std::string ultimo_error;
  for (const auto& d : candidatas) {
    if (Reloj::now() >= limite_conexion) return no_respondio();
    const Intento i = conectar(d, limite_conexion, conexion, ultimo_error);
    if (i == Intento::conectado) break;
    if (i == Intento::vencido) return no_respondio();
  }
  if (!conexion) return fallo(std::move(ultimo_error));

  const auto limite_envio = Reloj::now() + limites.enviar;
  const auto agotado = [&] { return fallo(fmt::format("Se agotó el tiempo enviando a {}", direccion)); };
  std::size_t enviados = 0;
  while (enviados < datos.size()) {
    if (Reloj::now() >= limite_envio) return agotado();
    const ssize_t n = ::send(conexion->fd(), datos.data() + enviados, datos.size() - enviados, MSG_NOSIGNAL);
    if (n > 0) {
      enviados += static_cast<std::size_t>(n);
      continue;
    }
    if (n == 0) return fallo("write zero");
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return fallo(mensaje_so(errno));
    if (!esperar(conexion->fd(), POLLOUT, limite_envio)) return agotado();
  }
  // Every byte acknowledged before the socket closes: closing with the printer's replies unread
  // (the status some printers report unasked) resets the connection and drops what the kernel
  // still held, while the caller would be told the ticket printed.
  // A reset leaves the queue as it was: its error ends the wait.
  ::shutdown(conexion->fd(), SHUT_WR);
  for (;;) {
    int en_cola = 0;
    if (::ioctl(conexion->fd(), SIOCOUTQ, &en_cola) != 0 || en_cola <= 0) break;
    if (const int error = descartar_recibido(conexion->fd()); error != 0) return fallo(mensaje_so(error));
    if (Reloj::now() >= limite_envio) return agotado();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  (void)descartar_recibido(conexion->fd());
  return {};
}

}  // namespace velantro
