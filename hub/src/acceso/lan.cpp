/*
 * Finds the addresses under which other devices can reach this machine, ranks them, and builds the
 * network report and the invitation links from the result. Adapter addresses and the default
 * route's address come from a replaceable source; each address is scored by its range, adapter
 * name and route, and unusable ones are dropped. The configured preference wins only while it is
 * among the candidates, otherwise the best score is taken. Invitations are stored in the hub's
 * table with their end time, where enlazar_aparato later takes them out.
 */
#include "acceso/lan.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "comun/cripto.hpp"
#include "comun/texto.hpp"
#include "estado/estado.hpp"
#include "fmt/format.h"

namespace velantro {
namespace {

// Expects a lowercase name. The short names count only as a prefix: "enp3s0" qualifies, while
// "openvpn" merely contains "en" and does not.
int clase_adaptador(const std::string& nombre) {
  if (nombre.size() < 2) return 0;
  for (std::string_view parte : {"wi-fi", "wifi", "wlan", "ethernet"})
    if (nombre.find(parte) != std::string::npos) return 15;
  for (std::string_view inicio : {"en", "eth", "wl"})
    if (nombre.starts_with(inicio)) return 15;
  return 0;
}

bool es_virtual(const std::string& nombre) {
  return std::ranges::any_of(ADAPTADORES_VIRTUALES,
                             [&](std::string_view v) { return nombre.find(v) != std::string::npos; });
}

// The result is in host byte order, so it compares directly with the values of v4().
std::optional<std::uint32_t> ipv4_de(std::string_view t) {
  in_addr a{};
  std::string z(t);
  if (inet_pton(AF_INET, z.c_str(), &a) != 1) return std::nullopt;
  return ntohl(a.s_addr);
}

std::optional<std::array<std::uint16_t, 8>> ipv6_de(std::string_view t) {
  in6_addr a{};
  std::string z(t);
  if (inet_pton(AF_INET6, z.c_str(), &a) != 1) return std::nullopt;
  std::array<std::uint16_t, 8> g{};
  // Each pair of bytes is joined high byte first: "fd00::1" gives 0xFD00 in the first group and 1
  // in the last.
  for (int i = 0; i < 8; ++i) g[i] = static_cast<std::uint16_t>(a.s6_addr[2 * i] << 8 | a.s6_addr[2 * i + 1]);
  return g;
}

bool en_bloque(std::uint32_t ip, std::uint32_t red, int bits) {
  std::uint32_t mascara = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
  return (ip & mascara) == (red & mascara);
}

constexpr std::uint32_t v4(unsigned a, unsigned b, unsigned c, unsigned d) { return a << 24 | b << 16 | c << 8 | d; }

std::optional<std::int32_t> puntaje_ipv4(std::uint32_t ip, int clase, bool virtual_, bool ruta) {
  // Unspecified, broadcast, loopback, link-local and multicast addresses are no use in a link for
  // another device.
  if (ip == 0 || ip == 0xFFFFFFFF || en_bloque(ip, v4(127, 0, 0, 0), 8) || en_bloque(ip, v4(169, 254, 0, 0), 16) ||
      en_bloque(ip, v4(224, 0, 0, 0), 4))
    return std::nullopt;
  int bono = en_bloque(ip, v4(10, 0, 0, 0), 8)       ? 25
             : en_bloque(ip, v4(192, 168, 0, 0), 16) ? 30
             : en_bloque(ip, v4(172, 16, 0, 0), 12)  ? 20
             : en_bloque(ip, v4(100, 64, 0, 0), 10)  ? -40
                                                     : 5;
  return 100 + clase + bono + (ruta ? 40 : 0) - (virtual_ ? 200 : 0);
}

std::optional<std::int32_t> puntaje_ipv6(const std::array<std::uint16_t, 8>& g, int clase, bool virtual_) {
  const bool global = (g[0] & 0xE000) == 0x2000;
  const bool unica_local = (g[0] & 0xFE00) == 0xFC00;
  if (!global && !unica_local) return std::nullopt;  // also ::, ::1 and fe80::/10
  // An address with fewer than three zero groups loses 8 points, so on "eth0" 2001:db8::5 gets 33
  // and one with all groups filled gets 25.
  auto ceros = std::ranges::count(g, std::uint16_t{0});
  return clase + 18 - (virtual_ ? 200 : 0) - (ceros < 3 ? 8 : 0);
}

// A UDP socket connected to a documentation address tells which local address the default
// route uses; connecting sends nothing.
std::optional<std::string> local_de_ruta(int familia) {
  int s = ::socket(familia, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return std::nullopt;
  std::optional<std::string> r;
  sockaddr_storage destino{};
  socklen_t largo = 0;
  if (familia == AF_INET) {
    auto* d = reinterpret_cast<sockaddr_in*>(&destino);
    d->sin_family = AF_INET;
    d->sin_port = htons(9);
    inet_pton(AF_INET, "192.0.2.1", &d->sin_addr);
    largo = sizeof(sockaddr_in);
  } else {
    auto* d = reinterpret_cast<sockaddr_in6*>(&destino);
    d->sin6_family = AF_INET6;
    d->sin6_port = htons(9);
    inet_pton(AF_INET6, "2001:db8::1", &d->sin6_addr);
    largo = sizeof(sockaddr_in6);
  }
  // Connecting fails when the family has no route; the result then stays empty and the socket is
  // still closed below.
  if (::connect(s, reinterpret_cast<sockaddr*>(&destino), largo) == 0) {
    sockaddr_storage local{};
    socklen_t l = sizeof(local);
    char texto[INET6_ADDRSTRLEN] = {};
    if (::getsockname(s, reinterpret_cast<sockaddr*>(&local), &l) == 0) {
      const void* dir = familia == AF_INET
                            ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(&local)->sin_addr)
                            : static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(&local)->sin6_addr);
      if (inet_ntop(familia, dir, texto, sizeof(texto))) r = texto;
    }
  }
  ::close(s);
  return r;
}

std::optional<std::vector<DireccionAdaptador>> adaptadores_del_sistema() {
  ifaddrs* lista = nullptr;
  if (::getifaddrs(&lista) != 0) return std::nullopt;
  std::vector<DireccionAdaptador> r;
  for (ifaddrs* i = lista; i; i = i->ifa_next) {
    // An interface without an address is listed with a null ifa_addr. One with several addresses
    // appears once for each.
    if (!i->ifa_addr || !i->ifa_name) continue;
    int f = i->ifa_addr->sa_family;
    if (f != AF_INET && f != AF_INET6) continue;
    char texto[INET6_ADDRSTRLEN] = {};
    const void* dir = f == AF_INET ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr)
                                   : static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(i->ifa_addr)->sin6_addr);
    if (inet_ntop(f, dir, texto, sizeof(texto))) r.push_back({i->ifa_name, texto});
  }
  ::freeifaddrs(lista);
  return r;
}

