/*
 * Counts attempts per bucket and key in one table in the hub's memory and turns too many within a
 * window into a timed block. Callers can check and record separately, or use tomar_intento, which
 * does both in one access to the table. Code checks use IntentoCodigo instead: tomar counts the
 * address and reserves the other buckets, then exito, fallo or the destructor settles them once.
 * The counting itself is done by contar.
 */
#include "acceso/limitador.hpp"

#include <arpa/inet.h>

#include <map>
#include <utility>

#include "fmt/format.h"

namespace velantro {
namespace {

using Tabla = std::map<std::pair<std::string, std::string>, Intento>;

// Rounds up so that a running block never reads as zero minutes: 1 ms left gives (1 + 59999) /
// 60000 = 1, and 60001 ms gives 2.
std::optional<std::int64_t> minutos_restantes(const Tabla& t, const std::pair<std::string, std::string>& clave,
                                              std::int64_t ahora) {
  auto it = t.find(clave);
  if (it == t.end()) return std::nullopt;
  std::int64_t resto = it->second.bloqueado_hasta - ahora;
  if (resto < 1) return std::nullopt;
  return (resto + 59999) / 60000;
}

// An entry past its window and its block counts exactly like no entry.
bool vencido(const Intento& i, std::int64_t ahora) {
  // A running attempt keeps its entry alive even after the window closes, because cerrar still has
  // to give the reservation back to it.
  return ahora - i.inicio > VENTANA_INTENTOS_MS && i.bloqueado_hasta <= ahora && i.en_curso == 0;
}

// The window is fixed from its first attempt, not sliding. With a limit of 8 and 5 minutes, the
// eighth attempt within 900000 ms sets bloqueado_hasta to ahora + 300000. It counts without
// looking at a block, so the tomar functions check first.
void contar(Tabla& t, std::pair<std::string, std::string> clave, std::uint32_t limite, std::uint64_t minutos,
            std::int64_t ahora) {
  auto it = t.find(clave);
  if (it == t.end()) {
    // Expired entries are swept when a new key comes in, which keeps the table from growing with
    // addresses that do not return.
    std::erase_if(t, [&](const auto& e) { return vencido(e.second, ahora); });
    it = t.emplace(std::move(clave), Intento{ahora, 0, 0}).first;
  }
  Intento& i = it->second;
  if (ahora - i.inicio <= VENTANA_INTENTOS_MS) {
    i.conteo += 1;
    if (i.conteo >= limite) {
      i.bloqueado_hasta = ahora + static_cast<std::int64_t>(minutos) * 60000;
      // The count restarts with the block, so once that ends the key has its full limit again
      // instead of being blocked by the next attempt.
      i.conteo = 0;
      i.inicio = ahora;
    }
  } else {
    i.inicio = ahora;
    i.bloqueado_hasta = 0;
    i.conteo = 1;
  }
}

std::pair<std::string, std::string> clave_de(std::string_view cubeta, std::string_view ip) {
  return {std::string(cubeta), std::string(ip)};
}

std::optional<std::int64_t> bloqueo_mayor(const Tabla& t, std::span<const CuentaIntentos> cuentas, std::int64_t ahora) {
  std::optional<std::int64_t> mayor;
  for (const auto& k : cuentas)
    if (auto m = minutos_restantes(t, clave_de(k.cubeta.nombre, k.clave), ahora); m && (!mayor || *m > *mayor))
      mayor = m;
  return mayor;
}

}  // namespace

std::optional<std::int64_t> intentos_bloqueados(EstadoHub& hub, std::string_view cubeta, std::string_view ip) {
  const auto ahora = hub.ahora();
  return hub.intentos.con([&](Tabla& t) { return minutos_restantes(t, clave_de(cubeta, ip), ahora); });
}

void registrar_intento(EstadoHub& hub, std::string_view cubeta, std::string_view ip, std::uint32_t limite,
                       std::uint64_t minutos) {
  const auto ahora = hub.ahora();
  hub.intentos.con([&](Tabla& t) { contar(t, clave_de(cubeta, ip), limite, minutos, ahora); });
}

void limpiar_intentos(EstadoHub& hub, std::string_view cubeta, std::string_view ip) {
  hub.intentos.con([&](Tabla& t) { t.erase(clave_de(cubeta, ip)); });
}

// The attempt that reaches the limit is itself let through: with a limit of 5, the fifth call
// returns none and starts the block, and the sixth gets the minutes.
std::optional<std::int64_t> tomar_intento(EstadoHub& hub, const Cubeta& c, std::string_view ip) {
  const auto ahora = hub.ahora();
  return hub.intentos.con([&](Tabla& t) -> std::optional<std::int64_t> {
    auto clave = clave_de(c.nombre, ip);
    if (auto m = minutos_restantes(t, clave, ahora)) return m;
    contar(t, std::move(clave), c.limite, c.minutos, ahora);
    return std::nullopt;
  });
}

std::optional<std::string> red_de(std::string_view ip) {
  in6_addr a{};
  if (inet_pton(AF_INET6, std::string(ip).c_str(), &a) != 1 || IN6_IS_ADDR_V4MAPPED(&a)) return std::nullopt;
  std::string r = "red:";
  for (int i = 0; i < 8; ++i) r += fmt::format("{:02x}", a.s6_addr[i]);
  return r;
}

// The address has to stay at index 0, since IntentoCodigo treats that one apart from the rest. An
// IPv4 request without an approved device gets just that account.
std::vector<CuentaIntentos> cuentas_de(const Cubeta& c, const Cubeta& red, std::string_view ip,
                                       const std::optional<std::string>& aparato_aprobado) {
  std::vector<CuentaIntentos> v{{c, std::string(ip)}};
  if (aparato_aprobado)
    v.push_back({c, "aparato:" + *aparato_aprobado});
  else if (auto r = red_de(ip))
    v.push_back({red, std::move(*r)});
  return v;
}

std::optional<std::int64_t> intentos_bloqueados(EstadoHub& hub, std::span<const CuentaIntentos> cuentas) {
  const auto ahora = hub.ahora();
  return hub.intentos.con([&](Tabla& t) { return bloqueo_mayor(t, cuentas, ahora); });
}

void registrar_intento(EstadoHub& hub, std::span<const CuentaIntentos> cuentas) {
  const auto ahora = hub.ahora();
  hub.intentos.con([&](Tabla& t) {
    for (const auto& k : cuentas)
      contar(t, clave_de(k.cubeta.nombre, k.clave), k.cubeta.limite, k.cubeta.minutos, ahora);
  });
}

std::optional<std::int64_t> tomar_intento(EstadoHub& hub, std::span<const CuentaIntentos> cuentas) {
  const auto ahora = hub.ahora();
  return hub.intentos.con([&](Tabla& t) -> std::optional<std::int64_t> {
    if (auto m = bloqueo_mayor(t, cuentas, ahora)) return m;
    for (const auto& k : cuentas)
      contar(t, clave_de(k.cubeta.nombre, k.clave), k.cubeta.limite, k.cubeta.minutos, ahora);
    return std::nullopt;
  });
}

std::variant<IntentoCodigo, std::int64_t> IntentoCodigo::tomar(EstadoHub& hub, std::vector<CuentaIntentos> cuentas) {
  const auto ahora = hub.ahora();
  auto bloqueo = hub.intentos.con([&](Tabla& t) -> std::optional<std::int64_t> {
    if (auto m = bloqueo_mayor(t, cuentas, ahora)) return m;
    // A bucket whose counted and running attempts already reach its limit takes no more until
    // one of them ends.
    for (std::size_t i = 1; i < cuentas.size(); ++i) {
      auto it = t.find(clave_de(cuentas[i].cubeta.nombre, cuentas[i].clave));
      if (it == t.end()) continue;
      // A count whose window has closed is ignored, as contar would restart it, but running
      // attempts weigh in whatever their age.
      const std::uint32_t contados = ahora - it->second.inicio <= VENTANA_INTENTOS_MS ? it->second.conteo : 0;
      // With a limit of 32, 30 counted and 2 running refuse the next one. No block has been set at
      // this point, so the answer is the bucket's full block length.
      if (contados + it->second.en_curso >= cuentas[i].cubeta.limite)
        return static_cast<std::int64_t>(cuentas[i].cubeta.minutos);
    }
    if (!cuentas.empty())
      contar(t, clave_de(cuentas[0].cubeta.nombre, cuentas[0].clave), cuentas[0].cubeta.limite,
             cuentas[0].cubeta.minutos, ahora);
    for (std::size_t i = 1; i < cuentas.size(); ++i) {
      auto clave = clave_de(cuentas[i].cubeta.nombre, cuentas[i].clave);
      auto it = t.find(clave);
      if (it == t.end()) it = t.emplace(std::move(clave), Intento{ahora, 0, 0, 0}).first;
      it->second.en_curso += 1;
    }
    return std::nullopt;
  });
  if (bloqueo) return *bloqueo;
  return IntentoCodigo(hub, std::move(cuentas));
}

// The source loses its hub, so destroying it settles nothing; tomar relies on this when its result
// is moved into the variant.
IntentoCodigo::IntentoCodigo(IntentoCodigo&& o) noexcept
    : hub_(std::exchange(o.hub_, nullptr)), cuentas_(std::move(o.cuentas_)) {}

IntentoCodigo::~IntentoCodigo() { cerrar(false); }

void IntentoCodigo::exito() { cerrar(true); }
void IntentoCodigo::fallo() { cerrar(false); }

// Clearing hub_ first makes a second call do nothing, so the destructor has no effect after exito
// or fallo.
void IntentoCodigo::cerrar(bool bien) {
  if (!hub_) return;
  EstadoHub& hub = *std::exchange(hub_, nullptr);
  const auto ahora = hub.ahora();
  hub.intentos.con([&](Tabla& t) {
    if (bien && !cuentas_.empty()) t.erase(clave_de(cuentas_[0].cubeta.nombre, cuentas_[0].clave));
    for (std::size_t i = 1; i < cuentas_.size(); ++i) {
      const auto& k = cuentas_[i];
      auto clave = clave_de(k.cubeta.nombre, k.clave);
      auto it = t.find(clave);
      if (it != t.end() && it->second.en_curso > 0) it->second.en_curso -= 1;
      // A failure turns the reservation into a count: 30 counted and 2 running become 31 and 1,
      // the same sum. After a success, a zero conteo alone does not prove the entry empty, because
      // contar also leaves zero when it starts a block.
      if (!bien) {
        contar(t, std::move(clave), k.cubeta.limite, k.cubeta.minutos, ahora);
      } else if (it != t.end() && it->second.conteo == 0 && it->second.en_curso == 0 &&
                 it->second.bloqueado_hasta <= ahora) {
        t.erase(it);  // an entry with nothing in it counts like none
      }
    }
  });
}

std::string mensaje_bloqueo(const Cubeta& c, std::int64_t minutos) {
  return fmt::format("Demasiados {}: espera {} minuto(s)", c.que, minutos);
}

Respuesta respuesta_bloqueo(const Cubeta& c, std::int64_t minutos) {
  return respuesta_error(ClaseError::bloqueado, mensaje_bloqueo(c, minutos));
}

}  // namespace velantro
