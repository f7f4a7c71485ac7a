// The antifraud review on a real registro.db: the switch, the four rules and their overrides,
// the two windows, one alert per rule, person and window, and the window read in SQL counting
// as the plain read filtered in memory does.
#include "extras/antifraude.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>

#include "bd/almacen.hpp"
#include "comun/tiempo.hpp"
#include "soporte/hub_con_registro.hpp"

namespace velantro {
namespace {

using namespace pruebas;

// Each test stores log entries and settings in a registry of its own, passes some of those entries
// to revisar_antifraude as the batch, and checks the alerts that come back. The batch decides
// which rules and people are judged, while the counts come from the stored log, so storing has to
// come first. A table of cases covers switches, thresholds, windows, identity and earlier alerts.
// Further tests check the window's start, compare the SQL counts with a simpler count made in
// memory, and make the settings unreadable. The clock stays fixed at this instant throughout.
constexpr std::int64_t AHORA = 1'772'388'000'000;  // 2026-03-01T18:00:00.000Z
// AHORA minus 30 × 60,000 ms, the exact start of the default cancellation window. Entries at this
// hour count, and those one millisecond earlier do not.
const std::string HACE_30 = "2026-03-01T17:30:00.000Z";

// One log entry in short form. The four text members are always written, even when empty; whatever
// else an entry needs goes in extra.
struct Entrada {
  std::string id, tipo, por, hora;
  Json extra = Json::object();  // origen, turnoId, datos...
};

// The extra members are copied last, so one with the same key as a fixed member replaces it.
Json documento(const Entrada& e) {
  Json d{{"id", e.id}, {"tipo", e.tipo}, {"por", e.por}, {"hora", e.hora}};
  for (auto& [k, v] : e.extra.items()) d[k] = v;
  return d;
}

// Marks an entry as written by the hub. It works on its own copy and sets the mark last, so an
// "origen" already in the argument is overwritten.
Json caja(Json extra = Json::object()) {
  extra["origen"] = "caja";
  return extra;
}

// A null reglas leaves the key out altogether, so the default rules apply. Passing funciones
// replaces the whole object, which lets a case try false or the text "true", neither of which
// turns the review on.
Json con_antifraude(Json reglas = nullptr, Json funciones = Json{{"antifraude", true}}) {
  Json a{{"funciones", funciones}, {"antifraude", {{"correo", "duena@fonda.mx"}}}};
  if (!reglas.is_null()) a["antifraude"]["reglas"] = reglas;
  return a;
}

class Revision : public ::testing::Test {
 protected:
  // Stores the log and the settings, then reviews the entries of `lote` (ids of the log).
  std::vector<AlertaAntifraude> revisar(const Json& ajustes, const std::vector<Entrada>& bitacora,
                                        const std::vector<std::string>& lote, bool con_turno = true) {
    // Null settings mean that no settings document is stored at all, which is a different case
    // from a document without the switch.
    if (!ajustes.is_null()) base.ajustes(ajustes);
    // Without this document there is no current shift, and the rules that count by shift raise
    // nothing.
    if (con_turno) base.guardar("turnos", "t1", Json{{"id", "t1"}});
    std::vector<Json> entradas;
    for (const auto& e : bitacora) {
      base.guardar("bitacora", e.id, documento(e));
      // The batch keeps the order of the log, not that of `lote`, and holds the same documents
      // that were just stored.
      if (std::ranges::find(lote, e.id) != lote.end()) entradas.push_back(documento(e));
    }
    // The review takes its clock as a function; a constant one makes windows, hours and ids
    // predictable.
    auto r =
        base.estado().bd.con([&](bd::Conexion& c) { return revisar_antifraude(c, entradas, [] { return AHORA; }); });
    EXPECT_TRUE(r) << r.error().mensaje;
    // EXPECT_TRUE records a failure without stopping, so an error must not be dereferenced here.
    // The empty result cannot make a "no alerts" case pass, since the failure above is already
    // recorded.
    return r ? *r : std::vector<AlertaAntifraude>{};
  }
  static std::vector<std::string> textos(const std::vector<AlertaAntifraude>& a) {
    std::vector<std::string> v;
    for (const auto& x : a) v.push_back(x.texto);
    return v;
  }
  // A member of the fixture, which GoogleTest builds anew for each test and each table case, so no
  // entry or alert carries over.
  HubConRegistro base{AHORA};
};

const std::string TRES_CANCELACIONES = "⚠ Cancelaciones del mismo usuario: Ana lleva 3 en 30 min";

// Gives c1 to cn, all by Ana at one hour, ten minutes before AHORA by default. Cases that add
// entries use other ids, such as c0 or a0, to keep them distinct.
std::vector<Entrada> cancelaciones(int n, const Json& extra = caja(), std::string hora = "2026-03-01T17:50:00.000Z") {
  std::vector<Entrada> v;
  for (int i = 1; i <= n; ++i) v.push_back({fmt::format("c{}", i), "cancelacion", "Ana", hora, extra});
  return v;
}

TEST_F(Revision, UnaAlertaConSuEntradaCompleta) {
  // Just c3 is in the batch; c1 and c2 are found in the stored log, and together they reach the
  // default threshold of three.
  auto a = revisar(con_antifraude(), cancelaciones(3), {"c3"});
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].texto, TRES_CANCELACIONES);
  EXPECT_EQ(a[0].correo, "duena@fonda.mx");
  const Json& d = a[0].fila.datos;
  EXPECT_EQ(a[0].fila.id, d["id"]);
  // No previous version: the alert is a new row, not a change to an existing one.
  EXPECT_FALSE(a[0].fila.antes.has_value());
  EXPECT_TRUE(d["id"].get<std::string>().starts_with(fmt::format("b-alerta-{}-", AHORA)));
  // The last six characters vary, so the length is compared instead: 9 for "b-alerta-", 13 for the
  // milliseconds, 1 for the dash and 6 for the suffix, 29 in all.
  EXPECT_EQ(d["id"].get<std::string>().size(), std::string("b-alerta-1772388000000-abcdef").size());
  EXPECT_EQ(d["hora"], "2026-03-01T18:00:00.000Z");
  EXPECT_EQ(d["por"], "Antifraude");
  EXPECT_EQ(d["tipo"], "alerta");
  // This mark is what lets a later review accept the row as an earlier alert; a row without it
  // pre-empts nothing.
  EXPECT_EQ(d["origen"], "caja");
  EXPECT_EQ(d["texto"], TRES_CANCELACIONES);
  EXPECT_EQ(d["turnoId"], "t1");
  // No "deId", because these entries carry no "porId" and the person is known by name alone.
  EXPECT_EQ(d["datos"], (Json{{"de", "Ana"}, {"n", 3}, {"regla", "cancelaciones"}}));
}

