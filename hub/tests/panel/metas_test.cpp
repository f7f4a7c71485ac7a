// The panel's goals and station entries: pure tables in America/Mexico_City.
#include "panel/metas.hpp"

#include <date/tz.h>
#include <gtest/gtest.h>

#include "comun/tiempo.hpp"

namespace velantro {
namespace {

// Goal progress is worked out from plain snapshots, with the instant, the running shift's sale and
// the zone passed in, so the expected numbers hold on whatever day the tests run. registro and
// corte build the snapshot; calcular_metas adds that sale to the cuts of the local day, week and
// month, and each period has the shape avance_meta gives, an object or null. resumen_estaciones
// stands apart from that path and turns per-station counters into panel entries.
const date::time_zone* zona() { return date::locate_zone("America/Mexico_City"); }

// Wednesday 2026-04-15 at 12:00 in Mexico City (UTC-6, no DST since 2022).
const std::int64_t MIERCOLES = ms_de_fecha("2026-04-15T18:00:00Z");

// The switch and the amounts are taken as Json, so a test can pass values of the wrong type. With
// no cuts given, the periods hold only the shift's sale.
Json registro(const Json& funciones, const Json& metas, const Json& cortes = Json::array()) {
  return Json{{"ajustes", {{"funciones", {{"metas", funciones}}}, {"metas", metas}}}, {"cortes", cortes}};
}
Json corte(const std::string& fecha, const Json& venta) { return Json{{"fecha", fecha}, {"ventaTotal", venta}}; }

// The percentage keeps one decimal and the amounts two: 1645.678 of 2000 is 82.2839 %, written
// 82.3, with the sale as 1645.68.
TEST(AvanceMeta, RedondeosYMetaNoPositiva) {
  EXPECT_EQ(texto_canonico(avance_meta(2000, 1645.678)), R"({"avance":82.3,"meta":2000.0,"venta":1645.68})");
  EXPECT_EQ(texto_canonico(avance_meta(3, 1)), R"({"avance":33.3,"meta":3.0,"venta":1.0})");
  EXPECT_EQ(texto_canonico(avance_meta(8, 1)),
            R"({"avance":12.5,"meta":8.0,"venta":1.0})");  // 125 is a half: away from zero
  // 0.125 is exact in binary, so this is a true tie: it becomes 0.13, where rounding to even would
  // give 0.12.
  EXPECT_EQ(texto_canonico(avance_meta(0.125, 0)), R"({"avance":0.0,"meta":0.13,"venta":0.0})");
  // A goal of zero or less gives null, so no percentage is taken over zero.
  EXPECT_TRUE(avance_meta(0, 10).is_null());
  EXPECT_TRUE(avance_meta(-5, 10).is_null());
}

TEST(CalcularMetas, InterruptorYMetasFaltantes) {
  const Json metas{{"diaria", 1000}, {"semanal", 5000}, {"mensual", 20000}};
  // Only the JSON boolean true turns the goals on; the text "true" and the number 1 count as off,
  // even with three valid goals.
  for (const Json& apagado : {Json(nullptr), Json(false), Json("true"), Json(1)})
    EXPECT_TRUE(calcular_metas(registro(apagado, metas), MIERCOLES, 100, zona()).is_null()) << apagado;
  EXPECT_TRUE(calcular_metas(Json::object(), MIERCOLES, 0, zona()).is_null());
  // A zero, a number typed as text and a missing goal are all unusable, and with none left the
  // whole result is null. One positive goal is enough for an object, as below, where the other two
  // periods are null.
  EXPECT_TRUE(calcular_metas(registro(true, Json{{"diaria", 0}, {"semanal", "5000"}}), MIERCOLES, 0, zona()).is_null());
  const Json solo_mes =
      calcular_metas(registro(true, Json{{"diaria", 0}, {"semanal", 0}, {"mensual", 50000}}), MIERCOLES, 0, zona());
  EXPECT_EQ(texto_canonico(solo_mes), R"({"dia":null,"mes":{"avance":0.0,"meta":50000.0,"venta":0.0},"semana":null})");
}

TEST(CalcularMetas, CadaCorteCuentaEnLosPeriodosDeSuFechaLocal) {
  struct Caso {
    const char* nombre;
    Json corte;
    double dia, semana, mes;  // what the cut adds to each period
  };
  // The three numbers are what the cut adds to the 10 of the running shift, so
  // "lunes_de_esta_semana" expects 10, 50 and 50. Weeks start on Monday, and a cut dated after
  // today adds nothing, even inside the same week and month.
  const std::vector<Caso> casos = {
      {"hoy", corte("2026-04-15T20:00:00Z", 100), 100, 100, 100},
      // 00:30 UTC of the 16th is still the 15th in Mexico City.
      {"hoy_local_manana_utc", corte("2026-04-16T00:30:00Z", 7), 7, 7, 7},
      {"lunes_de_esta_semana", corte("2026-04-13T12:00:00-06:00", 40), 0, 40, 40},
      {"domingo_anterior", corte("2026-04-12T12:00:00-06:00", 40), 0, 0, 40},
      {"manana", corte("2026-04-16T12:00:00-06:00", 999), 0, 0, 0},
      {"mes_anterior", corte("2026-03-31T12:00:00-06:00", 30), 0, 0, 0},
      {"sin_venta", Json{{"fecha", "2026-04-15T12:00:00-06:00"}}, 0, 0, 0},
      {"fecha_numero", Json{{"fecha", 5}, {"ventaTotal", 5}}, 0, 0, 0},
      {"fecha_no_es_fecha", corte("ayer", 5), 0, 0, 0},
      {"espacio_en_vez_de_t", corte("2026-04-15 12:00:00-06:00", 3), 3, 3, 3},
  };
  // All three goals are positive so that each period is an object whose sale can be read.
  const Json metas{{"diaria", 1000}, {"semanal", 1000}, {"mensual", 1000}};
  for (const Caso& c : casos) {
    const Json r = calcular_metas(registro(true, metas, Json::array({c.corte})), MIERCOLES, 10, zona());
    EXPECT_DOUBLE_EQ(r["dia"]["venta"].get<double>(), 10 + c.dia) << c.nombre;
    EXPECT_DOUBLE_EQ(r["semana"]["venta"].get<double>(), 10 + c.semana) << c.nombre;
    EXPECT_DOUBLE_EQ(r["mes"]["venta"].get<double>(), 10 + c.mes) << c.nombre;
  }
}

// Sunday 2026-05-03: the week began on Monday 2026-04-27, in last month; those days count in the
// week but not in May.
TEST(CalcularMetas, SemanaQueEmpiezaElMesAnterior) {
  // 23:00 in Mexico City is already 05:00 UTC on Monday the 4th, so a week taken from the UTC date
  // would start a day late and lose these cuts.
  const std::int64_t domingo = ms_de_fecha("2026-05-03T23:00:00-06:00");
  // April 30 adds 100 to the week only, today's cut adds 1 to all three periods, and the Sunday
  // before the week began adds nothing: 101 for the week, 1 for the month.
  const Json cortes = Json::array({corte("2026-04-30T12:00:00-06:00", 100), corte("2026-05-03T08:00:00-06:00", 1),
                                   corte("2026-04-26T12:00:00-06:00", 1000)});
  const Json r =
      calcular_metas(registro(true, Json{{"diaria", 1}, {"semanal", 1}, {"mensual", 1}}, cortes), domingo, 0, zona());
  EXPECT_DOUBLE_EQ(r["dia"]["venta"].get<double>(), 1);
  EXPECT_DOUBLE_EQ(r["semana"]["venta"].get<double>(), 101);
  EXPECT_DOUBLE_EQ(r["mes"]["venta"].get<double>(), 1);
}

// Minutes are whole and rounded down: 59,999 ms is 0 and 60,000 ms is 1. A time ahead of the clock
// gives 0, and no time at all gives null.
TEST(ResumenEstaciones, NombresYMinutosDelMasViejo) {
  const std::int64_t ahora = 10'000'000;
  struct Caso {
    std::string clave;
    std::optional<std::int64_t> viejo;
    const char* estacion;
    Json minutos;
  };
  // A station with an empty name keeps it; only an id missing from this map gets the generic
  // "Estación".
  const std::unordered_map<std::string, std::string> nombres{{"coc", "Cocina"}, {"vacia", ""}};
  const std::vector<Caso> casos = {
      {"coc", ahora - 59'999, "Cocina", 0},         {"coc", ahora - 60'000, "Cocina", 1},
      {"coc", ahora - 119'999, "Cocina", 1},        {"coc", ahora + 5'000, "Cocina", 0},
      {"borrada", ahora - 600'000, "Estación", 10}, {"vacia", std::nullopt, "", nullptr},
  };
  for (const Caso& c : casos) {
    ContadoresEstacion k{3, 2, 1, c.viejo};
    const Json r = resumen_estaciones({{c.clave, k}}, nombres, ahora);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(
        r[0],
        (Json{
            {"estacion", c.estacion}, {"listos", 1}, {"masViejoMin", c.minutos}, {"pendientes", 3}, {"preparando", 2}}))
        << c.clave << " " << r[0];
  }
}

}  // namespace
}  // namespace velantro
