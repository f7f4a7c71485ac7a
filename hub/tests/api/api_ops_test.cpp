// POST /api/ops and POST /api/sembrar in-process: the batch id that makes a resend harmless,
// the statuses of a failed batch, and the steps after a commit in their order.
#include <gtest/gtest.h>

#include <string>

#include "api/ops.hpp"
#include "soporte/caja_prueba.hpp"

namespace velantro {
namespace {

using namespace pruebas;

// Builds one upsert of a single supply. With antes, the row also says what the sender saw before,
// and the stock moves by the difference: insumo("i1", 9, 10) takes one away. Without it the row is
// sent as a plain value.
Json insumo(const std::string& id, double existencia, std::optional<double> antes = std::nullopt) {
  Json fila{{"id", id}, {"datos", {{"id", id}, {"existencia", existencia}, {"nombre", "Limón"}}}};
  if (antes) fila["antes"] = Json{{"id", id}, {"existencia", *antes}, {"nombre", "Limón"}};
  return Json{{"tabla", "insumos"}, {"tipo", "upsert"}, {"filas", Json::array({fila})}};
}

// Puts recorders in place of the two steps that follow a commit. Each one notes which events had
// already gone out when it was called, so a single string shows the order of steps and broadcasts
// together.
class Ops : public CajaPrueba {
 public:
  Ops() {
    h().pasos_lote.con([this](PasosLote& p) {
      p.imprimir_comandas = [this](const Hub&, std::span<const Operacion> ops) {
        pasos.push_back("imprimir " + eventos_hasta_ahora());
        // The span does not own its operations, so they are copied to be readable after the
        // handler has returned.
        impresas.emplace_back(ops.begin(), ops.end());
      };
      p.seguir_antifraude = [this](const Hub&, std::span<const Operacion> ops) {
        pasos.push_back("antifraude " + eventos_hasta_ahora());
        // Both steps must receive the same operations. They are compared as canonical text, where
        // the order of keys does not matter. The call to back() relies on printing having run
        // first.
        EXPECT_EQ(texto_canonico(ops_a_json({ops.begin(), ops.end()})), texto_canonico(ops_a_json(impresas.back())));
      };
    });
    admin = sesion_admin();
  }
  // Joins the event types sent so far, for example "[ops,estado]", or "[]" when there are none.
  std::string eventos_hasta_ahora() {
    std::string r;
    for (const auto& t : tipos_de_eventos()) r += (r.empty() ? "" : ",") + t;
    return "[" + r + "]";
  }
  // An empty token stands for a caller without a session. The default address is a tablet's, so no
  // test gets the rights of the main register by accident.
  Respuesta ops(const Json& cuerpo, const std::string& token, std::string_view ip = IP_TABLETA) {
    auto p = post("/api/ops", cuerpo, ip, token);
    return pruebas::respuesta_final(api_ops(hub(), p));
  }
  // Sends no session: seeding has to work before any employee exists.
  Respuesta sembrar(const Json& cuerpo) {
    auto p = post("/api/sembrar", cuerpo, IP_TABLETA);
    return api_sembrar(hub(), p);
  }
  // The row must exist, since the result of leer is used without a check.
  double existencia(const std::string& id) { return leer("insumos", id)->at("existencia").get<double>(); }

