// The socket plumbing of the test clients: a TCP connection to a numeric address and a send
// that writes every byte.
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velantro::pruebas {

struct OpcionesTcp {
  std::optional<std::chrono::milliseconds> espera;  // SO_RCVTIMEO and SO_SNDTIMEO; none: block
  int bufer_recepcion = 0;                          // SO_RCVBUF before connecting; 0: the system's
};

// A connected socket with TCP_NODELAY to `host`, a numeric address ("127.0.0.1", "::1"); -1
// when the address does not read or the connection is refused.
int conectar_tcp(const std::string& host, std::uint16_t puerto, const OpcionesTcp& opciones = {});

// "host:port" as a Host header writes it: an IPv6 address in brackets.
std::string host_y_puerto(const std::string& host, std::uint16_t puerto);

// Sends all of `bytes`, retrying after a signal; false when the connection fails first.
bool enviar_todo(int fd, std::string_view bytes);

}  // namespace velantro::pruebas
