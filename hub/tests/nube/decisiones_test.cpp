// The pull's sound forms over real pulls: the cloud's time kept for a pulled row, ids that a
// query could misread, a store that fails mid-pull, tombstones past one page, the page and
// pull limits, TLS, the body cap and the 20 s limit of a call.
#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "comun/tiempo.hpp"
#include "nube/bajada.hpp"
#include "nube/nube_prueba.hpp"

namespace velantro {
namespace {

using namespace pruebas;

// The cursor check in IdsQueUnaConsultaPodriaMalLeer compares this text exactly, so it must keep
// the form in which the pull stores a time: six fraction digits and a +00:00 offset.
constexpr std::string_view HORA_DECISIONES = "2024-05-06T12:53:20.123456+00:00";

// Repeated ids are kept in broadcast order, so a caller can tell a row deleted twice from one
// deleted once. Ops that carry `filas` instead of `ids` add nothing.
std::vector<std::string> borrados_de(const std::vector<Json>& eventos) {
  std::vector<std::string> v;
  for (const Json& e : eventos)
    for (const Json& op : e["ops"])
      if (op.contains("ids"))
        for (const Json& id : op["ids"]) v.push_back(id.get<std::string>());
  return v;
}

// Splits milliseconds into whole seconds and a fraction in nanoseconds: 1234 gives 1 and
// 234,000,000.
std::string hora_de(std::int64_t ms) {
  return fecha_rfc3339_offset(ms / 1000, static_cast<std::uint32_t>(ms % 1000) * 1'000'000u);
}

// The hub's clock runs 60 s ahead while the second change comes 1 s after the first. Stamped with
// the hub's clock, the pulled row would look 59 s newer than that change, which could then be
// dropped as old; the row has to keep the cloud's time.
TEST(BajadaDecisiones, ConElRelojDelHubAdelantadoElSiguienteCambioDeLaNubeSeAplica) {
  NubeFalsa nube;
  HubNube hub(nube);
  const std::int64_t ahora = ahora_ms();
  hub.estado().reloj = [ahora] { return ahora + 60000; };
  nube.sembrar("mesas", {{"m-1", R"({"v":1})", hora_de(ahora)}});
  ASSERT_TRUE(hub.bajar());
  EXPECT_EQ(hub.leer("mesas", "m-1"), (Json{{"id", "m-1"}, {"v", 1}}));
  nube.sembrar("mesas", {{"m-1", R"({"v":2})", hora_de(ahora + 1000)}});
  ASSERT_TRUE(hub.bajar());
  EXPECT_EQ(hub.leer("mesas", "m-1"), (Json{{"id", "m-1"}, {"v", 2}}));
}

TEST(BajadaDecisiones, IdsQueUnaConsultaPodriaMalLeer) {
  // These ids carry characters that mean something in a URL, in a quoted filter value, or in the
  // cursor, whose time and id are joined by "|".
  const std::vector<std::string> ids = {"a\\", "b\"", "c%41", "d+e", "f&limit=1", "g#h", "i|j", "k,l)", "m n", "z\\"};
  NubeFalsa nube;
  std::vector<std::tuple<std::string, std::string, std::string>> filas;
  // The document repeats its own id, so a row stored under a misread id would not match. One
  // shared time leaves the id alone to order the rows.
  for (const auto& id : ids) filas.emplace_back(id, Json{{"id", id}}.dump(), std::string(HORA_DECISIONES));
  nube.sembrar("mesas", filas);
  nube.sembrar("clientes", {{"cl-1", "{}", std::string(HORA_DECISIONES)}});
  HubNube hub(nube);
  ASSERT_TRUE(hub.bajar());
  for (const auto& id : ids) EXPECT_EQ(hub.leer("mesas", id), (Json{{"id", id}})) << id;
  EXPECT_TRUE(hub.leer("clientes", "cl-1")) << "a later table is still pulled";
  // With equal times the cursor rests on the greatest id, here the one ending in a backslash.
  EXPECT_EQ(hub.config().bajada_id["mesas"], std::string(HORA_DECISIONES) + "|z\\");
  // The next page continues after the last id, ending in a backslash, at the same time.
  nube.sembrar("mesas", {{"zz", "{}", std::string(HORA_DECISIONES)}});
  ASSERT_TRUE(hub.bajar());
  EXPECT_TRUE(hub.leer("mesas", "zz"));
  auto mesas = consultas(nube, "mesas");
  ASSERT_EQ(mesas.size(), 2u);
  EXPECT_NE(mesas[1].find(",id.gt.%22z%5C%5C%22))"), std::string::npos) << mesas[1];
  auto eventos = hub.eventos_ops();
  ASSERT_EQ(eventos.size(), 2u);
  // The comparison is strictly greater, so the ten rows already pulled at this same time are not
  // broadcast again.
  EXPECT_EQ(eventos[1]["ops"].size(), 1u);
  EXPECT_EQ(eventos[1]["ops"][0]["filas"][0]["id"], "zz");
}

// The 40 rows hold about 160 KB, far more than the free space of a store that is not allowed to
// grow.
TEST(BajadaDecisiones, UnAlmacenLlenoTerminaLaBajadaSinMoverLosCursores) {
  NubeFalsa nube;
  nube.sql(
      "insert into mesas (id, datos) select 'm-' || g, jsonb_build_object('relleno', repeat('x', 4000)) "
      "from generate_series(1, 40) g");
  HubNube hub(nube);
  // A cursor saved beforehand for another table gives the failed pull something to lose; with
  // none, an unchanged config would prove little.
  hub.estado().config.con([&](Config& c) {
    c.bajada_id["cuentas"] = std::string(HORA_DECISIONES) + "|cu-1";
    ASSERT_TRUE(guardar_config(c, hub.estado().carpeta_datos));
  });
  const Config antes = hub.config_guardada();
  // Capping the file at its present page count makes SQLite report a full database as soon as a
  // write needs a new page.
  hub.estado().bd.con([](bd::Conexion& c) {
    auto s = c.preparar("pragma page_count");
    ASSERT_TRUE(s && s->paso().value_or(false));
    ASSERT_TRUE(c.ejecutar("pragma max_page_count = " + std::to_string(s->columna_entero(0))));
  });
  auto r = hub.bajar();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensaje, "bajar mesas: database or disk is full");
  EXPECT_EQ(r.error().clase, ClaseError::almacen);
  // The cursors are checked both on disk and in memory. Had either moved past rows that were not
  // stored, a later pull would skip them.
  EXPECT_EQ(hub.config_guardada(), antes);
  EXPECT_EQ(hub.config().bajada_id, antes.bajada_id);
  EXPECT_TRUE(hub.eventos_ops().empty());

