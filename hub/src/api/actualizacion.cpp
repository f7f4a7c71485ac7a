/*
 * Serves the update status and accepts two independent requests: change the automatic setting, or
 * look for an update now. A POST stores the setting first, then checks whether an update may run,
 * and wakes the update task through `revisar_ahora`. Both routes answer with the same status
 * object.
 */
#include "api/actualizacion.hpp"

#include <optional>
#include <utility>

#include "api/configuracion.hpp"
#include "config/config.hpp"
#include "http/cuerpo_json.hpp"
#include "reglas/ayudas.hpp"

namespace velantro {
namespace {

constexpr std::string_view SOLO_INSTALADO = "Las actualizaciones solo funcionan en el programa instalado";
constexpr std::string_view TURNO_ABIERTO =
    "Primero cierra el turno: el programa nunca se actualiza con un turno abierto";

struct ActEntrante {
  std::optional<bool> actualizar_solo;
  bool ahora = false;
};

// An absent `actualizarSolo` stays empty and leaves the setting alone, which differs from false.
// `ahora` is stricter: absent means false, but null is a type error.
Resultado<ActEntrante> act_entrante(const Json& v) {
  auto campos = Campos::de(v, "ActEntrante");
  if (!campos) return fallo(std::move(campos.error()));
  ActEntrante e;
  auto solo = campos->booleano_opcional("actualizarSolo");
  if (!solo) return fallo(std::move(solo.error()));
  e.actualizar_solo = *solo;
  if (auto it = v.find("ahora"); it != v.end()) {
    if (!it->is_boolean()) return tipo_invalido(*it, "a boolean");
    e.ahora = it->get<bool>();
  }
  return e;
}

Json respuesta(EstadoHub& h) {
  Json r{{"version", VELANTRO_VERSION}};
  r["actualizarSolo"] = actualizacion_automatica(h);
  r["turnoAbierto"] = hay_turno_abierto(h);
  r["actualizacion"] = estado_actualizacion_json(h.actualizacion.copia());
  return r;
}

}  // namespace

bool actualizacion_automatica(EstadoHub& hub) {
  return hub.config.con([](const Config& c) { return c.actualizar_solo; });
}

bool hay_turno_abierto(EstadoHub& hub) {
  return hub.bd.con([](bd::Conexion& c) {
    auto turno = turno_actual(c);
    // Two layers: the outer one is missing when the read failed, the inner one when there is no
    // open shift.
    return !turno || turno->has_value();  // a failed read counts as open: never update blind
  });
}

Respuesta api_actualizacion_get(const Hub& hub, Peticion&) { return respuesta_json(200, respuesta(*hub)); }

// The setting is applied before the check-now conditions, so a request refused for an open shift
// has already changed and saved it.
Respuesta api_actualizacion_post(const Hub& hub, Peticion& p) {
  auto e = leer_cuerpo<ActEntrante>(p, act_entrante);
  if (!e) return std::move(e.error());
  EstadoHub& h = *hub;
  if (e->actualizar_solo) {
    // The lock ends with this block; the answer further down reads the configuration through the
    // lock again.
    auto c = h.config.bloquear();
    c->actualizar_solo = *e->actualizar_solo;
    c->id_instalacion = h.id_instalacion;
    // Kept in memory; a check is not asked for on a setting that could not be saved.
    if (auto g = guardar_config(*c, h.carpeta_datos); !g) return error_guardar_config(g.error());
  }
  if (e->ahora) {
    // This state is tested before the shift, so its message wins when both refusals would apply.
    const bool sin_tarea =
        h.actualizacion.con([](const EstadoActualizacion& a) { return a.estado == "no-disponible"; });
    if (sin_tarea) return respuesta_error(ClaseError::conflicto, SOLO_INSTALADO);
    if (hay_turno_abierto(h)) return respuesta_error(ClaseError::conflicto, TURNO_ABIERTO);
    h.revisar_ahora.notificar();
  }
  return respuesta_json(200, respuesta(h));
}

}  // namespace velantro
