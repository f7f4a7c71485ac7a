/*
 * Each request passes through one function that checks Host, then Origin, lets non-API paths
 * through, and for the API and the websocket resolves the device token and applies the route's
 * policy before calling the next layer. Tokens are matched against a shared read-only snapshot of
 * the device list, so requests don't wait for the configuration lock once a list is published.
 * Writers swap that snapshot while holding the lock and get back the devices that lost access.
 * Their staff sessions are ended in a second step, after the lock is released.
 */
#include "acceso/control_acceso.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <cassert>
#include <map>
#include <string>
#include <utility>

#include "acceso/sesiones.hpp"
#include "acceso/texto.hpp"
#include "comun/cripto.hpp"

namespace velantro {
namespace {

// The view may not end in a zero byte, which inet_pton needs, hence the copy.
bool es_ipv4(std::string_view t, in_addr* a = nullptr) {
  in_addr tmp{};
  std::string z(t);
  return inet_pton(AF_INET, z.c_str(), a ? a : &tmp) == 1;
}

bool es_ipv6(std::string_view t, in6_addr* a = nullptr) {
  in6_addr tmp{};
  std::string z(t);
  return inet_pton(AF_INET6, z.c_str(), a ? a : &tmp) == 1;
}

// The host part of a Host value: inside the brackets of an IPv6 literal, else before the port.
std::string_view parte_host(std::string_view v) {
  if (v.starts_with('[')) {
    // "[::1]:8080" gives "::1". A value of nothing but brackets gives an empty host, which
    // host_permitido refuses.
    auto ini = v.find_first_not_of('[');
    if (ini == std::string_view::npos) return {};
    auto resto = v.substr(ini);
    return resto.substr(0, resto.find(']'));
  }
  auto p = v.rfind(':');
  return p == std::string_view::npos ? v : v.substr(0, p);
}

// A foreign domain name that resolves to this machine still arrives as that name in Host, so only
// address literals and two fixed names pass.
bool host_permitido(std::string_view h) {
  return iguales_sin_mayusculas(h, "localhost") || es_ipv4(h) || es_ipv6(h) || iguales_sin_mayusculas(h, HOST_VISTA);
}

enum class Origen {
  aceptado,  // absent, or exactly this page's own origin
  tolerado,  // "null", an unreadable value or a look-alike: only for requests that change nothing
  ajeno,     // another site
};

Origen clasificar_origen(const std::string* origen, std::string_view host) {
  if (!origen) return Origen::aceptado;
  if (!ascii_visible(*origen) || *origen == "null") return Origen::tolerado;
  const std::string& o = *origen;
  if (!host.empty() && (iguales_sin_mayusculas(o, "http://" + std::string(host)) ||
                        iguales_sin_mayusculas(o, "https://" + std::string(host))))
    return Origen::aceptado;
  const std::string vista(HOST_VISTA);
  if (o == "http://" + vista || o == "https://" + vista) return Origen::aceptado;
  // The looser comparison: the text after the first "://" up to the next one.
  std::string_view parte;
  // Without "://" the part stays empty, which matches only an empty host.
  if (auto p = o.find("://"); p != std::string::npos) {
    parte = std::string_view(o).substr(p + 3);
    parte = parte.substr(0, parte.find("://"));
  }
  if (iguales_sin_mayusculas(parte, host) || parte.starts_with(HOST_VISTA)) return Origen::tolerado;
  return Origen::ajeno;
}

// The header when it is readable (an empty value is no token), else `enlace=` of the query,
// verbatim.
std::string token_de(const Peticion& p) {
  if (auto h = p.cabecera("x-enlace"); h && ascii_visible(*h)) return *h;
  std::string_view q = p.consulta;
  while (true) {
    // With "a=1&enlace=abc" the first piece is "a=1"; the prefix up to and including the "&" is
    // dropped and the next piece gives "abc".
    auto fin = q.find('&');
    auto pieza = q.substr(0, fin);
    if (pieza.starts_with("enlace=")) return std::string(pieza.substr(7));
    if (fin == std::string_view::npos) return {};
    q.remove_prefix(fin + 1);
  }
}

Respuesta atender(EstadoHub& hub, Peticion& p, const Siguiente& siguiente) {
  const bool desde_caja = es_loopback(p.ip_par);
  const PoliticaRuta& politica = p.politica;

  std::string host;
  if (auto h = p.cabecera("host"); h && !h->empty() && ascii_visible(*h)) {
    host = *h;
    if (!host_permitido(parte_host(host))) return texto_plano(403, std::string(MENSAJE_HOST));
  }

  const bool api = p.ruta.starts_with("/api/");
  const bool ws = p.ruta == "/ws";
  // A websocket handshake is also a GET, so it is named apart: a tolerated origin may read the API
  // but not open the channel.
  switch (clasificar_origen(p.cabecera("origin"), host)) {
    case Origen::aceptado: break;
    case Origen::tolerado:
      if (ws || (api && p.metodo != "GET")) return respuesta_error(ClaseError::prohibido, std::string(MENSAJE_ORIGEN));
      break;
    case Origen::ajeno: return respuesta_error(ClaseError::prohibido, std::string(MENSAJE_ORIGEN));
  }

  // Pages load before any pairing, so they need no token and get no Acceso. The policy header
  // waits for the response because only then is the content type known.
  if (!api && !ws) {
    p.acceso.reset();
    Respuesta r = siguiente(p);
    const std::string* tipo = r.cabecera("content-type");
    if (tipo && ascii_visible(*tipo) && tipo->starts_with("text/html"))
      r.poner_cabecera("content-security-policy", std::string(CSP_HTML));
    return r;
  }

  std::optional<std::string> aparato;
  bool aprobado = false;
  if (std::string token = token_de(p); !token.empty()) {
    const std::string huella = sha256_hex(token);
    // Holding the pointer keeps this snapshot alive through the loop, even when a writer publishes
    // another list meanwhile.
    auto lista = aparatos_vigentes(hub);
    for (const auto& a : *lista) {
      if (a.token_hash == huella) {
        aparato = a.id;
        aprobado = a.aprobado;
        break;
      }
    }
  }
  // Recorded before the refusals below, so a device still waiting for approval also shows its
  // latest time and address in the list.
  if (aparato) {
    Visto v{hub.ahora(), p.ip_par};
    hub.vistos.con([&](auto& vistos) { vistos[*aparato] = std::move(v); });
  }

  // The main register passes without a token. An approved tablet passes this check too, but a
  // solo_caja route then refuses it with a different error, so the two cases stay distinguishable.
  if (!politica.sin_enlace && !desde_caja && !aprobado)
    return respuesta_error(ClaseError::sin_credencial, std::string(MENSAJE_SIN_ENLACE));
  if (politica.solo_caja && !desde_caja) return respuesta_error(ClaseError::prohibido, std::string(MENSAJE_SOLO_CAJA));

  p.acceso = Acceso{std::move(aparato), desde_caja, p.ip_par, aprobado};
  return siguiente(p);
}

}  // namespace

Capa control_acceso(Hub hub) {
  return [hub = std::move(hub)](Peticion& p, const Siguiente& siguiente) { return atender(*hub, p, siguiente); };
}

std::vector<std::string> publicar_aparatos(EstadoHub& hub, const std::vector<Aparato>& aparatos) {
  // Outside the lock an older list could replace a newer one published in between.
  assert(hub.config.lo_tiene_este_hilo());
  // The exchange hands back exactly the list it replaced, so two successive publications compare
  // without a gap. On the first publication there is none, and nothing is withdrawn.
  auto antes = hub.aparatos_vista.exchange(std::make_shared<const std::vector<Aparato>>(aparatos));
  std::vector<std::string> retirados;
  if (antes) {
    for (const auto& a : *antes) {
      // From {A approved, B waiting, C waiting} to {A not approved, B waiting}, A and C are
      // withdrawn and B is not.
      const bool sigue = std::ranges::any_of(aparatos, [&](const Aparato& n) { return n.id == a.id; });
      // Removed, or approved before and not now; one still waiting has lost nothing.
      const bool perdio = !sigue || (a.aprobado && !aparato_aprobado(aparatos, a.id));
      if (perdio && std::ranges::find(retirados, a.id) == retirados.end()) retirados.push_back(a.id);
    }
  }
  // Only after the exchange: a socket woken earlier could still read the old list and stay open.
  if (!retirados.empty() && hub.canal) hub.canal->despertar_todos();
  return retirados;
}

void retirar_aparatos(EstadoHub& hub, const std::vector<std::string>& ids) {
  if (ids.empty()) return;
  const bool cambio = hub.sesiones.con([&](std::map<std::string, SesionEmp>& t) {
    // Sessions with an empty device were not opened through one and stay. The table is saved only
    // when something was erased.
    return std::erase_if(t, [&](const auto& e) {
             return !e.second.aparato.empty() && std::ranges::find(ids, e.second.aparato) != ids.end();
           }) > 0;
  });
  if (cambio) guardar_sesiones(hub);
}

bool aparato_aprobado(const std::vector<Aparato>& lista, std::string_view id) {
  return std::ranges::any_of(lista, [&](const Aparato& a) { return a.id == id && a.aprobado; });
}

std::shared_ptr<const std::vector<Aparato>> aparatos_vigentes(EstadoHub& hub) {
  if (auto lista = hub.aparatos_vista.load()) return lista;
  // Under the configuration lock, so a publication by a writer is never replaced by an older copy.
  return hub.config.con([&](const Config& c) {
    // Looked up again because another thread may have published while this one waited for the
    // lock.
    auto lista = hub.aparatos_vista.load();
    if (!lista) {
      lista = std::make_shared<const std::vector<Aparato>>(c.aparatos);
      hub.aparatos_vista.store(lista);
    }
    return lista;
  });
}

}  // namespace velantro
