// The shift close as the cloud receives it (the close entry first, then the tables it frees),
// the retry of set-aside changes, and two registers on one project converging.
#include <gtest/gtest.h>

#include <algorithm>

#include "api/cierre.hpp"
#include "api/nube.hpp"
#include "comun/tiempo.hpp"
#include "nube/nube_prueba.hpp"
#include "reglas/aplicar.hpp"
#include "reglas/credenciales.hpp"

namespace velantro {
namespace {

using namespace pruebas;

// Builds the text of a queued upsert with one row and no data. Another test pastes this text
// between single quotes in an SQL statement, so an id holding a single quote would break that
// insert.
std::string upsert_vacio(const std::string& tabla, const std::string& id) {
  return op_nube_a_json(
      Operacion{tabla, std::string(TIPO_UPSERT), std::vector<Fila>{Fila{id, Json::object(), {}}}, {}});
}

// Register and cloud start with the same shift and the same four tables, one per state the close
// must tell apart: abiertaPor null, no fields at all, taken by Ana, and guardada false. The order
// p1 is seeded in the cloud alone, so its disappearance can only come from what the cloud does at
// the close.
class CierreNube : public ::testing::Test {
 public:
  CierreNube() : hub(nube) {
    hub.guardar("turnos", "t1", {{"id", "t1"}});
    hub.guardar("mesas", "libre", {{"abiertaPor", nullptr}});
    hub.guardar("mesas", "sin", Json::object());
    hub.guardar("mesas", "tomada", {{"abiertaPor", "Ana"}});
    hub.guardar("mesas", "suelta", {{"guardada", false}});
    nube.sembrar("mesas", {{"libre", R"({"abiertaPor":null})", VIEJA},
                           {"sin", "{}", VIEJA},
                           {"tomada", R"({"abiertaPor":"Ana"})", VIEJA},
                           {"suelta", R"({"guardada":false})", VIEJA}});
    nube.sembrar("turnos", {{"t1", R"({"id":"t1"})", VIEJA}});
    nube.sembrar("pedidos", {{"p1", "{}", VIEJA}});
  }
  // A cut of shift t1 with nothing sold, dated one minute (60000 ms) before the hub's own clock.
  // The default id lets a test send the same close twice and meet the duplicate key.
  Json corte(const std::string& id = "c1") {
    return Json{{"id", id},
                {"turnoId", "t1"},
                {"fecha", fecha_rfc3339_ms(hub.estado().ahora() - 60000)},
                {"cuentasPagadas", 0},
                {"ventaTotal", 0},
                {"cobradoPorMetodo", Json::array()}};
  }
  // Gives the cloud's stored time as text, or an empty string once the row is gone. An empty
  // result therefore proves a deletion, and a non-empty one proves that the row is still there.
  std::string hora_nube(const std::string& id) {
    auto f = nube.sql("select actualizado::text as a from mesas where id = $1", Json::array({id}));
    return f.empty() ? "" : f[0]["a"].get<std::string>();
  }

