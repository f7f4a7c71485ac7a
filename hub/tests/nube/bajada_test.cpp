// The cloud pull over real pulls against the fake project (rows seeded by SQL, read back through
// the gateway): the queries as sent, the rules of one row, the cursors, the one "ops" event.
#include "nube/bajada.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "nube/nube_prueba.hpp"

namespace velantro {
namespace {

using namespace pruebas;

// Pulls rows from a fake cloud project into a hub's store and checks what was asked, what was
// stored and what was announced. A test seeds cloud rows or scripts a reply, calls bajar, then
// looks at the recorded requests, the local rows, the "ops" events or the saved cursors. The
// cursors carry over between calls, so a second pull on the same hub asks only for what came after
// the first. Many seeded rows share this one time, which leaves the id to decide their order.
constexpr std::string_view HORA = "2024-05-06T12:53:20.123456+00:00";
// The same instant in milliseconds since 1970, with the microseconds cut off: .123456 leaves 123.
constexpr std::int64_t MS = 1715000000123;

// (tabla, id) of every upserted row and (tabla, "-" id) of every deletion in "ops" events.
std::multiset<std::string> filas_de(const std::vector<Json>& eventos) {
  // A multiset, so a row announced twice is counted twice and a comparison with the expected rows
  // fails.
  std::multiset<std::string> s;
  for (const Json& e : eventos) {
    EXPECT_EQ(e["de"], "nube");
    for (const Json& op : e["ops"]) {
      if (op.contains("filas"))
        for (const Json& f : op["filas"]) s.insert(op["tabla"].get<std::string>() + "/" + f["id"].get<std::string>());
      if (op.contains("ids"))
        for (const Json& id : op["ids"]) s.insert(op["tabla"].get<std::string>() + "/-" + id.get<std::string>());
    }
  }
  return s;
}

TEST(Bajada, LasConsultasSonExactamenteLasEsperadas) {
  NubeFalsa nube;
  nube.sembrar("mesas", {{"m-1", R"({"nombre":"Terraza 1"})", std::string(HORA)}});
  HubNube hub(nube);
  ASSERT_TRUE(hub.bajar()) << "primera";
  ASSERT_TRUE(hub.bajar()) << "segunda";
  auto mesas = consultas(nube, "mesas");
  ASSERT_EQ(mesas.size(), 2u);
  // With no cursor yet the first pull asks for everything after the epoch. The colon and the plus
  // are percent-encoded; a bare plus in a query is commonly read as a space.
  EXPECT_EQ(mesas[0],
            "mesas?select=id,datos,actualizado&actualizado=gt.1970-01-01T00%3A00%3A00%2B00%3A00&order=actualizado.asc,"
            "id.asc&limit=500");
  // Now the cursor is the time and id of m-1: later rows, or rows of the same time with a greater
  // id. The time alone would either skip rows that tie with m-1 or read m-1 again.
  EXPECT_EQ(mesas[1],
            "mesas?select=id,datos,actualizado&or=(actualizado.gt.2024-05-06T12%3A53%3A20.123456%2B00%3A00,and("
            "actualizado.eq.2024-05-06T12%3A53%3A20.123456%2B00%3A00,id.gt.%22m-1%22))&order=actualizado.asc,id.asc&"
            "limit=500");
  // Every table once per pull, in the store's order, then the tombstones.
  auto lecturas = nube.lecturas();
  // One request for each table plus one for the tombstones, twice. A page with fewer than 500 rows
  // ends its table, so no table needs a second request here.
  ASSERT_EQ(lecturas.size(), 2 * (TABLAS_NUBE.size() + 1));
  for (std::size_t i = 0; i < TABLAS_NUBE.size(); ++i)
    EXPECT_TRUE(ruta_rest(lecturas[i]).starts_with(std::string(TABLAS_NUBE[i]) + "?")) << ruta_rest(lecturas[i]);
  EXPECT_TRUE(ruta_rest(lecturas[TABLAS_NUBE.size()]).starts_with("borrados?"));
  for (const Grabada& g : lecturas) EXPECT_EQ(g.metodo, "GET");
  EXPECT_EQ(nube.entradas().size(), 1u) << "one sign-in for both pulls";
}

TEST(Bajada, ReglasDeUnaFilaEnUnaSolaBajada) {
  struct Caso {
    const char* nombre;
    std::string tabla, id;
    // Empty when the hub has no such row. A case without a local row must have aplica true, since
    // the check after the pull otherwise dereferences this.
    std::optional<Json> local;
    std::int64_t ventaja_local_ms;  // local actualizado minus the cloud row's ms
    Json nube;
    bool aplica;
  };
  const Json cero = {{"n", 0}}, uno = {{"n", 1}};
  const Json compra = {{"total", 10}};
  const Json cancelada_x = {{"total", 10}, {"cancelada", {{"por", "x"}}}};
  const Json cancelada_y = {{"total", 10}, {"cancelada", {{"por", "y"}}}};
  // A local row 2000 ms newer still gives way; one 2500 ms newer does not. An existing row of
  // cortes, bitacora or declaraciones is kept even when it is older. An existing purchase changes
  // only when the cloud brings a cancellation that differs from the local one, not for another
  // total or a lost cancellation. A row equal to the local one is not applied, and so not
  // announced.
  const std::vector<Caso> casos = {
      {"sin contraparte local", "mesas", "m-nueva", std::nullopt, 0, uno, true},
      {"local 1500 ms más nueva", "mesas", "m-1500", cero, 1500, uno, true},
      {"local 2000 ms exactos más nueva", "mesas", "m-2000", cero, 2000, uno, true},
      {"local 2500 ms más nueva", "mesas", "m-2500", cero, 2500, uno, false},
      {"local más vieja", "mesas", "m-vieja", cero, -60000, uno, true},
      {"igual a la local", "mesas", "m-igual", uno, -60000, uno, false},
      {"corte existente", "cortes", "c-1", cero, -60000, uno, false},
      {"corte nuevo", "cortes", "c-2", std::nullopt, 0, uno, true},
      {"bitácora existente", "bitacora", "b-1", cero, -60000, uno, false},
      {"declaración existente", "declaraciones", "d-1", cero, -60000, uno, false},
      {"compra que se cancela", "compras", "k-1", compra, -60000, cancelada_x, true},
      {"compra con otro total", "compras", "k-2", compra, -60000, Json{{"total", 11}}, false},
      {"compra que pierde su cancelación", "compras", "k-3", cancelada_x, -60000, compra, false},
      {"compra con otra cancelación", "compras", "k-4", cancelada_x, -60000, cancelada_y, true},
  };
  NubeFalsa nube;
  HubNube hub(nube);
  // Documents carry their id, as the row frame makes them.
  auto con_id = [](Json d, const std::string& id) {
    d["id"] = id;
    return d;
  };
  for (const Caso& c : casos) {
    nube.sembrar(c.tabla, {{c.id, con_id(c.nube, c.id).dump(), std::string(HORA)}});
    if (c.local) hub.guardar_con_hora(c.tabla, c.id, con_id(*c.local, c.id), MS + c.ventaja_local_ms);
  }
  ASSERT_TRUE(hub.bajar());
  std::multiset<std::string> esperadas;
  for (const Caso& c : casos) {
    auto d = hub.leer(c.tabla, c.id);
    ASSERT_TRUE(d) << c.nombre;
    EXPECT_EQ(*d, con_id(c.aplica ? c.nube : *c.local, c.id)) << c.nombre;
    if (c.aplica) {
      esperadas.insert(c.tabla + "/" + c.id);
      EXPECT_EQ(hub.entero("select actualizado from " + c.tabla + " where id = '" + c.id + "'"), MS)
          << c.nombre << ": a pulled row keeps the cloud's time";
    }
  }
  auto eventos = hub.eventos_ops();
  ASSERT_EQ(eventos.size(), 1u);
  EXPECT_EQ(filas_de(eventos), esperadas);
  // Every readable row moved the cursors, applied or not.
  Config guardada = hub.config_guardada();
  EXPECT_EQ(guardada.bajada["mesas"], MS);
  // The cursor is the cloud's time text, a bar and the id. These rows tie on time, so the greatest
  // id comes last: m-vieja among the mesas.
  EXPECT_EQ(guardada.bajada_id["mesas"], std::string(HORA) + "|m-vieja");
  EXPECT_EQ(guardada.bajada_id["compras"], std::string(HORA) + "|k-4");
  EXPECT_EQ(guardada.bajada_id["cortes"], std::string(HORA) + "|c-2");
}

// The cloud holds the settings with the token and the vendor digest emptied: pulled back they
// keep the stored digest, and a stamping address changed there leaves no token to follow it.
TEST(Bajada, AjustesDeLaNubeNoHeredanElTokenAOtraDireccion) {
  NubeFalsa nube;
  HubNube hub(nube);
  hub.guardar_con_hora("ajustes", "unico",
                       Json{{"claveSuperAdmin", "digesto"},
                            {"facturacion", {{"servicio", {{"url", "https://timbrado.mx"}, {"token", "tk"}}}}}},
                       MS - 60000);
  nube.sembrar("ajustes", {{"unico",
                            Json{{"claveSuperAdmin", ""},
                                 {"negocio", {{"nombreComercial", "Fonda"}}},
                                 {"facturacion", {{"servicio", {{"url", "https://otro.example"}, {"token", ""}}}}}}
                                .dump(),
                            std::string(HORA)}});
  ASSERT_TRUE(hub.bajar());
  auto d = hub.leer("ajustes", "unico");
  ASSERT_TRUE(d);
  // Shows that the cloud row was applied, so the digest below was kept by the merge and not
  // because the row was skipped.
  EXPECT_EQ((*d)["negocio"]["nombreComercial"], "Fonda");
  EXPECT_EQ((*d)["claveSuperAdmin"], "digesto");
  EXPECT_EQ((*d)["facturacion"]["servicio"], (Json{{"token", ""}, {"url", "https://otro.example"}}));
}

TEST(Bajada, SinCambiosNoHayOpsPeroSeGuardaLaConfiguracion) {
  NubeFalsa nube;
  nube.sembrar("mesas", {{"m-1", "{}", std::string(HORA)}});
  HubNube hub(nube);
  ASSERT_TRUE(hub.bajar());
  EXPECT_EQ(hub.eventos_ops().size(), 1u);
  const auto caja = hub.estado().carpeta_datos / "caja.json";
  // With the file gone, finding it after the next pull proves that a pull without changes still
  // writes it.
  std::filesystem::remove(caja);
  ASSERT_TRUE(hub.bajar());
  EXPECT_EQ(hub.eventos_ops().size(), 1u) << "nothing new: no event";
  EXPECT_TRUE(std::filesystem::exists(caja));
  EXPECT_EQ(hub.config_guardada().bajada_id["mesas"], std::string(HORA) + "|m-1");
}

TEST(Bajada, FraccionesDeCeroASeisDigitosYEmpatesDeMicrosegundos) {
  NubeFalsa nube;
  // A short fraction is read by place and not as a whole number: .1 is 100 ms, which is MS - 23,
  // and .12 is 120 ms, MS - 3. From the fourth digit on the rest is cut, so the last five rows
  // have the same milliseconds.
  const std::vector<std::pair<std::string, std::int64_t>> horas = {
      {"2024-05-06T12:53:20+00:00", MS - 123},  {"2024-05-06T12:53:20.1+00:00", MS - 23},
      {"2024-05-06T12:53:20.12+00:00", MS - 3}, {"2024-05-06T12:53:20.123+00:00", MS},
      {"2024-05-06T12:53:20.1234+00:00", MS},   {"2024-05-06T12:53:20.12345+00:00", MS},
      {"2024-05-06T12:53:20.123456+00:00", MS}, {"2024-05-06T12:53:20.123457+00:00", MS},
  };
  std::vector<std::tuple<std::string, std::string, std::string>> filas;
  for (std::size_t i = 0; i < horas.size(); ++i)
    filas.emplace_back("f-" + std::to_string(i), Json{{"i", i}, {"id", "f-" + std::to_string(i)}}.dump(),
                       horas[i].first);
  nube.sembrar("mesas", filas);
  HubNube hub(nube);
  ASSERT_TRUE(hub.bajar());
  for (std::size_t i = 0; i < horas.size(); ++i) {
    EXPECT_EQ(hub.leer("mesas", "f-" + std::to_string(i)), (Json{{"i", i}, {"id", "f-" + std::to_string(i)}}))
        << horas[i].first;
    EXPECT_EQ(hub.entero("select actualizado from mesas where id = 'f-" + std::to_string(i) + "'"), horas[i].second)
        << horas[i].first;
  }
  // The cursor holds the cloud's text as it came, so a row one microsecond later is not lost
  // and none is read twice.
  EXPECT_EQ(hub.config().bajada_id["mesas"], "2024-05-06T12:53:20.123457+00:00|f-7");
  // This row falls in the same millisecond as f-7, so a cursor kept in milliseconds could not tell
  // them apart.
  nube.sembrar("mesas", {{"f-8", R"({"i":8})", "2024-05-06T12:53:20.123458+00:00"}});
  ASSERT_TRUE(hub.bajar());
  auto eventos = hub.eventos_ops();
  ASSERT_EQ(eventos.size(), 2u);
  EXPECT_EQ(filas_de({eventos[1]}), (std::multiset<std::string>{"mesas/f-8"}));
  ASSERT_TRUE(hub.bajar());
  EXPECT_EQ(hub.eventos_ops().size(), 2u);
}

TEST(Bajada, FilasDeUnaSolaSentenciaPasanDe500) {
  NubeFalsa nube;
  // One statement: the trigger gives all 1,234 rows the same time.
  nube.sql(
      "insert into mesas (id, datos) select 'm-' || lpad(g::text, 5, '0'), jsonb_build_object('g', g) "
      "from generate_series(1, 1234) g");
  HubNube hub(nube);
  // All times tie, so between pages only the id moves the cursor. The ids are padded with zeros to
  // make text order and number order agree.
  ASSERT_TRUE(hub.bajar());
  EXPECT_EQ(hub.entero("select count(*) from mesas"), 1234);
  EXPECT_EQ(consultas(nube, "mesas").size(), 3u) << "500, 500 and 234";
  auto filas = filas_de(hub.eventos_ops());
  EXPECT_EQ(filas.size(), 1234u);
  EXPECT_EQ(std::set<std::string>(filas.begin(), filas.end()).size(), 1234u) << "none twice";
  ASSERT_TRUE(hub.bajar());
  EXPECT_EQ(hub.eventos_ops().size(), 1u);
}

TEST(Bajada, UnaPaginaDe500LegiblesPideOtraYUnaIlegibleTerminaLaTabla) {
  NubeFalsa nube;
  nube.sql("insert into mesas (id, datos) select 'm-' || lpad(g::text, 3, '0'), '{}' from generate_series(1, 500) g");
  Json pagina = Json::array();
  for (int i = 0; i < 500; ++i)
    pagina.push_back(Json{{"id", "c-" + std::to_string(1000 + i)},
                          {"datos", Json::object()},
                          {"actualizado", i == 7 ? "x" : std::string(HORA)}});
  // The scripted page answers one request to cuentas, while mesas is answered from the seeded
  // rows. The two tables show that the count of readable rows decides whether another page is
  // asked for, not the count of rows received.
  nube.espacio().guion(Json{{"servicio", "nube"},
                            {"ruta", "^/rest/v1/cuentas$"},
                            {"veces", 1},
                            {"respuesta", {{"estado", 200}, {"cuerpo", pagina.dump()}}}});
  HubNube hub(nube);
  ASSERT_TRUE(hub.bajar());
  EXPECT_EQ(consultas(nube, "mesas").size(), 2u) << "the second page came back empty";
  EXPECT_EQ(consultas(nube, "cuentas").size(), 1u) << "499 readable rows end the table";
  EXPECT_EQ(hub.entero("select count(*) from cuentas"), 499);
}

TEST(Bajada, TablasQueFaltanEnLaNube) {
  {
    // Built with true, the fake lacks the newer tables. clientes is still asked for, once, and its
    // 404 does not fail the pull.
    NubeFalsa vieja(true);
    vieja.sembrar("mesas", {{"m-1", "{}", std::string(HORA)}});
    HubNube hub(vieja);
    ASSERT_TRUE(hub.bajar()) << "a 404 for the newer tables is quiet";
    EXPECT_TRUE(hub.leer("mesas", "m-1"));
    EXPECT_EQ(consultas(vieja, "clientes").size(), 1u);
  }
  NubeFalsa nube;
  // For mesas a 404 is an error: the pull stops there, before the event is sent and the cursors
  // are saved, and cuentas, which comes later, is not read.
  nube.espacio().guion(
      Json{{"servicio", "nube"}, {"ruta", "^/rest/v1/mesas$"}, {"respuesta", {{"estado", 404}, {"cuerpo", "{}"}}}});
  nube.sembrar("estaciones", {{"e-1", "{}", std::string(HORA)}});
  HubNube hub(nube);
  auto r = hub.bajar();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensaje, "bajar mesas: 404 Not Found");
  EXPECT_TRUE(hub.leer("estaciones", "e-1")) << "rows applied before the error stay";
  EXPECT_TRUE(hub.eventos_ops().empty());
  EXPECT_TRUE(hub.config().bajada_id.empty()) << "cursors not saved";
  EXPECT_TRUE(consultas(nube, "cuentas").empty());
}

TEST(Bajada, RespuestasQueTerminanLaBajada) {
  struct Caso {
    const char* nombre;
    Json respuesta;
    std::string error;
  };
  // An object is valid JSON, but the pull needs an array of rows, so it gives the same error as
  // the HTML reply.
  const Caso casos[] = {
      {"500", Json{{"estado", 500}, {"cuerpo", "{}"}}, "bajar ajustes: 500 Internal Server Error"},
      {"no es JSON", Json{{"estado", 200}, {"cuerpo", "<html>"}}, std::string(saliente::NO_JSON)},
      {"un objeto", Json{{"estado", 200}, {"cuerpo", "{}"}}, std::string(saliente::NO_JSON)},
  };
  for (const Caso& c : casos) {
    NubeFalsa nube;
    // The script names no route, so the first table read, ajustes, already gets this reply.
    nube.espacio().guion(Json{{"servicio", "nube"}, {"respuesta", c.respuesta}});
    HubNube hub(nube);
    auto r = hub.bajar();
    ASSERT_FALSE(r) << c.nombre;
    EXPECT_EQ(r.error().mensaje, c.error) << c.nombre;
    // One read only: the failed request is not repeated and no other table is tried.
    EXPECT_EQ(nube.lecturas().size(), 1u) << c.nombre;
  }
}

}  // namespace
}  // namespace velantro