const FuenteRed& fuente_de(EstadoHub& hub) { return hub.fuente_red ? *hub.fuente_red : fuente_red_del_sistema(); }

std::optional<std::string> elegida(const std::vector<CandidatoLan>& candidatos,
                                   const std::optional<std::string>& preferida) {
  // A preferred address that this machine no longer has is passed over, so a changed network does
  // not leave links pointing nowhere.
  if (preferida && std::ranges::any_of(candidatos, [&](const auto& c) { return c.ip == *preferida; })) return preferida;
  if (candidatos.empty()) return std::nullopt;
  return candidatos.front().ip;
}

std::optional<std::string> ip_preferida(EstadoHub& hub) {
  return hub.config.con([](const Config& c) { return c.ip_preferida; });
}

}  // namespace

const FuenteRed& fuente_red_del_sistema() {
  static const FuenteRed fuente{adaptadores_del_sistema, [] { return local_de_ruta(AF_INET); },
                                [] { return local_de_ruta(AF_INET6); }};
  return fuente;
}

std::vector<CandidatoLan> candidatos_lan(const FuenteRed& fuente) {
  std::vector<DireccionAdaptador> entradas;
  // A failed listing and an empty one are treated alike: the route addresses stand in, under the
  // adapter name "red".
  if (auto a = fuente.adaptadores ? fuente.adaptadores() : std::nullopt; a && !a->empty()) {
    entradas = std::move(*a);
  } else {
    if (auto r = fuente.ruta_ipv4 ? fuente.ruta_ipv4() : std::nullopt) entradas.push_back({"red", *r});
    if (auto r = fuente.ruta_ipv6 ? fuente.ruta_ipv6() : std::nullopt) entradas.push_back({"red", *r});
  }

  std::optional<std::uint32_t> ruta;
  if (auto r = fuente.ruta_ipv4 ? fuente.ruta_ipv4() : std::nullopt) {
    auto ip = ipv4_de(*r);
    if (ip && *ip != 0 && !en_bloque(*ip, v4(127, 0, 0, 0), 8)) {
      ruta = ip;
      // Compared as numbers. The route's address is added only when no adapter reported it, so a
      // known adapter keeps its real name and class.
      if (std::ranges::none_of(entradas, [&](const auto& e) { return ipv4_de(e.ip) == ip; }))
        entradas.push_back({"red", *r});
    }
  }

  std::vector<CandidatoLan> r;
  for (const auto& e : entradas) {
    const std::string nombre = minusculas(e.adaptador);
    const int clase = clase_adaptador(nombre);
    const bool virtual_ = es_virtual(nombre);
    std::optional<std::int32_t> puntaje;
    std::string tipo;
    if (auto ip = ipv4_de(e.ip)) {
      // Here ip holds a value, so an unset route never equals it and gives no bonus.
      puntaje = puntaje_ipv4(*ip, clase, virtual_, ruta == ip);
      tipo = "ipv4";
    } else if (auto g = ipv6_de(e.ip)) {
      puntaje = puntaje_ipv6(*g, clase, virtual_);
      tipo = "ipv6";
    }
    if (!puntaje) continue;
    // When an address appears twice, the first entry keeps its adapter name and score.
    if (std::ranges::any_of(r, [&](const auto& c) { return c.ip == e.ip; })) continue;
    r.push_back({e.ip, e.adaptador, tipo, *puntaje});
  }
  std::ranges::stable_sort(r, [](const CandidatoLan& a, const CandidatoLan& b) {
    if (a.puntaje != b.puntaje) return a.puntaje > b.puntaje;
    return a.ip < b.ip;
  });
  return r;
}

