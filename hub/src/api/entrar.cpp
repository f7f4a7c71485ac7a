/*
 * Logs employees in by code and ends their sessions. A login first takes an attempt from the
 * limiter, then finds the employee, decides zones and lifetime, and stores a session under the
 * digest of a random token. The plain token goes back to the caller, and logout hashes the tokens
 * it is given to find the same entries. Both paths change the shared session table first and then
 * call guardar_sesiones.
 */
#include "api/entrar.hpp"

#include <algorithm>

#include "acceso/limitador.hpp"
#include "acceso/reescritura.hpp"
#include "acceso/sesiones.hpp"
#include "acceso/texto.hpp"
#include "comun/cripto.hpp"
#include "fmt/format.h"
#include "http/cuerpo_json.hpp"
#include "reglas/secretos.hpp"

namespace velantro {
namespace {

constexpr std::string_view MENSAJE_NO_RECONOCIDO = "Código no reconocido";
constexpr std::string_view ZONA_CHECADOR = "checador";

struct Entrar {
  std::string codigo;
  std::string zona;
};

Resultado<Entrar> entrar_de_json(const Json& j) {
  auto c = Campos::de(j, "Entrar");
  if (!c) return fallo(std::move(c.error()));
  auto codigo = c->texto("codigo");
  if (!codigo) return fallo(std::move(codigo.error()));
  auto zona = c->texto_opcional("zona");
  if (!zona) return fallo(std::move(zona.error()));
  return Entrar{std::move(*codigo), zona->value_or("")};
}

struct Salir {
  std::vector<std::string> sesiones;
};

Resultado<Salir> salir_de_json(const Json& j) {
  auto c = Campos::de(j, "Salir");
  if (!c) return fallo(std::move(c.error()));
  auto s = c->textos_opcional("sesiones");
  if (!s) return fallo(std::move(s.error()));
  return Salir{s->value_or(std::vector<std::string>{})};
}

std::string ip_de(const Peticion& p) { return p.acceso ? p.acceso->ip : p.ip_par; }

}  // namespace

Respuesta api_entrar(const Hub& hub, Peticion& p) {
  auto cuerpo = leer_cuerpo<Entrar>(p, entrar_de_json);
  if (!cuerpo) return std::move(cuerpo.error());
  EstadoHub& h = *hub;
  const std::string ip = ip_de(p);
  // Per address, and per approved device or else per IPv6 network (IntentoCodigo).
  auto tomado = IntentoCodigo::tomar(h, cuentas_de(CUBETA_CODIGO, CUBETA_CODIGO_RED, ip,
                                                   p.acceso && p.acceso->aprobado ? p.acceso->aparato : std::nullopt));
  if (auto* m = std::get_if<std::int64_t>(&tomado)) return respuesta_bloqueo(CUBETA_CODIGO, *m);
  IntentoCodigo intento = std::move(std::get<IntentoCodigo>(tomado));

  const std::string codigo(recortar(cuerpo->codigo));
  const std::optional<std::string> aparato = p.acceso ? p.acceso->aparato : std::nullopt;
  std::optional<std::string> ultimo;
  // The employee who last logged in on this device is passed to the search along with the code.
  if (aparato) {
    ultimo = h.ultimo_empleado.con([&](const auto& t) -> std::optional<std::string> {
      auto it = t.find(*aparato);
      if (it == t.end()) return std::nullopt;
      return it->second;
    });
  }
  auto empleado = buscar_empleado_por_codigo(h, codigo, ultimo);
  if (!empleado) return respuesta_error(ClaseError::sin_credencial, std::string(MENSAJE_NO_RECONOCIDO));
  // Marked as soon as the code matches, so a refusal for the zone further down does not undo it.
  intento.exito();

  SesionEmp s;
  s.empleado_id = texto_en(*empleado, {"id"});
  s.nombre = texto_en(*empleado, {"nombre"});
  s.aparato = aparato.value_or("");
  std::int64_t vida = DURACION_SESION_MS;
  const std::string zona(recortar(cuerpo->zona));
  auto zonas = zonas_de(*empleado);
  // Every recognised employee may use this zone, whatever their own zones are, but the session
  // gets this zone alone and its own lifetime.
  if (zona == ZONA_CHECADOR) {
    s.zonas = {std::string(ZONA_CHECADOR)};
    vida = DURACION_CHECADOR_MS;
  } else if (zona.empty() || es_dueno(*empleado) || std::ranges::find(zonas, zona) != zonas.end()) {
    s.zonas = std::move(zonas);
    s.admin = es_admin(*empleado);
  } else {
    return respuesta_error(ClaseError::prohibido, fmt::format("{} no tiene acceso aquí", s.nombre));
  }

  const std::string token = token_aleatorio();
  // id and hasta are copied out because s is moved into the table below.
  const std::string id = s.empleado_id;
  const auto ahora = h.ahora();
  s.hasta = ahora + vida;
  const auto hasta = s.hasta;
  h.sesiones.con([&](auto& t) {
    // Each login also clears out expired sessions; one whose end equals the current time is
    // already expired.
    std::erase_if(t, [&](const auto& e) { return e.second.hasta <= ahora; });
    t[sha256_hex(token)] = std::move(s);
  });
  guardar_sesiones(h);
  if (aparato && !id.empty()) h.ultimo_empleado.con([&](auto& t) { t[*aparato] = id; });

  Respuesta r = respuesta_json(
      200, Json{{"empleado", ocultar_secretos("empleados", *empleado)}, {"hasta", hasta}, {"sesion", token}});
  // A code stored in the old form can be rewritten only now, while the plain code that matched it
  // is at hand.
  if (const std::string guardado = texto_en(*empleado, {"codigo"}); es_forma_antigua(guardado))
    reescribir_codigo_empleado(hub, id, guardado, codigo);
  return r;
}

Respuesta api_salir(const Hub& hub, Peticion& p) {
  auto cuerpo = leer_cuerpo<Salir>(p, salir_de_json);
  if (!cuerpo) return std::move(cuerpo.error());
  std::vector<std::string> huellas;
  // Hashed before the table is taken, so it is held just for the erasing. Unknown tokens erase
  // nothing and the answer is still ok.
  for (const auto& t : cuerpo->sesiones) huellas.push_back(sha256_hex(t));
  hub->sesiones.con([&](auto& t) {
    for (const auto& h : huellas) t.erase(h);
  });
  guardar_sesiones(*hub);
  return respuesta_json(200, Json{{"ok", true}});
}

}  // namespace velantro