  static constexpr const char* VIEJA = "2024-01-01T00:00:00+00:00";
  NubeFalsa nube;
  HubNube hub;
};

TEST_F(CierreNube, ElCorteSeGuardaUnaVezYVaciaElTurnoEnLaNube) {
  // Read before the close, because afterwards there would be nothing to compare the untouched
  // tables with.
  const std::string libre = hora_nube("libre"), sin = hora_nube("sin");
  const Respuesta r = cerrar_y_avisar(hub.hub(), Cierre{corte(), "caja"});
  ASSERT_EQ(r.estado, 200u) << r.cuerpo;
  EXPECT_EQ(hub.ciclo(), FinCiclo::en_linea);
  // The order matters: the cut is stored before any table is freed. No write names turnos or
  // pedidos, so it is the rpc that empties them. Of the four tables, the taken one is posted and
  // suelta is deleted, while libre and sin cause no write.
  EXPECT_EQ(escrituras(nube),
            (std::vector<std::string>{"POST rpc/cerrar_turno", "POST mesas", "DELETE mesas?id=in.(%22suelta%22)"}));
  auto cortes = nube.sql("select id, datos ->> 'hash' as hash from cortes");
  ASSERT_EQ(cortes.size(), 1u);
  EXPECT_EQ(cortes[0]["id"], "c1");
  // If the register had no such cut, value_or yields an empty object and the hash becomes an empty
  // string, so the test reports a mismatch instead of reading an empty optional.
  EXPECT_EQ(cortes[0]["hash"], hub.leer("cortes", "c1").value_or(Json::object()).value("hash", ""));
  EXPECT_EQ(nube.sql("select (select count(*) from turnos) as t, (select count(*) from pedidos) as p")[0],
            (Json{{"p", "0"}, {"t", "0"}}));
  // The table stays and only loses its holder. The comparison is on the database's own text form,
  // which puts a space after the colon.
  EXPECT_EQ(nube.sql("select datos::text as d from mesas where id = 'tomada'")[0]["d"], R"({"abiertaPor": null})");
  // Nobody held these: the close leaves their time, and no register pulls them again.
  EXPECT_EQ(hora_nube("libre"), libre);
  EXPECT_EQ(hora_nube("sin"), sin);
  EXPECT_NE(hora_nube("tomada"), "");
  EXPECT_EQ(hora_nube("suelta"), "");
  // Neither count can be negative, so a sum of zero shows that nothing is left waiting and nothing
  // was set aside.
  EXPECT_EQ(hub.entero("select count(*) from cola_nube") + hub.entero("select count(*) from cola_rechazada"), 0);

  // The same close once more: the cloud answers the duplicate key, which counts as done.
  hub.encolar(texto_canonico(Json{{"corte", corte()}, {"tabla", "__cerrar_turno"}, {"tipo", "rpc"}}));
  EXPECT_EQ(hub.ciclo(), FinCiclo::en_linea);
  // Walks back from the newest recorded request to the last POST, so reads made after the send do
  // not hide it. With no POST at all it returns an empty record, whose status then fails the check
  // for 409.
  const Grabada ultima = [&] {
    for (auto g = nube.lecturas(); !g.empty(); g.pop_back())
      if (g.back().metodo == "POST") return g.back();
    return Grabada{};
  }();
  EXPECT_EQ(ultima.estado, std::optional<unsigned>(409u));
  EXPECT_EQ(hub.entero("select count(*) from cola_nube") + hub.entero("select count(*) from cola_rechazada"), 0);
  EXPECT_EQ(nube.sql("select count(*) as n from cortes")[0]["n"], "1");
}

// Neither 400 nor 409 decides alone: the message tells a repeated close, which counts as done,
// from a real refusal. A 409 saying "otra cosa" is set aside although the duplicate key arrives
// with the same status.
TEST_F(CierreNube, LasRespuestasDelCierreRepetidoYLasOtras) {
  struct Caso {
    unsigned estado;
    std::string cuerpo;
    bool apartado;
  };
  const std::vector<Caso> casos = {
      {400, R"({"message":"Ese corte ya existe"})", false},
      {409, R"({"message":"duplicate key value violates unique constraint \"cortes_pkey\""})", false},
      {409, R"({"message":"otra cosa"})", true},
      {400, R"({"message":"Duplicate"})", true},  // case-sensitive
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.cuerpo);
    // The script answers a single call, so each case uses up its own answer and the cloud's real
    // function does not run.
    nube.espacio().guion(Json{{"servicio", "nube"},
                              {"ruta", "rpc/cerrar_turno"},
                              {"veces", 1},
                              {"respuesta", {{"estado", c.estado}, {"cuerpo", c.cuerpo}}}});
    // The third and fourth cases each leave a row here. Without this delete the fourth would count
    // two rows instead of one.
    hub.sql_local("delete from cola_rechazada");
    hub.encolar(texto_canonico(Json{{"corte", corte()}, {"tabla", "__cerrar_turno"}, {"tipo", "rpc"}}));
    EXPECT_EQ(hub.ciclo(), FinCiclo::en_linea);
    // The change leaves the queue in either outcome, and the cycle still ends online: a refused
    // close does not hold up what follows it.
    EXPECT_EQ(hub.entero("select count(*) from cola_nube"), 0);
    const auto apartadas = hub.filas("select error from cola_rechazada");
    ASSERT_EQ(apartadas.size(), c.apartado ? 1u : 0u);
    if (c.apartado) {
      EXPECT_EQ(apartadas[0][0], std::to_string(c.estado) + ": cierre de turno: " + c.cuerpo);
    }
  }
  EXPECT_EQ(nube.sql("select count(*) as n from cortes")[0]["n"], "0") << "every answer was scripted";
}

