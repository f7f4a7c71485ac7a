/*
 * Computes progress toward the sales targets and the rows for the stations from its arguments
 * alone, with no lock or clock of its own. calcular_metas adds the `cortes` to the current shift's
 * sales by local calendar day, and avance_meta turns each total into a percentage. Amounts that
 * are not numbers count as zero, while a result that is not finite becomes null.
 */
#include "panel/metas.hpp"

#include <date/date.h>
#include <date/tz.h>

#include <chrono>
#include <cmath>

#include "comun/tiempo.hpp"

namespace velantro {
namespace {

double como_numero(const Json* v) { return v && v->is_number() ? v->get<double>() : 0.0; }

date::local_days dia_local(std::int64_t ms, const date::time_zone* zona) {
  const date::sys_time<std::chrono::milliseconds> t{std::chrono::milliseconds(ms)};
  // Without a zone the instant is relabelled as local time unchanged, which gives UTC days.
  if (!zona) return date::floor<date::days>(date::local_time<std::chrono::milliseconds>(t.time_since_epoch()));
  return date::floor<date::days>(zona->to_local(t));
}

}  // namespace

// JSON has no infinity or NaN.
Json numero_panel(double x) { return std::isfinite(x) ? Json(x) : Json(nullptr); }

double a_centavos(double x) { return std::round(x * 100.0) / 100.0; }

Json avance_meta(double meta, double venta) {
  // Written as a negation so that NaN is refused along with zero and negatives.
  if (!(meta > 0)) return nullptr;
  // A percentage with one decimal: 2500 of 8000 is 0.3125, times 1000 is 312.5, rounded to 313,
  // giving 31.3. Sales past the target give more than 100.
  return Json{{"avance", numero_panel(std::round(venta / meta * 1000.0) / 10.0)},
              {"meta", numero_panel(a_centavos(meta))},
              {"venta", numero_panel(a_centavos(venta))}};
}

Json calcular_metas(const Json& registro, std::int64_t ahora, double venta_turno, const date::time_zone* zona) {
  const Json* ajustes = buscar_miembro(registro, "ajustes");
  const Json* funciones = ajustes ? buscar_miembro(*ajustes, "funciones") : nullptr;
  const Json* interruptor = funciones ? buscar_miembro(*funciones, "metas") : nullptr;
  // Only the boolean true switches the targets on; the text "true" or the number 1 does not.
  if (!interruptor || *interruptor != Json(true)) return nullptr;
  const Json* metas = buscar_miembro(*ajustes, "metas");
  const double diaria = metas ? como_numero(buscar_miembro(*metas, "diaria")) : 0;
  const double semanal = metas ? como_numero(buscar_miembro(*metas, "semanal")) : 0;
  const double mensual = metas ? como_numero(buscar_miembro(*metas, "mensual")) : 0;
  if (!(diaria > 0) && !(semanal > 0) && !(mensual > 0)) return nullptr;

  const date::local_days hoy = dia_local(ahora, zona);
  const date::weekday dia_semana{hoy};
  // c_encoding counts Sunday as 0, so Sunday goes back (0 + 6) % 7 = 6 days and Wednesday (3 + 6)
  // % 7 = 2, both to Monday.
  const date::local_days lunes = hoy - date::days((dia_semana.c_encoding() + 6) % 7);
  const date::year_month_day ymd{hoy};
  const date::local_days primero{ymd.year() / ymd.month() / 1};

  double dia = venta_turno, semana = venta_turno, mes = venta_turno;
  if (const Json* cortes = buscar_miembro(registro, "cortes"); cortes && cortes->is_array()) {
    for (const Json& c : *cortes) {
      const Json* fecha = buscar_miembro(c, "fecha");
      if (!fecha || !fecha->is_string()) continue;
      const auto instante = ms_de_rfc3339(fecha->get_ref<const std::string&>());
      if (!instante) continue;
      const date::local_days d = dia_local(*instante, zona);
      if (d > hoy) continue;
      const double monto = como_numero(buscar_miembro(c, "ventaTotal"));
      // Separate tests, because the week can begin in the previous month: on Thursday the 2nd,
      // Monday's amount counts for the week but not for the month.
      if (d == hoy) dia += monto;
      if (d >= lunes) semana += monto;
      if (d >= primero) mes += monto;
    }
  }
  return Json{
      {"dia", avance_meta(diaria, dia)}, {"mes", avance_meta(mensual, mes)}, {"semana", avance_meta(semanal, semana)}};
}

Json resumen_estaciones(const std::vector<std::pair<std::string, ContadoresEstacion>>& contadores,
                        const std::unordered_map<std::string, std::string>& nombres, std::int64_t ahora) {
  Json salida = Json::array();
  for (const auto& [clave, c] : contadores) {
    auto n = nombres.find(clave);
    Json minutos = nullptr;
    if (c.mas_viejo) {
      // An age of 179999 ms gives 2; a time a minute or more ahead of `ahora` gives a negative
      // number, shown as 0.
      const std::int64_t m = (ahora - *c.mas_viejo) / 60000;  // truncated toward zero
      minutos = m < 0 ? 0 : m;
    }
    salida.push_back(Json{{"estacion", n == nombres.end() ? std::string("Estación") : n->second},
                          {"listos", c.listos},
                          {"masViejoMin", std::move(minutos)},
                          {"pendientes", c.pendientes},
                          {"preparando", c.preparando}});
  }
  return salida;
}

}  // namespace velantro