std::vector<CandidatoLan> candidatos_lan(EstadoHub& hub) { return candidatos_lan(fuente_de(hub)); }

std::optional<std::string> ip_lan(EstadoHub& hub) {
  // Read first and copied out, so the configuration lock is not held while the adapters are
  // listed.
  auto preferida = ip_preferida(hub);
  return elegida(candidatos_lan(hub), preferida);
}

std::string host_url(std::string_view ip) {
  // In a URL the colons of an IPv6 address would run into the port: "fd00::5" becomes "[fd00::5]".
  if (ip.find(':') != std::string_view::npos) return fmt::format("[{}]", ip);
  return std::string(ip);
}

Json red_local(EstadoHub& hub) { return red_local(hub, ip_preferida(hub)); }

// Uses the preference it is given instead of the configured one. That value is reported as is,
// even when it is not a candidate and "ip" therefore differs.
Json red_local(EstadoHub& hub, const std::optional<std::string>& preferida) {
  const auto puerto = puerto_hub(hub);
  auto candidatos = candidatos_lan(hub);
  auto ip = elegida(candidatos, preferida);
  Json opciones = Json::array();
  for (const auto& c : candidatos) opciones.push_back({{"adaptador", c.adaptador}, {"ip", c.ip}, {"tipo", c.tipo}});
  Json problema = nullptr;
  // The list is sorted best first, so an IPv6 address in front means there is no IPv4 candidate on
  // a non-virtual adapter.
  if (candidatos.empty())
    problema = PROBLEMA_SIN_RED;
  else if (candidatos.front().tipo == "ipv6")
    problema = PROBLEMA_SOLO_IPV6;
  return Json{{"enlace", ip ? Json(host_url(*ip)) : Json(nullptr)},
              {"ip", ip ? Json(*ip) : Json(nullptr)},
              {"opciones", std::move(opciones)},
              {"preferida", preferida ? Json(*preferida) : Json(nullptr)},
              {"problema", std::move(problema)},
              {"puerto", puerto}};
}

std::string codigo_invitacion() {
  static_assert(ALFABETO_CODIGOS.size() == 32);
  std::array<std::uint8_t, 10> azar{};
  bytes_aleatorios(azar);
  std::string codigo;
  // Each character carries 5 random bits, 50 for the whole code; a byte of 231 picks position 7.
  // The alphabet must hold no lowercase letters, because enlazar_aparato uppercases the code
  // before looking it up.
  for (auto b : azar) codigo += ALFABETO_CODIGOS[b & 31];  // 256 is a multiple of 32: uniform
  return codigo;
}

std::string enlace_invitacion(EstadoHub& hub) {
  auto ip = ip_lan(hub);
  // Without an address no code is created, and the caller gets an empty link.
  if (!ip) return "";
  const auto puerto = puerto_hub(hub);
  std::string codigo = codigo_invitacion();
  const auto ahora = hub.ahora();
  hub.invitaciones.con([&](auto& t) {
    // Unused codes would otherwise pile up. An end equal to the current time already counts as
    // expired, the same limit tomar_invitacion applies.
    std::erase_if(t, [&](const auto& e) { return e.second <= ahora; });
    t[codigo] = ahora + DURACION_INVITACION_MS;
  });
  return fmt::format("http://{}:{}/?invita={}", host_url(*ip), puerto, codigo);
}

}  // namespace velantro