// One row of the table: what is stored, which ids form the batch, and the exact alert texts
// expected in order. An empty list means that nothing may be raised.
struct Caso {
  std::string nombre;
  Json ajustes;
  std::vector<Entrada> bitacora;
  std::vector<std::string> lote;
  std::vector<std::string> alertas;
  bool con_turno = true;
};

class Reglas : public Revision, public ::testing::WithParamInterface<Caso> {};

TEST_P(Reglas, Tabla) {
  const Caso& c = GetParam();
  EXPECT_EQ(textos(revisar(c.ajustes, c.bitacora, c.lote, c.con_turno)), c.alertas);
}

// Joins two lists of entries. The first is taken by value, so the caller's list is unchanged.
std::vector<Entrada> mas(std::vector<Entrada> a, const std::vector<Entrada>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Six hours before AHORA, far outside the 30-minute window. An entry at this hour can only count
// through its shift, so the shift cases cannot pass by time.
const std::string EN_TURNO = "2026-03-01T12:00:00.000Z";
Json en_turno(Json extra = Json::object()) {
  extra["turnoId"] = "t1";
  return extra;
}
// Two of these at 20 raise the alert. With 20 and 19.5 the second falls below the minimum
// percentage, leaving one, which is not enough.
Entrada descuento(std::string id, double porcentaje) {
  return {std::move(id), "descuento", "Beto", EN_TURNO, caja(en_turno(Json{{"datos", {{"porcentaje", porcentaje}}}}))};
}
// A device's entry: the hub stamped `porId` because "Caro" is in the sending session.
Entrada cambio_pago(std::string id, Json extra = en_turno(Json{{"porId", "e-caro"}})) {
  // It has no "origen", so what makes it count is "porId". Passing extra without that member gives
  // the case where a device's free text names nobody.
  return {std::move(id), "cambio-pago", "Caro", EN_TURNO, std::move(extra)};
}
// Takes pairs of name and employee id. An empty id leaves "porId" out instead of storing an empty
// one, so the person is then compared by folded name: "Ana  Díaz", " ana díaz" and "ANA DIAZ"
// count as one. With ids the id decides, so one name under three ids never reaches three.
std::vector<Entrada> cancelaciones_de(const std::vector<std::pair<std::string, std::string>>& por_e_id) {
  std::vector<Entrada> v;
  for (const auto& [por, id] : por_e_id) {
    Json extra = caja();
    if (!id.empty()) extra["porId"] = id;
    v.push_back({fmt::format("c{}", v.size() + 1), "cancelacion", por, "2026-03-01T17:50:00.000Z", extra});
  }
  return v;
}
// An alert for Ana at 17:40, inside the window that opens at 17:30. The caller's extra decides
// whether it carries the hub's mark, and so whether it silences the next one. Any "datos" in extra
// is replaced.
Entrada alerta_previa(Json extra) {
  extra["datos"] = Json{{"regla", "cancelaciones"}, {"de", "Ana"}, {"n", 3}};
  return {"a0", "alerta", "Antifraude", "2026-03-01T17:40:00.000Z", std::move(extra)};
}
// An array holding one override, since overrides given as an object are ignored. The cases show
// how odd values are read: a threshold of 0 or -3 fires at the first entry, 2.5 is not reached by
// two, the text "1" does not lower the threshold, and negative minutes mean the shift.
Json regla(std::string clave, Json miembros) {
  miembros["tipo"] = std::move(clave);
  return Json::array({miembros});
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Antifraude, Reglas,
    ::testing::Values(
        Caso{"sin_interruptor", Json{{"funciones", Json::object()}}, cancelaciones(3), {"c3"}, {}},
        Caso{"interruptor_falso", con_antifraude(nullptr, {{"antifraude", false}}), cancelaciones(3), {"c3"}, {}},
        Caso{"interruptor_texto", con_antifraude(nullptr, {{"antifraude", "true"}}), cancelaciones(3), {"c3"}, {}},
        Caso{"sin_ajustes", nullptr, cancelaciones(3), {"c3"}, {}},
        Caso{"origen_caja", con_antifraude(), cancelaciones(3), {"c3"}, {TRES_CANCELACIONES}},
        Caso{"sin_origen", con_antifraude(), cancelaciones(3, Json::object()), {"c3"}, {}},
        Caso{"otro_origen", con_antifraude(), cancelaciones(3, Json{{"origen", "Caja"}}), {"c3"}, {}},
        Caso{"solo_dos", con_antifraude(), cancelaciones(2), {"c2"}, {}},
        // The window's start itself counts; a millisecond before it does not.
        Caso{"hora_igual_al_inicio", con_antifraude(), mas(cancelaciones(2), {{"c0", "cancelacion", "Ana", HACE_30, caja()}}),
             {"c2"}, {TRES_CANCELACIONES}},
        Caso{"hora_antes_del_inicio", con_antifraude(),
             mas(cancelaciones(2), {{"c0", "cancelacion", "Ana", "2026-03-01T17:29:59.999Z", caja()}}), {"c2"}, {}},
        Caso{"otra_persona_no_suma", con_antifraude(),
             mas(cancelaciones(2), {{"c0", "cancelacion", "Beto", "2026-03-01T17:55:00.000Z", caja()}}), {"c2"}, {}},
        Caso{"descuento_19_5_no_cuenta", con_antifraude(), {descuento("d1", 20), descuento("d2", 19.5)}, {"d2"}, {}},
        Caso{"descuentos_de_20", con_antifraude(), {descuento("d1", 20), descuento("d2", 20)}, {"d2"},
             {"⚠ Descuentos grandes: Beto lleva 2 en el turno"}},
        Caso{"cambios_de_pago_de_un_aparato", con_antifraude(), {cambio_pago("p1"), cambio_pago("p2")}, {"p2"},
             {"⚠ Cambios de método de pago: Caro lleva 2 en el turno"}},
        // Names nobody of the session: a device's free text counts for no one.
        Caso{"cambios_de_pago_sin_persona", con_antifraude(), {cambio_pago("p1", en_turno()), cambio_pago("p2", en_turno())},
             {"p2"}, {}},
        Caso{"ventana_de_turno_sin_turno", con_antifraude(), {cambio_pago("p1"), cambio_pago("p2")}, {"p2"}, {}, false},
        Caso{"otro_turno_no_suma", con_antifraude(), {cambio_pago("p1", Json{{"turnoId", "t0"}}), cambio_pago("p2")},
             {"p2"}, {}},
        Caso{"umbral_cero", con_antifraude(regla("cancelaciones", {{"umbral", 0}})), cancelaciones(1), {"c1"},
             {"⚠ Cancelaciones del mismo usuario: Ana lleva 1 en 30 min"}},
        Caso{"umbral_negativo", con_antifraude(regla("cancelaciones", {{"umbral", -3}})), cancelaciones(1), {"c1"},
             {"⚠ Cancelaciones del mismo usuario: Ana lleva 1 en 30 min"}},
        Caso{"umbral_fraccion", con_antifraude(regla("cancelaciones", {{"umbral", 2.5}})), cancelaciones(2), {"c2"}, {}},
        Caso{"umbral_texto", con_antifraude(regla("cancelaciones", {{"umbral", "1"}})), cancelaciones(2), {"c2"}, {}},
        Caso{"minutos_negativos_es_el_turno", con_antifraude(regla("cancelaciones", {{"minutos", -10}})),
             cancelaciones(3, caja(en_turno()), EN_TURNO), {"c3"},
             {"⚠ Cancelaciones del mismo usuario: Ana lleva 3 en el turno"}},
        Caso{"porcentaje_en_cancelaciones", con_antifraude(regla("cancelaciones", {{"porcentajeMin", 10}})),
             mas(cancelaciones(2, caja(Json{{"datos", {{"porcentaje", 10}}}})), {{"c9", "cancelacion", "Ana", HACE_30, caja()}}),
             {"c2"}, {}},
        Caso{"apagada", con_antifraude(regla("cancelaciones", {{"activa", false}})), cancelaciones(3), {"c3"}, {}},
        Caso{"activa_texto_sigue", con_antifraude(regla("cancelaciones", {{"activa", "no"}})), cancelaciones(3), {"c3"},
             {TRES_CANCELACIONES}},
        Caso{"reglas_como_objeto", con_antifraude(Json{{"cancelaciones", {{"umbral", 1}}}}), cancelaciones(2), {"c2"}, {}},
        // Only the first override of a rule counts.
        Caso{"primera_anulacion", con_antifraude(Json::array({Json{{"tipo", "cancelaciones"}, {"umbral", 5}},
                                                             Json{{"tipo", "cancelaciones"}, {"umbral", 1}}})),
             cancelaciones(3), {"c3"}, {}},
        Caso{"dos_del_mismo_lote", con_antifraude(), cancelaciones(3), {"c2", "c3"}, {TRES_CANCELACIONES}},
        Caso{"una_alerta_previa", con_antifraude(), mas(cancelaciones(3), {alerta_previa(caja())}), {"c3"}, {}},
        // A device's "alerta" row, and an alert stored before the hub marked its own, pre-empt nothing.
        Caso{"alerta_de_un_aparato", con_antifraude(), mas(cancelaciones(3), {alerta_previa(Json::object())}), {"c3"},
             {TRES_CANCELACIONES}},
        // The earlier alert names the employee by id: a later spelling of the name is the same person.
        Caso{"alerta_previa_por_id", con_antifraude(),
             mas(cancelaciones_de({{"Ana", "e-ana"}, {"Ana", "e-ana"}, {"Ana", "e-ana"}}),
                 {{"a0", "alerta", "Antifraude", "2026-03-01T17:40:00.000Z",
                   caja(Json{{"datos", {{"regla", "cancelaciones"}, {"de", "ANA D."}, {"deId", "e-ana"}, {"n", 3}}}})}}),
             {"c3"}, {}},
        // One person by the folded name when the hub had no session to name, by id when it had.
        Caso{"tres_grafias_sin_sesion", con_antifraude(), cancelaciones_de({{"Ana  Díaz", ""}, {" ana díaz", ""}, {"ANA DIAZ", ""}}),
             {"c3"}, {"⚠ Cancelaciones del mismo usuario: ANA DIAZ lleva 3 en 30 min"}},
        Caso{"mismo_id", con_antifraude(), cancelaciones_de({{"Ana", "e-ana"}, {"Beto", "e-ana"}, {"Caro", "e-ana"}}),
             {"c3"}, {"⚠ Cancelaciones del mismo usuario: Caro lleva 3 en 30 min"}},
        Caso{"mismo_nombre_otro_id", con_antifraude(), cancelaciones_de({{"Ana", "e-1"}, {"Ana", "e-2"}, {"Ana", "e-3"}}),
             {"c3"}, {}},
        Caso{"una_alerta_de_otra_ventana", con_antifraude(),
             mas(cancelaciones(3), {{"a0", "alerta", "Antifraude", "2026-03-01T17:00:00.000Z",
                                     Json{{"datos", {{"regla", "cancelaciones"}, {"de", "Ana"}, {"n", 3}}}}}}),
             {"c3"}, {TRES_CANCELACIONES}},
        Caso{"alerta_en_el_lote_no_se_juzga", con_antifraude(regla("cancelaciones", {{"umbral", 1}})),
             {{"a1", "alerta", "Ana", HACE_30, caja(Json{{"datos", {{"regla", "x"}}}})}}, {"a1"}, {}},
        Caso{"otros_tipos_nada", con_antifraude(), {{"x1", "apertura", "Ana", HACE_30, caja()}}, {"x1"}, {}}),
    [](const auto& i) { return i.param.nombre; });
// clang-format on

TEST(InicioVentana, FueraDelCalendarioCuentaDesdeElPrincipio) {
  EXPECT_EQ(inicio_ventana(AHORA, 30), HACE_30);
  EXPECT_EQ(inicio_ventana(AHORA, 0), "2026-03-01T18:00:00.000Z");
  // 10^12 minutes reach back before year 0, which the hour format cannot write. The empty string
  // sorts before any hour, so comparing against it lets the whole history count.
  EXPECT_EQ(inicio_ventana(AHORA, 1'000'000'000'000), "");
  // Turning this many minutes into milliseconds would overflow 64 bits, so the limit has to be
  // detected before multiplying.
  EXPECT_EQ(inicio_ventana(AHORA, std::numeric_limits<std::int64_t>::max()), "");
  // The first minute the calendar still writes.
  const std::int64_t hasta_el_anio_cero = (AHORA + 62'167'219'200'000) / 60000;
  // 62,167,219,200,000 ms separate the start of year 0 from 1970. Added to AHORA and divided by
  // 60,000 they give 1,065,660,120 minutes with no remainder, so this window begins exactly at the
  // first instant of year 0 and one more minute would leave the calendar.
  EXPECT_TRUE(inicio_ventana(AHORA, hasta_el_anio_cero).starts_with("0000-01-01T"));
}

TEST_F(Revision, VentanaEnormeCuentaTodoElHistorial) {
  // Two of the cancellations are recent and the third dates from 2001. With the default threshold
  // of three, an alert can appear only if the old one is counted.
  auto a = revisar(con_antifraude(regla("cancelaciones", {{"minutos", std::numeric_limits<std::int64_t>::max()}})),
                   mas(cancelaciones(2), {{"c0", "cancelacion", "Ana", "2001-01-01T00:00:00.000Z", caja()}}), {"c2"});
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].fila.datos["datos"]["n"], 3);
}