Json cuerpo_de(const Respuesta& r) { return Json::parse(r.cuerpo); }

TEST(Reintento, LasApartadasVuelvenEnOrdenDetrasDeLasQueEsperan) {
  NubeFalsa nube;
  HubNube hub(nube);
  // Numbers already used and gone: the ones put back come after every one of them.
  for (int i = 0; i < 20; ++i) hub.encolar(upsert_vacio("mesas", "vieja"));
  hub.sql_local("delete from cola_nube");
  const std::int64_t esperando = hub.encolar(upsert_vacio("mesas", "w"));
  // Inserted out of order on purpose, so that coming back as 4, 9, 12 shows a sort by number and
  // not the order of insertion. Each hora is 1000 plus the number, which makes it traceable
  // afterwards.
  for (int n : {12, 4, 9})
    hub.sql_local("insert into cola_rechazada (n, op, hora, error) values (" + std::to_string(n) + ", '" +
                  upsert_vacio("mesas", "r" + std::to_string(n)) + "', " + std::to_string(1000 + n) + ", 'x')");
  Peticion p;
  const Respuesta r = api_nube_reintentar(hub.hub(), p);
  EXPECT_EQ(r.estado, 200u);
  EXPECT_EQ(r.cuerpo, R"({"ok":true,"reformadas":3})");
  // Each change gets a new number but keeps its hora: the one set aside as 4 returns as esperando
  // + 1, still with 1004. Under its old number it would have gone ahead of w.
  EXPECT_EQ(hub.filas("select n, json_extract(op, '$.filas[0].id'), hora from cola_nube order by n"),
            (std::vector<std::vector<std::string>>{{std::to_string(esperando), "w", "1"},
                                                   {std::to_string(esperando + 1), "r4", "1004"},
                                                   {std::to_string(esperando + 2), "r9", "1009"},
                                                   {std::to_string(esperando + 3), "r12", "1012"}}));
  // Twenty numbers were spent and their rows deleted, so a queue that started again from the
  // lowest free number would fail here.
  EXPECT_GT(esperando, 20);
  EXPECT_EQ(hub.entero("select count(*) from cola_rechazada"), 0);
  ASSERT_EQ(hub.eventos("estado").size(), 1u);
  // One change was waiting and three came back.
  EXPECT_EQ(hub.eventos("estado")[0]["pendientes"], 4);

  // Sent after the one waiting; one refused again goes back aside under its new number.
  nube.espacio().guion(
      Json{{"servicio", "nube"}, {"metodo", "POST"}, {"llamada", 3}, {"respuesta", {{"estado", 422}}}});
  EXPECT_EQ(hub.ciclo(), FinCiclo::en_linea);
  // The third POST carries r9, because w and r4 go first. Its 422 does not stop r12, so all four
  // are sent.
  EXPECT_EQ(escrituras(nube).size(), 4u);
  // The refused change has the number it was given on return, esperando + 2, and its hora is now
  // the time of this refusal, not the earlier 1009.
  EXPECT_EQ(
      hub.filas("select n, hora from cola_rechazada"),
      (std::vector<std::vector<std::string>>{{std::to_string(esperando + 2), std::to_string(hub.estado().ahora())}}));
  auto ids = nube.sql("select id from mesas order by id");
  EXPECT_EQ(ids.size(), 3u);
}