  // With the cap lifted, the same pull starts from the unmoved cursors and brings the 40 rows.
  hub.estado().bd.con([](bd::Conexion& c) { ASSERT_TRUE(c.ejecutar("pragma max_page_count = 1073741823")); });
  ASSERT_TRUE(hub.bajar());
  EXPECT_EQ(hub.entero("select count(*) from mesas"), 40);
}

// The ids are zero-padded so that text order matches number order, which lets the test name the
// last id of a page: b-0500 after the first 500 tombstones, b-0700 at the end.
TEST(BajadaDecisiones, LapidasDeUnSoloDeleteDeMasDe500) {
  NubeFalsa nube;
  nube.sql("insert into mesas (id, datos) select 'b-' || lpad(g::text, 4, '0'), '{}' from generate_series(1, 700) g");
  HubNube hub(nube);
  ASSERT_TRUE(hub.bajar());
  ASSERT_EQ(hub.entero("select count(*) from mesas"), 700);
  nube.sql("delete from mesas");  // 700 tombstones with one time
  // Confirms the premise: with one time for the 700 tombstones, a cursor made of the time alone
  // would skip the 200 left after the first page.
  const auto hora = nube.sql("select distinct to_json(hora) #>> '{}' as h from borrados");
  ASSERT_EQ(hora.size(), 1u);
  ASSERT_TRUE(hub.bajar());
  EXPECT_EQ(hub.entero("select count(*) from mesas"), 200);
  ASSERT_TRUE(hub.bajar());
  EXPECT_EQ(hub.entero("select count(*) from mesas"), 0);
  ASSERT_TRUE(hub.bajar());
  auto ids = borrados_de(hub.eventos_ops());
  EXPECT_EQ(ids.size(), 700u);
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 700u) << "none twice";
  auto borrados = consultas(nube, "borrados");
  // Four pulls made four reads, so a pull takes one page of tombstones: 700 rows, then 200, then
  // 0, and a last read that finds nothing.
  ASSERT_EQ(borrados.size(), 4u);
  EXPECT_NE(borrados[1].find("&hora=gt."), std::string::npos) << "no cursor yet";
  EXPECT_NE(borrados[2].find("&or=(hora.gt."), std::string::npos) << borrados[2];
  EXPECT_NE(borrados[2].find("fila.gt.%22b-0500%22"), std::string::npos) << borrados[2];
  const Config c = hub.config_guardada();
  // The time is kept twice: as milliseconds here, and as text in `bajada_id`, followed by the
  // table and row that break ties.
  EXPECT_EQ(c.ultimo_borrado_bajado, ms_de_fecha(hora[0]["h"].get<std::string>()));
  EXPECT_TRUE(c.bajada_id.at("borrados").ends_with("|mesas|b-0700")) << c.bajada_id.at("borrados");
}