  std::string admin;
  std::vector<std::string> pasos;
  std::vector<std::vector<Operacion>> impresas;
};

// The answer to a resend still says ok, so the sender can drop the batch from its own queue, and
// repetida tells it apart from a batch that changed nothing.
const Json REPETIDA = J(R"({"aplicadas":0,"corregidas":[],"ok":true,"repetida":true})");

TEST_F(Ops, ElMismoLoteDosVecesSeAplicaUnaVez) {
  guardar("insumos", "i1", J(R"({"id":"i1","existencia":10,"nombre":"Limón"})"));
  const Json lote{{"ops", Json::array({insumo("i1", 9, 10)})}, {"de", "tableta-1"}, {"idLote", "L-1"}};
  const Respuesta primera = ops(lote, admin);
  ASSERT_EQ(primera.estado, 200u) << primera.cuerpo;
  EXPECT_EQ(cuerpo_de(primera)["aplicadas"], 1);
  const Respuesta segunda = ops(lote, admin);
  ASSERT_EQ(segunda.estado, 200u) << segunda.cuerpo;
  EXPECT_EQ(cuerpo_de(segunda), REPETIDA);
  // Without the id the resend would have moved the stock once more (10 → 9 → 8).
  EXPECT_EQ(existencia("i1"), 9);
  // The resend must also stay silent: a second event or a second call to print would repeat the
  // order in the kitchen even with the stock right.
  EXPECT_EQ(tipos_de_eventos(), std::vector<std::string>{"ops"});
  EXPECT_EQ(impresas.size(), 1u);
  EXPECT_EQ(textos("select id from lotes_aplicados"), std::vector<std::string>{"L-1"});
  EXPECT_EQ(entero("select hora from lotes_aplicados"), AHORA_PRUEBA);

  // Another id is another batch.
  ASSERT_EQ(ops(Json{{"ops", Json::array({insumo("i1", 8, 9)})}, {"idLote", "L-2"}}, admin).estado, 200u);
  EXPECT_EQ(existencia("i1"), 8);
}

// Only an applied batch leaves its id behind. If the refusal stored it, the resend with better
// rights would be answered as repeated and the data would be lost.
TEST_F(Ops, UnLoteRechazadoSeJuzgaDeNuevoAlReenviarlo) {
  const std::string mesero = sesion("e-1", "Luis", {"comedor"});
  const Json lote{{"ops", Json::array({insumo("nuevo", 5)})}, {"idLote", "L-9"}};
  const Respuesta rechazada = ops(lote, mesero);
  EXPECT_EQ(rechazada.estado, 409u);
  EXPECT_EQ(cuerpo_de(rechazada)["rechazo"], true);
  EXPECT_EQ(entero("select count(*) from lotes_aplicados"), 0);
  EXPECT_TRUE(eventos().empty());
  EXPECT_TRUE(pasos.empty());

  const Respuesta aceptada = ops(lote, admin);
  ASSERT_EQ(aceptada.estado, 200u) << aceptada.cuerpo;
  EXPECT_EQ(cuerpo_de(aceptada)["aplicadas"], 1);
  EXPECT_EQ(existencia("nuevo"), 5);
}

TEST_F(Ops, BaseLlenaEs500SinEscribirNadaYElReenvioEntra) {
  // Capping the database at its present number of pages makes the next growth fail as a full disk
  // would. The note of 200,000 bytes below is there to force that growth.
  const std::int64_t paginas = entero("pragma page_count");
  h().bd.con([&](bd::Conexion& c) {
    ASSERT_TRUE(c.ejecutar("pragma max_page_count = " + std::to_string(paginas)).has_value());
  });
  Json grande = insumo("i1", 1);
  grande["filas"][0]["datos"]["nota"] = std::string(200'000, 'x');
  const Json lote{{"ops", Json::array({grande})}, {"idLote", "L-lleno"}};
  const Respuesta llena = ops(lote, admin);
  EXPECT_EQ(llena.estado, 500u);
  EXPECT_EQ(cuerpo_de(llena), error_de("database or disk is full"));
  EXPECT_EQ(entero("select count(*) from insumos"), 0);
  // The id and the rows are written or undone together. An id left here would make the later
  // resend look already applied.
  EXPECT_EQ(entero("select count(*) from lotes_aplicados"), 0);
  EXPECT_TRUE(eventos().empty());

  // Lifts the cap, so that the very same batch, id included, can be sent again.
  h().bd.con([](bd::Conexion& c) { ASSERT_TRUE(c.ejecutar("pragma max_page_count = 1073741823").has_value()); });
  const Respuesta despues = ops(lote, admin);
  ASSERT_EQ(despues.estado, 200u) << despues.cuerpo;
  EXPECT_EQ(entero("select count(*) from insumos"), 1);
}

struct CasoIdLote {
  const char* nombre;
  std::string cuerpo;  // the body as text
  unsigned estado;
  std::string respuesta;  // the whole body for refusals; empty: check only the status
};

class IdLote : public Ops, public ::testing::WithParamInterface<CasoIdLote> {};

// The body goes as text because several cases have a shape or type that the other helper is not
// meant for. The session is an administrator's, so a refusal can only come from the body.
TEST_P(IdLote, SeRevisaAntesDeTocarLaBase) {
  auto p = peticion("POST", "/api/ops", GetParam().cuerpo, IP_TABLETA, {{"x-sesion", admin}});
  const Respuesta r = pruebas::respuesta_final(api_ops(hub(), p));
  EXPECT_EQ(r.estado, GetParam().estado) << r.cuerpo;
  if (!GetParam().respuesta.empty()) {
    EXPECT_EQ(r.cuerpo, GetParam().respuesta);
  }
}

const std::string MAS_DE_64 = std::string(65, 'a');

// An id has 1 to 64 bytes. A number is refused with 400 like any bad id, not with 422, while null
// means no id at all. The body may also be an array in the order ops, de, idLote, where the last
// may be missing; a fourth element gives 422 with plain text, not a JSON error.
INSTANTIATE_TEST_SUITE_P(
    Casos, IdLote,
    ::testing::Values(
        CasoIdLote{"vacio", R"({"ops":[],"idLote":""})", 400, R"({"error":"idLote no válido"})"},
        CasoIdLote{"de_65_bytes", R"({"ops":[],"idLote":")" + MAS_DE_64 + R"("})", 400,
                   R"({"error":"idLote no válido"})"},
        CasoIdLote{"numero", R"({"ops":[],"idLote":7})", 400, R"({"error":"idLote no válido"})"},
        CasoIdLote{"de_64_bytes", R"({"ops":[],"idLote":")" + std::string(64, 'a') + R"("})", 200, ""},
        CasoIdLote{"nulo_es_sin_id", R"({"ops":[],"idLote":null})", 200,
                   R"({"aplicadas":0,"corregidas":[],"ok":true})"},
        CasoIdLote{"arreglo_de_dos", R"([[],"tableta"])", 200, ""},
        CasoIdLote{"arreglo_de_tres", R"([[],"tableta","L-3"])", 200, ""},
        CasoIdLote{"arreglo_de_cuatro", R"([[],"tableta","L-3",1])", 422,
                   "Failed to deserialize the JSON body into the target type: invalid length 4, expected struct Ops "
                   "with 2 or 3 elements"},
        CasoIdLote{"arreglo_con_id_invalido", R"([[],"tableta",""])", 400, R"({"error":"idLote no válido"})"}),
    [](const auto& i) { return std::string(i.param.nombre); });

TEST_F(Ops, UnIdLoteNoValidoNoEsperaLaBase) {
  // The check comes before the lock: with the lock held elsewhere the refusal still answers.
  auto candado = h().bd.bloquear();
  // A handler that waited for the database would get no further here, as candado is released only
  // at the end of the test.
  auto p = peticion("POST", "/api/ops", R"({"ops":[],"idLote":""})", IP_TABLETA);
  EXPECT_EQ(pruebas::respuesta_final(api_ops(hub(), p)).estado, 400u);
}

// ---- After the commit ----

TEST_F(Ops, PasosEnOrdenSinNube) {
  const Respuesta r = ops(Json{{"ops", Json::array({insumo("i1", 3)})}, {"de", "tableta-1"}}, admin);
  ASSERT_EQ(r.estado, 200u) << r.cuerpo;
  // Both steps run after the broadcast, so the other screens learn of the change without waiting
  // for the printer.
  EXPECT_EQ(pasos, (std::vector<std::string>{"imprimir [ops]", "antifraude [ops]"}));
  const auto ev = eventos();
  ASSERT_EQ(ev.size(), 1u);
  // The whole event is compared, so a field added to the broadcast by accident fails here too.
  EXPECT_EQ(
      ev[0],
      J(R"({"de":"tableta-1","ops":[{"filas":[{"datos":{"existencia":3.0,"id":"i1","nombre":"Limón"},"id":"i1"}],)"
        R"("tabla":"insumos","tipo":"upsert"}],"t":"ops"})"));
  ASSERT_EQ(impresas.size(), 1u);
  EXPECT_EQ(impresas[0].size(), 1u);
}

TEST_F(Ops, PasosEnOrdenConNube) {
  // A saved cloud account is enough to add the estado event; no connection is made. It falls
  // between the two steps, which is why printing sees one event and antifraud sees two.
  h().config.con([](Config& c) { c.nube = ConfigNube{"https://nube", "llave", "a@b.mx", "x"}; });
  ASSERT_EQ(ops(Json{{"ops", Json::array({insumo("i1", 3)})}}, admin).estado, 200u);
  EXPECT_EQ(pasos, (std::vector<std::string>{"imprimir [ops]", "antifraude [ops,estado]"}));
  const auto ev = eventos();
  ASSERT_EQ(ev.size(), 2u);
  // The cloud is saved but was never reached: one change waits in its queue.
  EXPECT_EQ(ev[1], J(R"({"nubeEnLinea":false,"pendientes":1,"t":"estado"})"));
  // The sender left out de, and the event carries it as an empty text, not as null.
  EXPECT_EQ(ev[0]["de"], "");
}

TEST_F(Ops, SinCambiosNadaDespues) {
  guardar("insumos", "i1", J(R"({"existencia":3.0,"id":"i1","nombre":"Limón"})"));  // as stored: the same
  // An empty batch and a row equal to the stored one are treated alike: 200 with nothing applied,
  // and so no event, ticket or antifraud step.
  for (const Json& cuerpo : {J(R"({"ops":[]})"), Json{{"ops", Json::array({insumo("i1", 3)})}}}) {
    const Respuesta r = ops(cuerpo, admin);
    ASSERT_EQ(r.estado, 200u) << r.cuerpo;
    EXPECT_EQ(cuerpo_de(r), J(R"({"aplicadas":0,"corregidas":[],"ok":true})"));
  }
  EXPECT_TRUE(eventos().empty());
  EXPECT_TRUE(pasos.empty());
}

TEST_F(Ops, UnLoteRechazadoNoDejaRastroNiAvisa) {
  // A waiter's session may not write supplies, so the batch is refused as a whole.
  const Respuesta r = ops(Json{{"ops", Json::array({insumo("i1", 3)})}}, sesion("e-1", "Luis", {"comedor"}));
  EXPECT_EQ(r.estado, 409u);
  EXPECT_EQ(entero("select count(*) from insumos"), 0);
  EXPECT_TRUE(eventos().empty());
  EXPECT_TRUE(pasos.empty());
  // A malformed operation is the request's fault: 400, also without a trace.
  const Respuesta mala = ops(J(R"({"ops":[{"tabla":"nada","tipo":"upsert","filas":[]}]})"), admin);
  EXPECT_EQ(mala.estado, 400u);
  // The table name is checked even though the operation carries no rows.
  EXPECT_EQ(cuerpo_de(mala), error_de("tabla desconocida: nada"));
}

TEST_F(Ops, LaCajaEsSoloLoopbackDeVerdad) {
  const Json entrada = J(R"({"ops":[{"tabla":"bitacora","tipo":"upsert","filas":[{"id":"b1","datos":
    {"tipo":"nota","hora":"2026-03-01T18:00:00.000Z","texto":"Cambio de turno"}}]}]})");
  // No session: only the main register's own window may write the log like this.
  EXPECT_EQ(ops(entrada, "", "::ffff:127.0.0.1").estado, 409u);
  // This address ends in 127 but is not loopback. The mapped IPv4 form above is refused as well,
  // while ::1 is accepted.
  EXPECT_EQ(ops(entrada, "", "10.0.0.127").estado, 409u);
  EXPECT_EQ(ops(entrada, "", "::1").estado, 200u);
  EXPECT_TRUE(leer("bitacora", "b1").has_value());
}

