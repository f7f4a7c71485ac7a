#include "acceso/limitador.hpp"

#include <map>
#include <utility>

#include "fmt/format.h"

namespace velantro {
namespace {

using Tabla = std::map<std::pair<std::string, std::string>, Intento>;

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
  return ahora - i.inicio > VENTANA_INTENTOS_MS && i.bloqueado_hasta <= ahora;
}

void contar(Tabla& t, std::pair<std::string, std::string> clave, std::uint32_t limite, std::uint64_t minutos,
            std::int64_t ahora) {
  auto it = t.find(clave);
  if (it == t.end()) {
    std::erase_if(t, [&](const auto& e) { return vencido(e.second, ahora); });
    it = t.emplace(std::move(clave), Intento{ahora, 0, 0}).first;
  }
  Intento& i = it->second;
  if (ahora - i.inicio <= VENTANA_INTENTOS_MS) {
    i.conteo += 1;
    if (i.conteo >= limite) {
      i.bloqueado_hasta = ahora + static_cast<std::int64_t>(minutos) * 60000;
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

std::optional<std::int64_t> tomar_intento(EstadoHub& hub, const Cubeta& c, std::string_view ip) {
  const auto ahora = hub.ahora();
  return hub.intentos.con([&](Tabla& t) -> std::optional<std::int64_t> {
    auto clave = clave_de(c.nombre, ip);
    if (auto m = minutos_restantes(t, clave, ahora)) return m;
    contar(t, std::move(clave), c.limite, c.minutos, ahora);
    return std::nullopt;
  });
}

std::string mensaje_bloqueo(const Cubeta& c, std::int64_t minutos) {
  return fmt::format("Demasiados {}: espera {} minuto(s)", c.que, minutos);
}

Respuesta respuesta_bloqueo(const Cubeta& c, std::int64_t minutos) {
  return respuesta_error(ClaseError::bloqueado, mensaje_bloqueo(c, minutos));
}

}  // namespace velantro