// The counts the plain read by person and kind gives once filtered in memory: what the review
// must count, whatever it filters in SQL.
std::int64_t cuenta_de_referencia(bd::Conexion& c, const ReglaAntifraude& r, const std::string& por,
                                  const std::string& desde, const std::string& turno) {
  // SQL narrows by person and kind alone. The window, the origin and the percentage are left to
  // the code below, so this count shares none of the review's SQL conditions on them.
  auto s = c.preparar(
      "select datos from bitacora where json_extract(datos, '$.por') = ?1 and json_extract(datos, '$.tipo') in (?2, "
      "'alerta')");
  EXPECT_TRUE(s);
  s->texto(1, por).texto(2, r.tipo);
  std::int64_t n = 0;
  for (const Json& d : bd::documentos_de_consulta(*s)) {
    // Drops what the rule does not count, such as an alert row read by the query or a discount
    // under the minimum.
    if (!evento_para_regla(r, d)) continue;
    if (r.minutos > 0) {
      // A missing hour, or one that is not text, is treated as an empty string, which reaches the
      // start of the window only when that start is empty too.
      const Json& h = d.contains("hora") ? d["hora"] : Json();
      // The comparison is between texts, not parsed dates: ISO hours order correctly, and text
      // that is no date still gets a definite answer.
      if ((h.is_string() ? h.get<std::string>() : std::string()) >= desde) ++n;
    } else if (d.contains("turnoId") && d["turnoId"].is_string() && d["turnoId"] == turno) {
      ++n;
    }
  }
  return n;
}

