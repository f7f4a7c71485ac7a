// The computer's LAN address: every address of its adapters ranked by how likely the dining
// room reaches it, the one to publish, the LAN block of the status answers and pairing links.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comun/json.hpp"
#include "estado/estado.hpp"

namespace velantro {

struct CandidatoLan {
  std::string ip;
  std::string adaptador;
  std::string tipo;  // "ipv4" or "ipv6"
  std::int32_t puntaje = 0;
  bool operator==(const CandidatoLan&) const = default;
};

// One address as the system lists it.
struct DireccionAdaptador {
  std::string adaptador;
  std::string ip;
};

// Where the addresses come from; the hub state holds one for tests (`fuente_red`).
struct FuenteRed {
  // Every adapter with its IPv4 and IPv6 addresses; none when the list cannot be read.
  std::function<std::optional<std::vector<DireccionAdaptador>>()> adaptadores;
  // The local address of the default route for each family, if any.
  std::function<std::optional<std::string>()> ruta_ipv4;
  std::function<std::optional<std::string>()> ruta_ipv6;
};

// getifaddrs and UDP sockets connected to documentation addresses (nothing is sent).
const FuenteRed& fuente_red_del_sistema();

inline constexpr std::array<std::string_view, 20> ADAPTADORES_VIRTUALES{
    "vethernet", "virtualbox", "vmware", "wsl",  "hyper-v", "loopback",  "docker", "zerotier", "tailscale", "hamachi",
    "npcap",     "bluetooth",  "vpn",    "tap-", "tun",     "wireguard", "radmin", "parsec",   "nordlynx",  "proton"};

inline constexpr std::string_view PROBLEMA_SIN_RED =
    "Esta computadora no tiene dirección en la red del local (wifi o cable). Los celulares y tabletas no pueden "
    "conectarse hasta que la tenga.";
inline constexpr std::string_view PROBLEMA_SOLO_IPV6 =
    "Esta computadora no tiene dirección IPv4 en el wifi; se usa la IPv6, que funciona pero el módem puede "
    "cambiarla. Lo ideal es activar IPv4 en el adaptador de red.";

// Pairing invitations.
inline constexpr std::string_view ALFABETO_CODIGOS = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
inline constexpr std::int64_t DURACION_INVITACION_MS = 600000;

// Best first. Nothing is cached: every call lists the adapters again.
std::vector<CandidatoLan> candidatos_lan(const FuenteRed& fuente);
std::vector<CandidatoLan> candidatos_lan(EstadoHub& hub);

// Config.ip_preferida when it is a current candidate, else the best candidate.
std::optional<std::string> ip_lan(EstadoHub& hub);
// IPv6 in square brackets.
std::string host_url(std::string_view ip);
// {enlace, ip, opciones, preferida, problema, puerto}
Json red_local(EstadoHub& hub);
// The same with Config.ip_preferida from the caller's copy of the configuration.
Json red_local(EstadoHub& hub, const std::optional<std::string>& preferida);

// A new single-use code of 10 symbols of ALFABETO_CODIGOS.
std::string codigo_invitacion();
// "http://<host>:<port>/?invita=<code>", the code stored for 10 minutes; "" (and no code)
// without a LAN address.
std::string enlace_invitacion(EstadoHub& hub);

}  // namespace velantro
