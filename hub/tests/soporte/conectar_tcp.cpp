/*
 * Builds the address, sets the socket's options and connects, then leaves a plain descriptor that
 * the caller must close. The address is checked before a socket exists, and the options are set
 * before connecting because the receive buffer and the time limit have to act on the connection
 * attempt itself.
 */
#include "soporte/conectar_tcp.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

namespace velantro::pruebas {

namespace {

// Enough for numeric addresses: IPv6 text has colons and dotted IPv4 has none.
bool es_ipv6(const std::string& host) { return host.find(':') != std::string::npos; }

constexpr time_t ESPERA_CONEXION_S = 20;

}  // namespace

int conectar_tcp(const std::string& host, std::uint16_t puerto, const OpcionesTcp& opciones) {
  sockaddr_storage dir{};
  socklen_t largo = 0;
  const int familia = es_ipv6(host) ? AF_INET6 : AF_INET;
  if (familia == AF_INET6) {
    auto* d6 = reinterpret_cast<sockaddr_in6*>(&dir);
    d6->sin6_family = AF_INET6;
    d6->sin6_port = htons(puerto);
    // Reads numeric text only and looks up no names, so "localhost" gives -1.
    if (::inet_pton(AF_INET6, host.c_str(), &d6->sin6_addr) != 1) return -1;
    largo = sizeof(sockaddr_in6);
  } else {
    auto* d4 = reinterpret_cast<sockaddr_in*>(&dir);
    d4->sin_family = AF_INET;
    d4->sin_port = htons(puerto);
    if (::inet_pton(AF_INET, host.c_str(), &d4->sin_addr) != 1) return -1;
    largo = sizeof(sockaddr_in);
  }
  // Close-on-exec keeps the socket out of programs the test starts, which could otherwise hold the
  // connection open.
  int fd = ::socket(familia, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // Before connect, so the window the hub sees is the small one.
  if (opciones.bufer_recepcion > 0)
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &opciones.bufer_recepcion, sizeof opciones.bufer_recepcion);
  if (opciones.espera) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(opciones.espera->count() / 1000);
    // 1500 ms becomes 1 s and 500000 µs.
    tv.tv_usec = static_cast<suseconds_t>((opciones.espera->count() % 1000) * 1000);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  }
  int uno = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &uno, sizeof uno);
  // The send timeout bounds connect too: without one, a SYN nobody answers (a route that leads
  // elsewhere) holds the test through minutes of retries.
  if (!opciones.espera) {
    const timeval limite{ESPERA_CONEXION_S, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limite, sizeof limite);
  }
  if (::connect(fd, reinterpret_cast<sockaddr*>(&dir), largo) != 0) {
    ::close(fd);
    return -1;
  }
  if (!opciones.espera) {
    // A zero time means no limit, so later sends block as the caller asked.
    const timeval sin_limite{};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sin_limite, sizeof sin_limite);
  }
  return fd;
}

std::string host_y_puerto(const std::string& host, std::uint16_t puerto) {
  // "::1" with port 8080 gives "[::1]:8080"; the brackets keep the port apart from the address.
  return (es_ipv6(host) ? "[" + host + "]" : host) + ":" + std::to_string(puerto);
}

bool enviar_todo(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // Without MSG_NOSIGNAL, writing to a connection the peer closed would raise SIGPIPE and by
    // default end the test process.
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // send may take only part of the bytes; the loop goes on with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace velantro::pruebas