TEST_F(Ops, EmpleadosEditadosRenuevanSusSesiones) {
  const std::string luis = sesion("e-1", "Luis", {"comedor"});
  const std::string eva = sesion("e-2", "Eva", {"cocina"});
  guardar("empleados", "e-1", J(R"({"id":"e-1","nombre":"Luis","zonas":["comedor"]})"));
  guardar("empleados", "e-2", J(R"({"id":"e-2","nombre":"Eva","zonas":["cocina"]})"));
  // One batch with two outcomes: Luis is made inactive and Eva gains a zone. Both already hold a
  // session, which must follow the edit without a new login.
  const Json cuerpo = J(R"({"ops":[{"tabla":"empleados","tipo":"upsert","filas":[
    {"id":"e-1","datos":{"id":"e-1","nombre":"Luis","zonas":["comedor"],"activo":false}},
    {"id":"e-2","datos":{"id":"e-2","nombre":"Eva","zonas":["cocina","admin"],"codigo":"4321"}}]}]})");
  const Respuesta r = ops(cuerpo, admin);
  ASSERT_EQ(r.estado, 200u) << r.cuerpo;
  h().sesiones.con([&](auto& t) {
    EXPECT_FALSE(t.contains(sha256_hex(luis)));
    // Must be an ASSERT, because at() throws when the key is missing. It leaves only the lambda,
    // not the test.
    ASSERT_TRUE(t.contains(sha256_hex(eva)));
    EXPECT_EQ(t.at(sha256_hex(eva)).zonas, (std::vector<std::string>{"cocina", "admin"}));
    // The flag is derived from the zone called admin; the edit never sets it directly.
    EXPECT_TRUE(t.at(sha256_hex(eva)).admin);
  });
  // The answer and the broadcast never carry the code.
  EXPECT_EQ(r.cuerpo.find("pbkdf2"), std::string::npos);
  EXPECT_EQ(r.cuerpo.find("4321"), std::string::npos);
  // Guards the index on the next line against an empty list.
  ASSERT_FALSE(eventos().empty());
  EXPECT_EQ(texto_canonico(eventos()[0]).find("pbkdf2"), std::string::npos);
}