// The local `cortes` row outlives its deletion in the cloud, and no deleted id is broadcast, yet
// the cursor still advances past the tombstones.
TEST(BajadaDecisiones, UnaLapidaDeUnaTablaQueNoSeBorraSoloMueveElCursor) {
  NubeFalsa nube;
  nube.sembrar("cortes", {{"c-1", R"({"total":5})", std::string(HORA_DECISIONES)}});
  HubNube hub(nube);
  ASSERT_TRUE(hub.bajar());
  nube.sql("delete from cortes");
  nube.sql("insert into borrados (tabla, fila) values ('no-existe', 'x')");
  ASSERT_TRUE(hub.bajar()) << "a tombstone of an unknown table is dropped";
  EXPECT_TRUE(hub.leer("cortes", "c-1"));
  EXPECT_GT(hub.config().ultimo_borrado_bajado, 0);
  EXPECT_TRUE(borrados_de(hub.eventos_ops()).empty());
}

// Forty pages of 500 rows make 20,000, so row 20,001 waits for the next pull, which needs just one
// more read.
TEST(BajadaDecisiones, CuarentaPaginasPorTablaEnCadaBajada) {
  NubeFalsa nube;
  nube.sql("insert into mesas (id, datos) select 'm-' || lpad(g::text, 5, '0'), '{}' from generate_series(1, 20001) g");
  HubNube hub(nube);
  ASSERT_TRUE(hub.bajar());
  EXPECT_EQ(consultas(nube, "mesas").size(), 40u);
  EXPECT_EQ(hub.entero("select count(*) from mesas"), 20000);
  ASSERT_TRUE(hub.bajar());
  EXPECT_EQ(hub.entero("select count(*) from mesas"), 20001);
  EXPECT_EQ(consultas(nube, "mesas").size(), 41u);
}

TEST(BajadaDecisiones, UnaBajadaPorHttps) {
  NubeFalsa nube;
  nube.sembrar("mesas", {{"m-1", R"({"tls":true})", std::string(HORA_DECISIONES)}});
  HubNube hub(nube, true);
  // Guards the premise: over plain HTTP the rest of the test would pass without exercising TLS.
  ASSERT_TRUE(hub.sesion().url.starts_with("https://"));
  ASSERT_TRUE(hub.bajar());
  EXPECT_EQ(hub.leer("mesas", "m-1"), (Json{{"id", "m-1"}, {"tls", true}}));
}

TEST(BajadaDecisiones, ElCuerpoDeUnaPaginaTieneTope) {
  NubeFalsa nube;
  HubNube hub(nube);
  EXPECT_EQ(hub.sesion().opciones.tope_cuerpo, std::size_t{64} * 1024 * 1024);
  nube.sql(
      "insert into mesas (id, datos) select 'm-' || g, jsonb_build_object('relleno', repeat('x', 400)) "
      "from generate_series(1, 10) g");
  // Ten rows of 400 filler characters exceed 4,000 bytes, so the page passes this lowered cap
  // whatever else it carries.
  hub.sesion().opciones.tope_cuerpo = 2000;
  auto r = hub.bajar();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensaje, saliente::texto_tope(2000));
}

TEST(BajadaDecisiones, UnaLlamadaSinRespuestaTerminaALos20Segundos) {
#ifdef VELANTRO_SANITIZE
  // GTEST_SKIP returns from the test, so nothing below it runs in a sanitizer build.
  GTEST_SKIP() << "a 20 s wait in real time runs once, in the plain build";
#endif
  NubeFalsa nube;
  ConfigNube c = nube.config();
  c.url = nube.espacio().oyente("acepta-y-calla");
  // Default services are used here because those of HubNube set a 10 s limit, which would hide the
  // default being checked.
  SesionNube s = nueva_sesion_nube(c, ServiciosHub{});
  EXPECT_EQ(s.opciones.limite, std::chrono::milliseconds(20000));
  s.token = "t";
  const auto t0 = std::chrono::steady_clock::now();
  auto r = llamar_nube(s, "GET", "mesas?select=id");
  const auto pasaron = std::chrono::steady_clock::now() - t0;
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensaje, saliente::texto_tiempo(std::chrono::milliseconds(20000)));
  // The lower bound shows that the call really waited for its limit instead of failing early; the
  // upper one leaves 5 s for a slow machine.
  EXPECT_GE(pasaron, std::chrono::milliseconds(19500));
  EXPECT_LT(pasaron, std::chrono::milliseconds(25000));
}

}  // namespace
}  // namespace velantro