TEST_F(Revision, LaVentanaEnSqlCuentaComoLaLecturaEnMemoria) {
  // Every rule fires at 1, so each alert's n is the count of its person and rule.
  Json reglas = Json::array();
  for (const auto& r : REGLAS_ANTIFRAUDE) reglas.push_back(Json{{"tipo", r.clave}, {"umbral", 1}});
  std::vector<Entrada> mezcla;
  // The empty name is included as a person too, so entries with no name must be grouped and
  // counted the same way in both reads.
  const std::vector<std::string> personas{"Ana", "Beto", ""};
  const std::vector<Json> horas{"2026-03-01T17:59:00.000Z", HACE_30, "2026-03-01T17:29:59.999Z", 5, nullptr,
                                "2026-03-01T17:45:00Z",     "zzz"};
  // The current shift, another one, a number and null. Of these, the first alone matches a count
  // by shift.
  const std::vector<Json> turnos{"t1", "t0", 1, nullptr};
  int i = 0;
  for (const auto& r : REGLAS_ANTIFRAUDE)
    for (const auto& p : personas)
      for (std::size_t k = 0; k < 9; ++k) {
        // The shift cycles every four entries and the percentage alternates between 5 and 25, so
        // each rule and person gets values on both sides of the discount minimum of 20.
        Json extra{{"turnoId", turnos[k % turnos.size()]}, {"datos", {{"porcentaje", k % 2 ? 25 : 5}}}};
        // Entries 0, 3 and 6 of every nine go without the hub's mark, so the origin check takes
        // part in the counts too.
        if (k % 3) extra["origen"] = "caja";
        Entrada e{fmt::format("m{}", i++), std::string(r.tipo), p, "", extra};
        Json d = documento(e);
        d["hora"] = horas[k % horas.size()];
        base.guardar("bitacora", e.id, d);
        mezcla.push_back(e);
      }
  // One hub-written entry now for each rule and person triggers the review.
  std::vector<std::string> lote;
  for (const auto& r : REGLAS_ANTIFRAUDE)
    for (const auto& p : personas) {
      // Half a minute before AHORA, in shift t1, at 30 percent and marked by the hub: it qualifies
      // under either kind of window and above the discount minimum, so every rule and person has
      // something to judge.
      Entrada e{fmt::format("g{}", i++), std::string(r.tipo), p, "2026-03-01T17:59:30.000Z",
                caja(Json{{"turnoId", "t1"}, {"datos", {{"porcentaje", 30}}}})};
      mezcla.push_back(e);
      lote.push_back(e.id);
    }
  auto alertas = revisar(con_antifraude(reglas), mezcla, lote);
  // Exactly one alert for each pair of rule and person; a missing pair would otherwise go
  // unnoticed in the loop below.
  ASSERT_EQ(alertas.size(), REGLAS_ANTIFRAUDE.size() * personas.size());
  base.estado().bd.con([&](bd::Conexion& c) {
    for (const auto& a : alertas) {
      const Json& d = a.fila.datos["datos"];
      const auto clave = d["regla"].get<std::string>();
      // Dereferenced without an end check because the key comes from an alert that this same table
      // of rules produced.
      const auto& r = *std::ranges::find(REGLAS_ANTIFRAUDE, clave, &ReglaAntifraude::clave);
      auto efectiva = regla_efectiva(r, reglas);
      // The window is taken from the unmodified rule, which is right here because the overrides
      // change nothing but the threshold.
      EXPECT_EQ(d["n"].get<std::int64_t>(),
                cuenta_de_referencia(c, *efectiva, d["de"].get<std::string>(), inicio_ventana(AHORA, r.minutos), "t1"))
          << clave << " " << d["de"];
    }
  });
}

TEST_F(Revision, UnErrorDeLecturaDeAjustesFallaLaRevision) {
  // A failed read must not look like absent settings: with no document the review succeeds with no
  // alerts, while without the table it has to return an error.
  base.estado().bd.con([](bd::Conexion& c) { ASSERT_TRUE(c.ejecutar("drop table ajustes")); });
  // One cancellation gives the review something to judge, so that it gets as far as reading the
  // settings.
  std::vector<Json> entradas{documento(cancelaciones(1)[0])};
  auto r = base.estado().bd.con([&](bd::Conexion& c) { return revisar_antifraude(c, entradas, [] { return AHORA; }); });
  EXPECT_FALSE(r);
}

}  // namespace
}  // namespace velantro
