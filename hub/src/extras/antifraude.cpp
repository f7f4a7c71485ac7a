#include "extras/antifraude.hpp"

#include <fmt/format.h>

#include <set>
#include <utility>

#include "bd/almacen.hpp"
#include "comun/cripto.hpp"
#include "comun/texto.hpp"
#include "comun/tiempo.hpp"
#include "reglas/ayudas.hpp"

namespace velantro {
namespace {

// The rows of one kind in a window, the window applied in SQL as well (the log grows forever);
// the window is checked again on each row, so both forms count alike, and the person is matched
// in memory (by id, or by the folded name that SQL cannot compute). A window in minutes is read
// by hour, a shift window by kind and shift.
constexpr std::string_view SQL_CANDIDATOS_MINUTOS =
    "select datos from bitacora indexed by bitacora_hora where json_extract(datos, '$.hora') >= ?2 and "
    "json_extract(datos, '$.tipo') = ?1";
constexpr std::string_view SQL_CANDIDATOS_TURNO =
    "select datos from bitacora where json_extract(datos, '$.tipo') = ?1 and json_extract(datos, '$.turnoId') = ?2";
// A window that starts before the calendar: every entry of the kind.
constexpr std::string_view SQL_CANDIDATOS_TODOS = "select datos from bitacora where json_extract(datos, '$.tipo') = ?1";
constexpr std::string_view TIPO_ALERTA = "alerta";

// 0000-01-01T00:00:00.000Z, the first instant the log's date texts can write.
constexpr std::int64_t INICIO_CALENDARIO_MS = -62'167'219'200'000;

// Any failure here only means no open shift.
std::string turno_abierto(bd::Conexion& c) {
  auto t = turno_actual(c);
  return t && *t ? texto_de(**t, "id") : std::string();
}

struct Ventana {
  bool turno = false;
  std::string desde;  // minutes: the start ("" from the beginning)
  std::string turno_id;