TEST(Reintento, SinApartadasOConUnaFallaNoSeMueveNada) {
  NubeFalsa nube;
  HubNube hub(nube);
  Peticion p;
  EXPECT_EQ(cuerpo_de(api_nube_reintentar(hub.hub(), p)), (Json{{"ok", true}, {"reformadas", 0}}));
  EXPECT_EQ(hub.eventos("estado").size(), 1u) << "sent also when nothing moved";

  hub.encolar(upsert_vacio("mesas", "w"));
  hub.sql_local("insert into cola_rechazada (n, op, hora, error) values (7, 'x', 5, 'e')");
  // A failure after the insert: the transaction takes the insert back.
  hub.sql_local("create trigger sin_vaciar before delete on cola_rechazada begin select raise(abort, 'no'); end");
  // The failure does not show in the reply, which is still ok with a count of zero, the same as
  // when there is nothing to move.
  EXPECT_EQ(cuerpo_de(api_nube_reintentar(hub.hub(), p)), (Json{{"ok", true}, {"reformadas", 0}}));
  // Only w remains: had the insert survived the failed delete, the change would sit in both tables
  // and be sent while still listed as refused.
  EXPECT_EQ(hub.filas("select op from cola_nube"),
            (std::vector<std::vector<std::string>>{{upsert_vacio("mesas", "w")}}));
  EXPECT_EQ(hub.filas("select n, op, hora, error from cola_rechazada"),
            (std::vector<std::vector<std::string>>{{"7", "x", "5", "e"}}));
  EXPECT_EQ(hub.eventos("estado").size(), 2u);
}

// A change made on one register, through the write path that queues it.
void cambiar(HubNube& hub, const Operacion& op) {
  auto r = hub.estado().bd.con([&](bd::Conexion& c) {
    return aplicar_ops(c, {op}, true, credenciales_sistema(), EntornoLote{.reloj = hub.estado().reloj});
  });
  // A fatal assertion returns from this helper only. The calling test is marked as failed but
  // keeps running.
  ASSERT_TRUE(r.has_value()) << r.error().mensaje;
}

// Both registers share one cloud and keep separate local data, so a row can reach the other
// register only through a cycle on each side.
TEST(DosCajas, ConvergenSinRebotes) {
  NubeFalsa nube;
  HubNube a(nube), b(nube);
  cambiar(a, Operacion{"insumos", std::string(TIPO_UPSERT), std::vector<Fila>{Fila{"ia", {{"de", "a"}}, {}}}, {}});
  cambiar(a, Operacion{"insumos", std::string(TIPO_UPSERT), std::vector<Fila>{Fila{"ix", {{"de", "a"}}, {}}}, {}});
  cambiar(b, Operacion{"insumos", std::string(TIPO_UPSERT), std::vector<Fila>{Fila{"ib", {{"de", "b"}}, {}}}, {}});
  EXPECT_EQ(a.ciclo(), FinCiclo::en_linea);
  EXPECT_EQ(b.ciclo(), FinCiclo::en_linea);
  // The first cycle of a ran before b had sent ib, so a needs a second one to receive it.
  EXPECT_EQ(a.ciclo(), FinCiclo::en_linea);
  for (HubNube* h : {&a, &b})
    for (const char* id : {"ia", "ix", "ib"}) EXPECT_TRUE(h->leer("insumos", id).has_value()) << id;

  cambiar(b, Operacion{"insumos", std::string(TIPO_DELETE), std::nullopt, std::vector<std::string>{"ix"}});
  EXPECT_EQ(b.ciclo(), FinCiclo::en_linea);
  EXPECT_EQ(a.ciclo(), FinCiclo::en_linea);
  // After its own deletion has reached the cloud, b runs once more, which would show any echo of
  // it coming back as a new change.
  EXPECT_EQ(b.ciclo(), FinCiclo::en_linea);
  for (HubNube* h : {&a, &b}) {
    EXPECT_FALSE(h->leer("insumos", "ix").has_value());
    EXPECT_EQ(h->entero("select count(*) from cola_nube"), 0) << "pulled rows are never queued back";
  }
  // Three inserts and one delete are all that was written across six cycles. A register that sent
  // back what it had pulled would add entries here.
  EXPECT_EQ(escrituras(nube), (std::vector<std::string>{"POST insumos", "POST insumos", "POST insumos",
                                                        "DELETE insumos?id=in.(%22ix%22)"}));
}

}  // namespace
}  // namespace velantro