// ---- POST /api/sembrar ----

const Json SEMILLA = J(R"({"de":"tableta-1","ops":[
  {"tabla":"ajustes","tipo":"upsert","filas":[{"id":"unico","datos":{"negocio":{"nombreComercial":"La Fonda"}}}]},
  {"tabla":"empleados","tipo":"upsert","filas":[{"id":"e1","datos":{"nombre":"Ana","zonas":["admin"],"codigo":"1357"}}]},
  {"tabla":"estaciones","tipo":"upsert","filas":[{"id":"cocina","datos":{"nombre":"Cocina"}}]},
  {"tabla":"productos","tipo":"upsert","filas":[{"id":"p1","datos":{"nombre":"Taco"}}]},
  {"tabla":"estaciones","tipo":"delete","ids":["x"]}]})");

// The seed also brings a product and a deletion. They are skipped without an error, so a 200 does
// not mean that every operation was written.
TEST_F(Ops, SembrarUnRegistroVacioEscribeSoloAjustesEmpleadosYEstaciones) {
  const Respuesta r = sembrar(SEMILLA);
  ASSERT_EQ(r.estado, 200u) << r.cuerpo;
  EXPECT_EQ(cuerpo_de(r), J(R"({"ok":true})"));
  EXPECT_TRUE(leer("ajustes", "unico").has_value());
  EXPECT_TRUE(leer("empleados", "e1").has_value());
  EXPECT_TRUE(leer("estaciones", "cocina").has_value());
  EXPECT_FALSE(leer("productos", "p1").has_value());
  EXPECT_EQ(tipos_de_eventos(), std::vector<std::string>{"ops"});
  EXPECT_EQ(eventos()[0]["de"], "tableta-1");
  EXPECT_TRUE(pasos.empty());  // no ticket, status or antifraud after a seed

  // The register is no longer empty: the same seed writes nothing more.
  const Respuesta otra = sembrar(SEMILLA);
  EXPECT_EQ(cuerpo_de(otra), J(R"({"ok":true,"ya":true})"));
  // A seed that finds the register in use sends no event either.
  EXPECT_EQ(eventos().size(), 1u);
}

