// A whole shift against a started hub over HTTP, from a tablet on the network (an approved
// device reached from its own network namespace), with the main register's websocket
// listening: seed, login, open the shift, accounts, lines, payments, an expense, the close with
// its totals check, the sealed cut, and the seal check catching a cut edited afterwards.
#include <gtest/gtest.h>

#include <string>

#include "comun/cripto.hpp"
#include "comun/tiempo.hpp"
#include "config/config.hpp"
#include "soporte/caja_prueba.hpp"
#include "soporte/cliente_ws.hpp"
#include "soporte/hub_prueba.hpp"
#include "soporte/red_aislada.hpp"

namespace velantro {
namespace {

using namespace pruebas;

// The tablet sends this text in its header, while the saved configuration holds just its SHA-256;
// both are derived from this constant so that they match.
constexpr std::string_view TOKEN_TABLETA = "token-de-la-tableta-de-la-barra";
// 2026-03-01T18:00:00.000Z, the hub's clock for the whole shift.
constexpr std::int64_t RELOJ_TURNO = AHORA_PRUEBA;

// Runs the hub and a tablet in separate network namespaces. Requests go through the tablet
// helpers, while a few checks open the hub's database directly to see what the routes don't show.
class TurnoCompleto : public ::testing::Test {
 public:
  void SetUp() override {
    red = RedAislada::crear();
    // The skip returns from SetUp before the hub is created, and GoogleTest then leaves out the
    // test body, so nothing below uses the null pointers.
    if (!red) GTEST_SKIP() << "sin permiso para crear un espacio de red (hace falta root)";
    // The callback runs with the hub's options in hand and reads the tablet's address from the
    // network, so the network must be created first.
    caja = std::make_unique<HubPrueba>([this](OpcionesHub& o) {
      o.reloj = [] { return RELOJ_TURNO; };
      // The tablet was paired and approved before this start: it is in caja.json.
      std::filesystem::create_directories(o.carpeta_datos);
      Config c = config_inicial();
      // Times are in milliseconds: the first is one day before the hub's clock and the second one
      // minute before. The address is the one the tablet will call from.
      c.aparatos.push_back(Aparato{"tab-1", "Tableta de la barra", sha256_hex(TOKEN_TABLETA), RELOJ_TURNO - 86'400'000,
                                   RELOJ_TURNO - 60'000, true, red->ip_tableta()});
      ASSERT_TRUE(guardar_config(c, o.carpeta_datos).has_value());
    });
  }

  // One request from the tablet, with its device token and, when given, a session.
  std::optional<RespuestaHttp> tableta(std::string_view metodo, const std::string& destino, const Json& cuerpo = {},
                                       const std::string& sesion = {}) {
    // The device token goes with each request, and the session only when there is one: the first
    // identifies the tablet, the second the employee.
    CabecerasHttp extra{{"x-enlace", std::string(TOKEN_TABLETA)}};
    if (!sesion.empty()) extra.emplace_back("x-sesion", sesion);
    std::string texto;
    // The default body is a null Json, which sends no text and no content type, as the GET calls
    // need.
    if (!cuerpo.is_null()) {
      extra.emplace_back("content-type", "application/json");
      texto = cuerpo.dump();
    }
    // Address and port are read before entering the tablet's namespace, so only the HTTP request
    // itself runs there.
    const std::string ip = red->ip_caja();
    const std::uint16_t puerto = caja->puerto();
    return red->en_la_tableta([&] { return pedir_http(ip, puerto, metodo, destino, texto, extra); });
  }
  // Expects a 200 and returns the parsed body. It can't use ASSERT because it returns a value, so
  // with no response it records the failure and returns null; with another status it still parses
  // the body.
  Json ok(std::string_view metodo, const std::string& destino, const Json& cuerpo = {},
          const std::string& sesion = {}) {
    auto r = tableta(metodo, destino, cuerpo, sesion);
    EXPECT_TRUE(r.has_value()) << destino;
    if (!r) return nullptr;
    EXPECT_EQ(r->estado, 200u) << destino << " " << r->cuerpo;
    return J(r->cuerpo);
  }
  Json lote(const std::string& sesion, Json ops) {
    return ok("POST", "/api/ops", Json{{"ops", std::move(ops)}, {"de", "tab-1"}}, sesion);
  }
  // The optional last argument is the document as the sender last knew it. It is added to the row
  // only when given, as the payments below do.
  static Json upsert(const std::string& tabla, const std::string& id, Json datos, Json antes = nullptr) {
    Json fila{{"id", id}, {"datos", std::move(datos)}};
    if (!antes.is_null()) fila["antes"] = std::move(antes);
    return Json{{"tabla", tabla}, {"tipo", "upsert"}, {"filas", Json::array({fila})}};
  }
  // What a screen heard until it fell quiet.
  std::vector<std::string> oido(ClienteWs& ws) {
    // Each message starts a new 400 ms wait, and the first silence that long ends the list.
    // Reading also drains the socket, so the next call reports only what came later.
    std::vector<std::string> tipos;
    while (auto t = ws.leer_texto(std::chrono::milliseconds(400))) tipos.push_back(J(*t).value("t", "?"));
    return tipos;
  }
  // Reads one integer straight from the database. A query that can't be prepared or stepped, or
  // has no row, gives -1, which no count can equal.
  std::int64_t entero(const std::string& sql) {
    return caja->estado().bd.con([&](bd::Conexion& c) -> std::int64_t {
      auto s = c.preparar(sql);
      if (!s) return -1;
      auto f = s->paso();
      return f && *f ? s->columna_entero(0) : -1;
    });
  }

  // Members are destroyed in reverse order, so the hub stops before the network it serves goes
  // away.
  std::unique_ptr<RedAislada> red;
  std::unique_ptr<HubPrueba> caja;
};

TEST_F(TurnoCompleto, DelRegistroVacioAlCorteSellado) {
  // The main register's own window listens.
  RespuestaHttp rechazo;
  // The socket opens before the first write so that it hears them all, and its greeting is read
  // off here to keep it out of the lists checked later.
  auto ws = ClienteWs::abrir("127.0.0.1", caja->puerto(), "/ws?aparato=caja", {}, &rechazo);
  ASSERT_TRUE(ws.has_value()) << rechazo.estado << " " << rechazo.cuerpo;
  ASSERT_TRUE(ws->leer_texto().has_value());  // the greeting

  // An empty register: the tablet seeds it.
  EXPECT_EQ(ok("GET", "/api/registro"), nullptr);
  EXPECT_EQ(ok("POST", "/api/sembrar", J(R"({"de":"tab-1","ops":[
      {"tabla":"ajustes","tipo":"upsert","filas":[{"id":"unico","datos":{"negocio":{"nombreComercial":"Fonda Doña Lupe"}}}]},
      {"tabla":"empleados","tipo":"upsert","filas":[
        {"id":"e-ana","datos":{"nombre":"Ana","zonas":["admin"],"codigo":"2468"}},
        {"id":"e-luis","datos":{"nombre":"Luis","zonas":["comedor"],"codigo":"1357"}}]},
      {"tabla":"estaciones","tipo":"upsert","filas":[{"id":"cocina","datos":{"nombre":"Cocina"}}]}]})")),
            J(R"({"ok":true})"));

  // Logging in uses the plain codes just seeded. Ana has the admin zone and Luis only the dining
  // room, a difference the close depends on.
  const std::string ana = ok("POST", "/api/entrar", J(R"({"codigo":"2468"})"))["sesion"];
  const std::string luis = ok("POST", "/api/entrar", J(R"({"codigo":"1357"})"))["sesion"];
  ASSERT_FALSE(ana.empty());
  ASSERT_FALSE(luis.empty());

  lote(ana,
       Json::array({upsert("turnos", "t-1", J(R"({"horaApertura":"2026-03-01T08:00:00-06:00","cajaInicial":500})"))}));
  // Both accounts are kept as constants because they serve twice: as the first write, and as the
  // earlier state sent along with the payment.
  const Json c1 = J(R"({"estatus":"abierta","turnoId":"t-1","nombre":"Mesa 1","mesaId":"m-1"})");
  const Json c2 = J(R"({"estatus":"abierta","turnoId":"t-1","nombre":"Terraza","mesaId":"m-2"})");
  // One table is saved and the other is not, which decides what the close leaves of each: m-1
  // stays with nobody on it, m-2 disappears.
  lote(luis, Json::array({upsert("mesas", "m-1", J(R"({"nombre":"Mesa 1","guardada":true,"abiertaPor":"Luis"})")),
                          upsert("mesas", "m-2", J(R"({"nombre":"Terraza","guardada":false,"abiertaPor":"Luis"})")),
                          upsert("cuentas", "c-1", c1), upsert("cuentas", "c-2", c2)}));
  // The lines add up to what is paid below: 120 + 45.5 = 165.5 in cash for c-1, and 80 by card for
  // c-2.
  lote(luis, Json::array({upsert("lineas", "l-1", J(R"({"cuentaId":"c-1","nombre":"Enchiladas","precio":120})")),
                          upsert("lineas", "l-2", J(R"({"cuentaId":"c-1","nombre":"Agua de jamaica","precio":45.5})")),
                          upsert("lineas", "l-3", J(R"({"cuentaId":"c-2","nombre":"Tacos","precio":80})"))}));
  Json pagada1 = c1;
  pagada1["estatus"] = "pagada";
  pagada1["pagos"] = J(R"([{"metodo":"Efectivo","monto":165.5}])");
  Json pagada2 = c2;
  pagada2["estatus"] = "pagada";
  pagada2["pagos"] = J(R"([{"metodo":"Tarjeta","monto":80}])");
  lote(luis, Json::array({upsert("cuentas", "c-1", pagada1, c1), upsert("cuentas", "c-2", pagada2, c2)}));
  lote(ana, Json::array({upsert("gastos", "g-1", J(R"({"turnoId":"t-1","concepto":"Hielo","monto":50})"))}));
  // Six messages for six writes: the seed and five batches. The logins and the read of the
  // register announce nothing.
  EXPECT_EQ(oido(*ws), (std::vector<std::string>{"ops", "ops", "ops", "ops", "ops", "ops"}));

  // A waiter cannot close; a tablet that missed a payment is told to wait.
  auto mesero = tableta("POST", "/api/cerrar-turno", J(R"({"corte":{"id":"x"}})"), luis);
  ASSERT_TRUE(mesero.has_value());
  // The body is almost empty, yet the answer is 403 and not a complaint about its fields: the role
  // is what refuses it.
  EXPECT_EQ(mesero->estado, 403u);
  const std::string fecha = "2026-03-01T17:58:00.000Z";
  Json corte = Json::object();
  corte["id"] = "corte-1";
  corte["turnoId"] = "t-1";
  corte["fecha"] = fecha;
  // This cut knows only the cash account, as if the card payment had not reached the tablet.
  corte["cuentasPagadas"] = 1;
  corte["ventaTotal"] = 165.5;
  corte["cobradoPorMetodo"] = J(R"([{"metodo":"Efectivo","monto":165.5}])");
  corte["declarado"] = J(R"({"efectivoEnCaja":615.5,"contadoPor":{"nombre":"Ana Núñez","rol":"admin"}})");
  // Opening cash 500 plus cash sales 165.5 minus the expense of 50 gives 615.5, the same as the
  // amount declared, so the difference will be zero.
  corte["efectivoEsperado"] = 615.5;
  corte["resumen"] = J(R"({"gastos":{"total":50,"lista":["Hielo"]},"propinas":0})");
  auto atrasado = tableta("POST", "/api/cerrar-turno", Json{{"corte", corte}, {"de", "tab-1"}}, ana);
  ASSERT_TRUE(atrasado.has_value());
  EXPECT_EQ(atrasado->estado, 400u);
  // The hub counts its own paid accounts, 165.5 + 80 = 245.50, and names both sides' figures when
  // they disagree.
  EXPECT_EQ(J(atrasado->cuerpo),
            error_de("La caja tiene 2 cuenta(s) cobrada(s) por $245.50 y este aparato calculó 1 por $165.50: faltan "
                     "cobros por llegarle. Espera unos segundos y vuelve a cerrar."));

  // Only the three figures that depend on the missing payment change; the id and the rest are sent
  // again as they were, since the refused close left the shift open.
  corte["cuentasPagadas"] = 2;
  corte["ventaTotal"] = 245.5;
  corte["cobradoPorMetodo"] = J(R"([{"metodo":"Efectivo","monto":165.5},{"metodo":"Tarjeta","monto":80}])");
  const Json cerrado = ok("POST", "/api/cerrar-turno", Json{{"corte", corte}, {"de", "tab-1"}}, ana);
  // The list runs from the previous drain, so it covers both refused attempts too: together with
  // the close they produce just these three, in this order.
  EXPECT_EQ(oido(*ws), (std::vector<std::string>{"ops", "recargar", "estado"}));

  // The seal over the canonical text, written out by hand: members sorted at every depth, the
  // whole difference kept a double (0.0), UTF-8 as is, and the empty previous hash.
  const std::string texto =
      R"({"cobradoPorMetodo":[{"metodo":"Efectivo","monto":165.5},{"metodo":"Tarjeta","monto":80}],)"
      R"("cuentasPagadas":2,"declarado":{"contadoPor":{"nombre":"Ana Núñez","rol":"admin"},"efectivoEnCaja":615.5},)"
      R"("diferenciaEfectivo":0.0,"efectivoEsperado":615.5,"fecha":"2026-03-01T17:58:00.000Z","hashAnterior":"",)"
      R"("id":"corte-1","resumen":{"gastos":{"lista":["Hielo"],"total":50},"propinas":0},"turnoId":"t-1",)"
      R"("ventaTotal":245.5})";
  // The expected seal comes from the handwritten text and not from the canonical writer, so a
  // mistake in that writer can't hide by appearing on both sides. The text includes
  // diferenciaEfectivo and hashAnterior, which the tablet never sent: the hub adds them before
  // sealing.
  const std::string sello = sha256_hex("|" + texto);
  ASSERT_TRUE(cerrado.is_object());
  EXPECT_EQ(cerrado["ok"], true);
  EXPECT_EQ(cerrado["corte"]["hash"], sello);
  // A hash can't cover itself, so it is taken out before the returned cut is compared with the
  // sealed text.
  Json sin_hash = cerrado["corte"];
  sin_hash.erase("hash");
  EXPECT_EQ(texto_canonico(sin_hash), texto);

  // The shift is archived and its working tables are empty; the temporary table is gone.
  EXPECT_EQ(entero("select count(*) from archivo_turnos where id = 't-1' and hora = " + std::to_string(RELOJ_TURNO)),
            1);
  // The archive keeps the whole shift in one JSON document: both accounts, the three lines and the
  // shift itself with its opening cash.
  EXPECT_EQ(entero("select json_array_length(datos, '$.cuentas') from archivo_turnos"), 2);
  EXPECT_EQ(entero("select json_array_length(datos, '$.lineas') from archivo_turnos"), 3);
  EXPECT_EQ(entero("select count(*) from archivo_turnos where json_extract(datos, '$.turno.cajaInicial') = 500"), 1);
  const Json registro = ok("GET", "/api/registro");
  EXPECT_EQ(registro["turno"], nullptr);
  // The emptied tables still appear in the register as empty arrays, not as missing members.
  for (auto t : {"cuentas", "lineas", "pedidos", "eventos", "checadas"}) EXPECT_EQ(registro[t], Json::array()) << t;
  EXPECT_EQ(registro["mesas"], J(R"([{"abiertaPor":null,"guardada":true,"id":"m-1","nombre":"Mesa 1"}])"));
  // The expense outlives the close in the register, unlike the accounts and lines.
  EXPECT_EQ(registro["gastos"].size(), 1u);
  ASSERT_EQ(registro["cortes"].size(), 1u);
  EXPECT_EQ(registro["cortes"][0]["hash"], sello);

  EXPECT_EQ(ok("GET", "/api/cortes/verificar", {}, ana), J(R"({"rotos":[],"sellados":1})"));
  // The edit goes straight to the database and leaves the stored hash alone: the total drops from
  // 245.5 to 200, so recomputing the seal gives another value.
  caja->estado().bd.con([](bd::Conexion& c) {
    ASSERT_TRUE(
        c.ejecutar("update cortes set datos = json_set(datos, '$.ventaTotal', 200) where id = 'corte-1'").has_value());
  });
  // A broken cut is reported by its date, not its id, and no longer counts among the sealed ones,
  // which go from 1 to 0.
  const Json roto = J(R"({"rotos":["2026-03-01T17:58:00.000Z"],"sellados":0})");
  EXPECT_EQ(ok("GET", "/api/cortes/verificar", {}, ana), roto);
}

}  // namespace
}  // namespace velantro