  bool contiene(const Json& entrada) const {
    if (turno) {
      const Json& t = miembro(entrada, "turnoId");
      return !turno_id.empty() && t.is_string() && t.get_ref<const std::string&>() == turno_id;
    }
    return texto_de(entrada, "hora") >= desde;
  }
};

// Who an entry is for counting: the employee's id the hub stamped, else the folded name.
std::string persona(const Json& entrada) {
  if (auto id = texto_de(entrada, "porId"); !id.empty()) return "id:" + id;
  return "nombre:" + nombre_normalizado(texto_de(entrada, "por"));
}

// Who an alert of the hub is about, in the same terms as `persona`.
std::string persona_de_alerta(const Json& alerta) {
  const Json& d = miembro(alerta, "datos");
  if (auto id = texto_de(d, "deId"); !id.empty()) return "id:" + id;
  return "nombre:" + nombre_normalizado(texto_de(d, "de"));
}

// Calls `cada` with every row of `tipo` in the window. A preparing or binding error (shown at
// the first step) fails; a later failed step ends the reading with what was read.
Hecho recorrer(bd::Conexion& c, std::string_view tipo, const Ventana& v, const std::function<void(const Json&)>& cada) {
  if (v.turno && v.turno_id.empty()) return {};  // no open shift: nothing counts
  const std::string_view sql =
      v.turno ? SQL_CANDIDATOS_TURNO : (v.desde.empty() ? SQL_CANDIDATOS_TODOS : SQL_CANDIDATOS_MINUTOS);
  auto s = c.preparar(sql);
  if (!s) return fallo(std::move(s.error()));
  s->texto(1, tipo);
  if (v.turno)
    s->texto(2, v.turno_id);
  else if (!v.desde.empty())
    s->texto(2, v.desde);
  bool primero = true;
  while (true) {
    auto f = s->paso();
    if (!f) {
      if (primero) return fallo(std::move(f.error()));
      break;
    }
    primero = false;
    if (!*f) break;
    auto t = s->columna_texto(0);
    auto d = t ? leer_json(*t) : std::nullopt;
    if (d && v.contiene(*d)) cada(*d);
  }
  return {};
}

Resultado<std::int64_t> contar_candidatos(bd::Conexion& c, const ReglaAntifraude& regla, const std::string& quien,
                                          const Ventana& v) {
  std::int64_t n = 0;
  auto r = recorrer(c, regla.tipo, v, [&](const Json& d) {
    if (evento_para_regla(regla, d) && persona(d) == quien) ++n;
  });
  if (!r) return fallo(std::move(r.error()));
  return n;
}

// Only the hub's own alerts count: a device's "alerta" row (stored without `origen`) pre-empts
// nothing.
Resultado<bool> hay_alerta_previa(bd::Conexion& c, const ReglaAntifraude& regla, const std::string& quien,
                                  const Ventana& v) {
  bool hay = false;
  auto r = recorrer(c, TIPO_ALERTA, v, [&](const Json& d) {
    hay = hay || (texto_de(d, "origen") == "caja" && texto_de(miembro(d, "datos"), "regla") == regla.clave &&
                  persona_de_alerta(d) == quien);
  });
  if (!r) return fallo(std::move(r.error()));
  return hay;
}

AlertaAntifraude nueva_alerta(const ReglaAntifraude& regla, const Json& disparo, std::int64_t n, const Ventana& v,
                              const std::string& turno_id, const std::string& correo,
                              const std::function<std::int64_t()>& ahora) {
  const std::string por = texto_de(disparo, "por");
  const std::string id = fmt::format("b-alerta-{}-{}", ahora(), token_aleatorio().substr(0, 6));
  const std::string ventana = v.turno ? std::string("en el turno") : fmt::format("en {} min", regla.minutos);
  std::string texto = fmt::format("⚠ {}: {} lleva {} {}", regla.nombre, por, n, ventana);
  Json datos{{"regla", std::string(regla.clave)}, {"de", por}, {"n", n}};
  if (auto por_id = texto_de(disparo, "porId"); !por_id.empty()) datos["deId"] = por_id;
  Json entrada{{"id", id},
               {"hora", fecha_rfc3339_ms(ahora())},
               {"por", "Antifraude"},
               {"tipo", std::string(TIPO_ALERTA)},
               {"origen", "caja"},
               {"texto", texto},
               {"turnoId", turno_id.empty() ? Json() : Json(turno_id)},
               {"datos", std::move(datos)}};
  return AlertaAntifraude{std::move(texto), correo, fila_nueva(id, std::move(entrada))};
}

}  // namespace

std::optional<ReglaAntifraude> regla_efectiva(const ReglaAntifraude& base, const Json& reglas) {
  ReglaAntifraude r = base;
  r.requiere_caja = base.tipo != "cambio-pago";
  if (!reglas.is_array()) return r;
  for (const Json& o : reglas) {
    const Json& tipo = miembro(o, "tipo");
    if (!o.is_object() || !tipo.is_string() || tipo.get_ref<const std::string&>() != base.clave) continue;
    const Json& activa = miembro(o, "activa");
    if (activa.is_boolean() && !activa.get<bool>()) return std::nullopt;
    if (auto u = entero_con_signo(miembro(o, "umbral"))) r.umbral = *u;
    if (auto m = entero_con_signo(miembro(o, "minutos"))) r.minutos = *m;
    if (const Json& p = miembro(o, "porcentajeMin"); p.is_number()) r.porcentaje_min = p.get<double>();
    break;
  }
  if (r.umbral < 1) r.umbral = 1;
  return r;
}

bool evento_para_regla(const ReglaAntifraude& regla, const Json& entrada) {
  if (!entrada.is_object()) return false;
  const Json& tipo = miembro(entrada, "tipo");
  if (!tipo.is_string() || tipo.get_ref<const std::string&>() != regla.tipo) return false;
  const Json& origen = miembro(entrada, "origen");
  const bool de_caja = origen.is_string() && origen.get_ref<const std::string&>() == "caja";
  if (regla.requiere_caja && !de_caja) return false;
  // A device's entry counts only when the hub found its person in the sending session.
  if (!de_caja && texto_de(entrada, "porId").empty()) return false;
  if (regla.porcentaje_min) {
    const Json& p = miembro(miembro(entrada, "datos"), "porcentaje");
    if ((p.is_number() ? p.get<double>() : 0.0) < *regla.porcentaje_min) return false;
  }
  return true;
}

std::string inicio_ventana(std::int64_t ahora_ms, std::int64_t minutos) {
  // ahora - minutos * 60000 without overflow: a start before the calendar counts from the
  // beginning.
  if (minutos > (ahora_ms - INICIO_CALENDARIO_MS) / 60000) return {};
  return fecha_rfc3339_ms(ahora_ms - minutos * 60000);
}

Resultado<std::vector<AlertaAntifraude>> revisar_antifraude(bd::Conexion& c, const std::vector<Json>& entradas,
                                                            const std::function<std::int64_t()>& ahora) {
  auto ajustes = bd::leer_documento(c, "ajustes", "unico");
  if (!ajustes) return fallo(std::move(ajustes.error()));
  std::vector<AlertaAntifraude> alertas;
  if (!*ajustes) return alertas;
  const Json& a = **ajustes;
  const Json& activo = miembro(miembro(a, "funciones"), "antifraude");
  if (!activo.is_boolean() || !activo.get<bool>()) return alertas;

  const std::string turno_id = turno_abierto(c);
  const Json& antifraude = miembro(a, "antifraude");
  const std::string correo = texto_de(antifraude, "correo");
  const Json& reglas = miembro(antifraude, "reglas");
  std::set<std::pair<std::string_view, std::string>> hechas;  // (rule, person) alerted in this review

  for (const Json& entrada : entradas) {
    const std::string tipo = texto_de(entrada, "tipo");
    if (tipo == TIPO_ALERTA) continue;
    const std::string quien = persona(entrada);
    for (const ReglaAntifraude& base : REGLAS_ANTIFRAUDE) {
      if (base.tipo != tipo) continue;
      auto regla = regla_efectiva(base, reglas);
      if (!regla || !evento_para_regla(*regla, entrada)) continue;
      Ventana v;
      v.turno = regla->minutos <= 0;
      if (v.turno)
        v.turno_id = turno_id;
      else
        v.desde = inicio_ventana(ahora(), regla->minutos);
      auto n = contar_candidatos(c, *regla, quien, v);
      if (!n) return fallo(std::move(n.error()));
      if (*n < regla->umbral) continue;
      if (hechas.contains({regla->clave, quien})) continue;
      auto previa = hay_alerta_previa(c, *regla, quien, v);
      if (!previa) return fallo(std::move(previa.error()));
      if (*previa) continue;
      hechas.insert({regla->clave, quien});
      alertas.push_back(nueva_alerta(*regla, entrada, *n, v, turno_id, correo, ahora));
    }
  }
  return alertas;
}

}  // namespace velantro