TEST_F(Ops, SembrarSinAjustesSeRechazaSinEscribir) {
  Json sin_ajustes = SEMILLA;
  // Relies on the settings being the first operation of SEMILLA.
  sin_ajustes["ops"].erase(0);
  const Respuesta r = sembrar(sin_ajustes);
  EXPECT_EQ(r.estado, 400u);
  EXPECT_EQ(cuerpo_de(r), error_de("El registro inicial debe traer los ajustes"));
  // The employees were valid, but a seed without settings is refused whole: a half-seeded register
  // would have staff and no settings.
  EXPECT_FALSE(leer("empleados", "e1").has_value());
  EXPECT_TRUE(eventos().empty());
  // Settings under another id are no settings either.
  Json otro_id = SEMILLA;
  // Only the id changes, from unico to otro. The content is still valid, so the refusal shows that
  // the id is what counts.
  otro_id["ops"][0]["filas"][0]["id"] = "otro";
  EXPECT_EQ(sembrar(otro_id).estado, 400u);
  EXPECT_EQ(entero("select count(*) from ajustes"), 0);
}

TEST_F(Ops, SembrarConAjustesYaGuardadosNoEscribe) {
  // An empty settings row is enough to count as seeded, even with no employees or stations. Its
  // presence decides, not its content, so existing settings are never overwritten.
  guardar("ajustes", "unico", Json::object());
  EXPECT_EQ(cuerpo_de(sembrar(SEMILLA)), J(R"({"ok":true,"ya":true})"));
  EXPECT_FALSE(leer("empleados", "e1").has_value());
}

}  // namespace
}  // namespace velantro
