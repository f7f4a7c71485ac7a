// The cloud loop's cycle against the fake project: the queue sent in order, a refused change set
// aside with its notice, a transient failure that holds the head and skips the pull, the link
// status and its one "estado", the request forms per table, and each safe form of the loop.
#include "nube/subida.hpp"

#include <gtest/gtest.h>

#include <set>

#include "nube/cola.hpp"
#include "nube/nube_prueba.hpp"

namespace velantro {
namespace {

using namespace pruebas;

// Goes through `op_nube_a_json`, so the queued text has the form the hub itself produces. The
// extra `viejo` document is there to show that it does not reach the cloud.
std::string upsert(const std::string& tabla, const std::string& id, const Json& datos) {
  return op_nube_a_json(
      Operacion{tabla, std::string(TIPO_UPSERT), std::vector<Fila>{Fila{id, datos, Json{{"viejo", true}}}}, {}});
}
// Takes the ids as Json rather than strings, so a test can queue numbers, nulls or an empty list.
std::string borrado(const std::string& tabla, const Json& ids) {
  return texto_canonico(Json{{"ids", ids}, {"tabla", tabla}, {"tipo", "delete"}});
}

// The ids come in the database's own order, which may differ from byte order when they hold
// punctuation.
std::vector<std::string> ids_en_nube(const NubeFalsa& nube, const std::string& tabla) {
  std::vector<std::string> v;
  for (const Json& f : nube.sql("select id from public.\"" + tabla + "\" order by id")) v.push_back(f["id"]);
  return v;
}

TEST(Subida, LaColaLlegaEnOrdenYLuegoSeBaja) {
  NubeFalsa nube;
  HubNube hub(nube);
  // The order matters for m1, which is created and later deleted: were the delete sent first, m1
  // would remain in the cloud.
  hub.encolar(upsert("productos", "p1", {{"nombre", "Taco"}}));
  hub.encolar(upsert("mesas", "m1", {{"nombre", "Terraza"}}));
  hub.encolar(upsert("mesas", "m2", {{"nombre", "Barra"}}));
  hub.encolar(borrado("mesas", {"m1"}));
  EXPECT_EQ(hub.ciclo(), FinCiclo::en_linea);
  EXPECT_EQ(escrituras(nube),
            (std::vector<std::string>{"POST productos", "POST mesas", "POST mesas", "DELETE mesas?id=in.(%22m1%22)"}));
  EXPECT_EQ(ids_en_nube(nube, "mesas"), (std::vector<std::string>{"m2"}));
  EXPECT_EQ(nube.sql("select datos::text from productos")[0]["datos"], R"({"nombre": "Taco"})");
  // Only id and datos travel, datos first.
  EXPECT_EQ(nube.lecturas()[0].cuerpo, R"([{"datos":{"nombre":"Taco"},"id":"p1"}])");
  EXPECT_EQ(hub.entero("select count(*) from cola_nube"), 0);
  // The pull follows the last write.
  auto todas = nube.lecturas();
  // Sign-ins are recorded apart from `lecturas`, so indexes 0 to 3 are the four writes and index 4
  // is the first read of the pull.
  ASSERT_GT(todas.size(), 4u);
  EXPECT_EQ(todas[4].metodo, "GET");
  EXPECT_TRUE(hub.estado().nube_en_linea.copia());
  EXPECT_EQ(hub.eventos("estado").size(), 1u) << "offline at start, online now";
  EXPECT_EQ(hub.ciclo(), FinCiclo::en_linea);
  EXPECT_EQ(hub.eventos("estado").size(), 1u) << "a cycle ending as the last sends none";
}

// The refused row sits between two good ones, so m2 reaching the cloud proves that the queue went
// on past it.
TEST(Subida, UnRechazoSeApartaYLaColaSigueEnElMismoCiclo) {
  NubeFalsa nube;
  // Without `veces` the answer is not limited to one call, and the `$` keeps it to the table's
  // bare path; the writes to `mesas` reach the real tables.
  nube.espacio().guion(Json{{"servicio", "nube"},
                            {"metodo", "POST"},
                            {"ruta", "/rest/v1/productos$"},
                            {"respuesta", {{"estado", 400}, {"cuerpo", R"({"message":"no cabe"})"}}}});
  HubNube hub(nube);
  hub.encolar(upsert("mesas", "m1", Json::object()));
  // Queued with an `hora` of 5, so that the time found in `cola_rechazada` can be told apart: it
  // is the hub's clock when the row was set aside. The number `n` is carried over unchanged.
  const std::int64_t n = hub.encolar(upsert("productos", "p1", Json::object()), 5);
  hub.encolar(upsert("mesas", "m2", Json::object()));
  EXPECT_EQ(hub.ciclo(), FinCiclo::en_linea);
  EXPECT_EQ(ids_en_nube(nube, "mesas"), (std::vector<std::string>{"m1", "m2"}));
  const auto rechazadas = hub.filas("select n, hora, error from cola_rechazada");
  ASSERT_EQ(rechazadas.size(), 1u);
  EXPECT_EQ(rechazadas[0], (std::vector<std::string>{std::to_string(n), std::to_string(hub.estado().ahora()),
                                                     R"(400: upsert productos: {"message":"no cabe"})"}));
  EXPECT_EQ(hub.entero("select count(*) from cola_nube"), 0);
  const auto avisos = hub.eventos("aviso");
  ASSERT_EQ(avisos.size(), 1u);
  EXPECT_EQ(avisos[0]["texto"], AVISO_RECHAZO_NUBE);
  // Two accepted writes and one refused: a 400 is not tried again.
  EXPECT_EQ(escrituras(nube).size(), 3u);
  EXPECT_EQ(nube.lecturas().back().metodo, "GET") << "the pull ran";
  // The cycle ended online: the refusal's message does not stay as the link's error.
  EXPECT_FALSE(hub.estado().error_nube.copia().has_value());
}

TEST(Subida, UnaFallaPasajeraDejaLaCabezaYNoBaja) {
  NubeFalsa nube;
  nube.espacio().guion(Json{{"servicio", "nube"},
                            {"metodo", "POST"},
                            {"veces", 1},
                            {"respuesta", {{"estado", 503}, {"cuerpo", "mantenimiento"}}}});
  HubNube hub(nube);
  // Starts as online so that the failure is a change of state; an "estado" goes out on a change,
  // not on every cycle.
  hub.estado().nube_en_linea.con([](bool& b) { b = true; });
  const std::int64_t n = hub.encolar(upsert("mesas", "m1", Json::object()));
  EXPECT_EQ(hub.ciclo(), FinCiclo::fuera_de_linea);
  // The row keeps its number, so it is still the same row at the head and not a copy queued again.
  EXPECT_EQ(hub.entero("select min(n) from cola_nube"), n);
  EXPECT_EQ(nube.lecturas().size(), 1u) << "no pull after a transient failure";
  EXPECT_FALSE(hub.estado().nube_en_linea.copia());
  EXPECT_EQ(hub.estado().error_nube.copia(), std::optional<std::string>("503: upsert mesas: mantenimiento"));
  ASSERT_EQ(hub.eventos("estado").size(), 1u);
  EXPECT_EQ(hub.eventos("estado")[0]["nubeEnLinea"], false);
  EXPECT_EQ(hub.eventos("estado")[0]["pendientes"], 1);
  // The next cycle starts with the same row, and goes online again.
  EXPECT_EQ(hub.ciclo(), FinCiclo::en_linea);
  EXPECT_EQ(ids_en_nube(nube, "mesas"), (std::vector<std::string>{"m1"}));
  // One event for going offline and another for coming back.
  EXPECT_EQ(hub.eventos("estado").size(), 2u);
}

// Every answer that means "later", scripted on the write: the row stays at the head, nothing is
// set aside and the message is the link's error.
TEST(Subida, LasFallasPasajerasNoApartanNada) {
  // `veces` serves twice: it is how many times the scripted answer is given and also how many
  // requests the cycle is expected to make.
  struct Caso {
    const char* nombre;
    Json respuesta;
    unsigned veces;
    std::string error;  // the start of error_nube
  };
  // The 401 is scripted twice because the client signs in again after the first and repeats the
  // request once; given once, the repeat would succeed and the cycle would end online. The delayed
  // answer takes 5000 ms against a limit of 2500. Errors are compared by their start, since part
  // of the text comes from elsewhere.
  const std::vector<Caso> casos = {
      {"401 tras entrar de nuevo", {{"estado", 401}, {"cuerpo", "vencido"}}, 2, "401: upsert mesas: vencido"},
      {"408", {{"estado", 408}}, 1, "408: upsert mesas: "},
      {"429", {{"estado", 429}, {"cuerpo", "despacio"}}, 1, "429: upsert mesas: despacio"},
      {"500", {{"estado", 500}}, 1, "500: upsert mesas: "},
      {"sin respuesta a tiempo", {{"demora_ms", 5000}}, 1, "Se agotó el tiempo de espera"},
      {"la base de la nube se cae", {{"terminar_pg", true}}, 1, "500: upsert mesas: "},
  };
  for (const Caso& c : casos) {
    // Names the case in a failure message, as the loop runs the same checks for each.
    SCOPED_TRACE(c.nombre);
    NubeFalsa nube;
    nube.espacio().guion(
        Json{{"servicio", "nube"}, {"metodo", "POST"}, {"veces", c.veces}, {"respuesta", c.respuesta}});
    HubNube hub(nube);
    // Short only where the late answer is the case; the others get a loaded machine's margin.
    hub.estado().servicios.nube = std::chrono::milliseconds(c.respuesta.contains("demora_ms") ? 2500 : 30000);
    hub.encolar(upsert("mesas", "m1", Json::object()));
    EXPECT_EQ(hub.ciclo(), FinCiclo::fuera_de_linea);
    EXPECT_EQ(hub.entero("select count(*) from cola_nube"), 1);
    // The opposite of a 400: setting the row aside would lose a change that the cloud can take a
    // moment later.
    EXPECT_EQ(hub.entero("select count(*) from cola_rechazada"), 0);
    EXPECT_TRUE(hub.estado().error_nube.copia().value_or("").starts_with(c.error)) << *hub.estado().error_nube.copia();
    EXPECT_EQ(nube.lecturas().size(), c.veces) << "no pull, and one repeat only after a 401";
    // The next cycle sends the same row, and it is taken.
    EXPECT_EQ(hub.ciclo(), FinCiclo::en_linea);
    EXPECT_EQ(ids_en_nube(nube, "mesas"), (std::vector<std::string>{"m1"}));
  }
}

// Rows of `cortes`, `bitacora` and `declaraciones` are sent so that one already in the cloud is
// left as it is; a row of `mesas` is merged over the one there.
TEST(Subida, CadaTablaConSuPreferYLosBorradosConSusIds) {
  struct Caso {
    std::string op, destino, prefer;
  };
  // In the delete, 7 is not a string and is dropped from the filter, while the ids around it still
  // go out.
  const std::vector<Caso> casos = {
      {upsert("cortes", "c1", Json::object()), "cortes", "resolution=ignore-duplicates,return=minimal"},
      {upsert("bitacora", "b1", Json::object()), "bitacora", "resolution=ignore-duplicates,return=minimal"},
      {upsert("declaraciones", "d1", Json::object()), "declaraciones", "resolution=ignore-duplicates,return=minimal"},
      {upsert("mesas", "m1", Json::object()), "mesas", "resolution=merge-duplicates,return=minimal"},
      {borrado("mesas", {"a", 7, "b"}), "mesas?id=in.(%22a%22,%22b%22)", "return=minimal"},
  };
  NubeFalsa nube;
  HubNube hub(nube);
  for (const Caso& c : casos) hub.encolar(c.op);
  // Nothing to send for these: each leaves the queue without a request.
  hub.encolar(borrado("mesas", Json::array()));
  // With no string among the ids the list ends up empty, the same as in the row before it.
  hub.encolar(borrado("mesas", {1, nullptr}));
  hub.encolar(R"({"tabla":"mesas","tipo":"rpc"})");
  hub.encolar(R"({"tabla":"mesas","tipo":"otro"})");
  hub.encolar(R"({"tabla":"mesas"})");
  EXPECT_EQ(hub.ciclo(), FinCiclo::en_linea);
  const auto g = nube.lecturas();
  ASSERT_GE(g.size(), casos.size());
  // The queue keeps its order, so request i belongs to case i. A created row answers 201 and a
  // delete 204.
  for (std::size_t i = 0; i < casos.size(); ++i) {
    EXPECT_EQ(ruta_rest(g[i]), casos[i].destino);
    ASSERT_NE(g[i].cabecera("prefer"), nullptr) << casos[i].destino;
    EXPECT_EQ(*g[i].cabecera("prefer"), casos[i].prefer);
    EXPECT_EQ(g[i].estado, std::optional<unsigned>(g[i].metodo == "DELETE" ? 204u : 201u)) << casos[i].destino;
  }
  // The request right after the five cases is already a read, so none of the five rows queued
  // after them was sent.
  EXPECT_EQ(g[casos.size()].metodo, "GET");
  EXPECT_EQ(hub.entero("select count(*) from cola_nube"), 0);
  // Those rows are dropped quietly: unlike an op that is not JSON, they do not count as refused.
  EXPECT_EQ(hub.entero("select count(*) from cola_rechazada"), 0);
}

// Every holder of the local key reads the project: the stamping token and the vendor digest stay
// home, the codes travel in their secret-text form (cloud-mode devices verify them).
TEST(Subida, LosAjustesSubenSinTokenNiClaveDelProveedor) {
  NubeFalsa nube;
  HubNube hub(nube);
  const std::string codigo = "pbkdf2$60000$00112233445566778899aabbccddeeff$" + std::string(64, 'a');
  // One document holds both secrets that must stay home and a code that must travel, so blanking
  // too much fails as surely as blanking too little.
  hub.encolar(upsert("ajustes", "unico",
                     {{"claveSuperAdmin", "digesto-del-proveedor"},
                      {"seguridad", {{"codigoAutorizacion", codigo}}},
                      {"facturacion", {{"servicio", {{"url", "https://timbrado.mx"}, {"token", "tk-secreto"}}}}}}));
  EXPECT_EQ(hub.ciclo(), FinCiclo::en_linea);
  const auto g = nube.lecturas();
  ASSERT_FALSE(g.empty());
  EXPECT_EQ(ruta_rest(g[0]), "ajustes");
  // Searches the raw body rather than a field, so a secret copied anywhere else in the request
  // would also be found.
  EXPECT_EQ(g[0].cuerpo.find("tk-secreto"), std::string::npos);
  EXPECT_EQ(g[0].cuerpo.find("digesto-del-proveedor"), std::string::npos);
  const Json datos = Json::parse(g[0].cuerpo)[0]["datos"];
  // The secret fields are emptied, not removed, and the `url` beside the token is untouched.
  EXPECT_EQ(datos["facturacion"]["servicio"], (Json{{"token", ""}, {"url", "https://timbrado.mx"}}));
  EXPECT_EQ(datos["claveSuperAdmin"], "");
  EXPECT_EQ(datos["seguridad"]["codigoAutorizacion"], codigo);
}

// Having no cloud configured is neither online nor a failure: the cycle ends without a request,
// leaves the link's state alone and keeps the queue.
TEST(Subida, SinNubeEsperaSinTocarElEstadoYLuegoEntra) {
  NubeFalsa nube;
  HubNube hub(nube);
  // Copied before the reset, so that the same cloud can be put back later.
  const ConfigNube guardada = *hub.config().nube;
  hub.estado().config.con([](Config& c) { c.nube.reset(); });
  // Both values are seeded with something a normal cycle would overwrite: an offline end would
  // clear the flag and an online one would clear the error.
  hub.estado().nube_en_linea.con([](bool& b) { b = true; });
  hub.estado().error_nube.con([](auto& e) { e = "de antes"; });
  hub.encolar(upsert("mesas", "m1", Json::object()));
  EXPECT_EQ(hub.ciclo(), FinCiclo::sin_nube);
  EXPECT_FALSE(hub.memoria().sesion.has_value());
  EXPECT_TRUE(hub.estado().nube_en_linea.copia());
  EXPECT_EQ(hub.estado().error_nube.copia(), std::optional<std::string>("de antes"));
  EXPECT_TRUE(hub.eventos("estado").empty());
  // Counts requests of every kind, sign-ins included.
  EXPECT_TRUE(nube.espacio().peticiones().empty());
  // The config is looked at again on each cycle, so a cloud saved later is picked up without
  // restarting anything.
  hub.estado().config.con([&](Config& c) { c.nube = guardada; });
  EXPECT_EQ(hub.ciclo(), FinCiclo::en_linea);
  EXPECT_EQ(nube.entradas().size(), 1u) << "a sign-in before the first request";
  EXPECT_EQ(ids_en_nube(nube, "mesas"), (std::vector<std::string>{"m1"}));
  EXPECT_FALSE(hub.estado().error_nube.copia().has_value());
  // Another password is another session: one new sign-in, refused here.
  hub.estado().config.con([](Config& c) { c.nube->clave = "otra"; });
  EXPECT_EQ(hub.ciclo(), FinCiclo::fuera_de_linea);
  // The total is two, so the refused sign-in was tried once. A session kept from the old password
  // would have shown no second one.
  EXPECT_EQ(nube.entradas().size(), 2u);
  EXPECT_EQ(hub.estado().error_nube.copia(),
            std::optional<std::string>("La nube no aceptó la clave del local (400 Bad Request)"));
}

// A 307 asks for the same method and body at the new address, so following it would hand the row
// to another place. It counts as a passing failure, not a refusal: both rows stay queued and
// neither is set aside.
TEST(Subida, UnaRedireccionNoSeSigueYLaColaQueda) {
  NubeFalsa nube;
  nube.espacio().guion(Json{{"servicio", "nube"}, {"metodo", "POST"}, {"respuesta", {{"redirigir", 307}}}});
  HubNube hub(nube);
  hub.encolar(upsert("mesas", "m1", Json::object()));
  hub.encolar(upsert("mesas", "m2", Json::object()));
  EXPECT_EQ(hub.ciclo(), FinCiclo::fuera_de_linea);
  EXPECT_EQ(nube.espacio().trampa(), 0u);
  EXPECT_EQ(hub.entero("select count(*) from cola_nube"), 2);
  EXPECT_EQ(hub.entero("select count(*) from cola_rechazada"), 0);
  EXPECT_EQ(hub.estado().error_nube.copia(), std::optional<std::string>("307: redirección no seguida"));
}

// The cloud has taken the row but the hub cannot remove it from the queue. Going on in the same
// cycle would find the same head and send it again without end, so the cycle stops with the
// store's error.
TEST(Subida, UnaBajaDeLaColaQueFallaTerminaElCicloSinRepetir) {
  NubeFalsa nube;
  HubNube hub(nube);
  hub.encolar(upsert("mesas", "m1", Json::object()));
  // An aborting trigger makes deletes from the queue fail while reads and inserts still work.
  hub.sql_local(
      "create trigger sin_bajas before delete on cola_nube begin select raise(abort, 'disco de prueba'); end");
  EXPECT_EQ(hub.ciclo(), FinCiclo::fuera_de_linea);
  EXPECT_EQ(nube.lecturas().size(), 1u) << "one request only";
  EXPECT_EQ(hub.estado().error_nube.copia(), std::optional<std::string>("disco de prueba"));
  EXPECT_EQ(hub.entero("select count(*) from cola_nube"), 1);

  // A refused row whose move fails stays at the head, and no notice goes out for it.
  nube.espacio().guion(
      Json{{"servicio", "nube"}, {"metodo", "POST"}, {"respuesta", {{"estado", 422}, {"cuerpo", "no"}}}});
  EXPECT_EQ(hub.ciclo(), FinCiclo::fuera_de_linea);
  EXPECT_EQ(nube.lecturas().size(), 2u);
  // Moving a row means an insert into `cola_rechazada` and a delete from the queue. The delete
  // fails here, and the insert is undone with it, so the row is not in both tables.
  EXPECT_EQ(hub.entero("select count(*) from cola_rechazada"), 0) << "the move is one transaction";
  EXPECT_TRUE(hub.eventos("aviso").empty());
  // The 422 script has no `veces` and still answers, so once deletes work again the row is set
  // aside with its one notice.
  hub.sql_local("drop trigger sin_bajas");
  EXPECT_EQ(hub.ciclo(), FinCiclo::en_linea);
  EXPECT_EQ(hub.entero("select count(*) from cola_rechazada"), 1);
  EXPECT_EQ(hub.eventos("aviso").size(), 1u);
}

// Text that cannot be parsed would fail the same way on every cycle, so leaving it at the head
// would block what follows. It is set aside with its original text, which keeps it readable for
// whoever looks into it.
TEST(Subida, UnaOpIlegibleSeApartaYNoDetieneLaCola) {
  NubeFalsa nube;
  HubNube hub(nube);
  const std::int64_t n = hub.encolar("{no es json");
  hub.encolar(upsert("mesas", "m1", Json::object()));
  EXPECT_EQ(hub.ciclo(), FinCiclo::en_linea);
  EXPECT_EQ(hub.filas("select n, op, error from cola_rechazada"),
            (std::vector<std::vector<std::string>>{{std::to_string(n), "{no es json", "op ilegible"}}));
  EXPECT_EQ(hub.eventos("aviso").size(), 1u);
  EXPECT_EQ(ids_en_nube(nube, "mesas"), (std::vector<std::string>{"m1"}));
}

TEST(Subida, IdsQueNoCambianElFiltro) {
  NubeFalsa nube;
  HubNube hub(nube);
  // Read loosely, "a+b" would be "a b", "%41" would be "A", and "&" or "#" would end the filter.
  const std::vector<std::string> raros = {"a+b", "%41", "x&id=neq.zz", "h#1", "c\"d", "e\\"};
  // Rows that a misread filter could delete in place of the intended ones. They are stored next to
  // the odd ids, and the five must survive the delete.
  const std::vector<std::string> testigos = {"A", "a b", "x", "h", "zz"};
  for (const auto& id : raros) hub.encolar(upsert("mesas", id, Json::object()));
  for (const auto& id : testigos) hub.encolar(upsert("mesas", id, Json::object()));
  hub.encolar(borrado("mesas", Json(raros)));
  EXPECT_EQ(hub.ciclo(), FinCiclo::en_linea);
  auto quedan = ids_en_nube(nube, "mesas");
  auto esperados = testigos;
  // Both lists are sorted here, in byte order, because the database may order punctuation and
  // capitals differently.
  std::sort(esperados.begin(), esperados.end());
  std::sort(quedan.begin(), quedan.end());
  EXPECT_EQ(quedan, esperados);
  // Quotes and backslashes get a backslash first and the result is then percent-encoded: c"d
  // becomes c\"d and travels as c%5C%22d. A percent sign becomes %25, so %41 travels as %2541.
  EXPECT_EQ(
      escrituras(nube).back(),
      "DELETE mesas?id=in.(%22a%2Bb%22,%22%2541%22,%22x%26id%3Dneq.zz%22,%22h%231%22,%22c%5C%22d%22,%22e%5C%5C%22)");
}

TEST(Subida, UnCuerpoDeErrorLargoSeCorta) {
  NubeFalsa nube;
  // The text is 10,000 characters but 10,001 bytes, as ñ takes two in UTF-8.
  const std::string largo = std::string(9999, 'x') + "ñ";
  // Each answer is given once: the 400 goes to p1, which is set aside, and the 503 to p2, which
  // stays. One cycle thus covers both places where an error text is kept.
  for (unsigned estado : {400u, 503u})
    nube.espacio().guion(Json{{"servicio", "nube"},
                              {"metodo", "POST"},
                              {"veces", 1},
                              {"respuesta", {{"estado", estado}, {"cuerpo", largo}}}});
  HubNube hub(nube);
  hub.encolar(upsert("productos", "p1", Json::object()));
  hub.encolar(upsert("productos", "p2", Json::object()));
  EXPECT_EQ(hub.ciclo(), FinCiclo::fuera_de_linea);
  const std::string cortado = std::string(2000, 'x') + "…";
  EXPECT_EQ(hub.filas("select error from cola_rechazada")[0][0], "400: upsert productos: " + cortado);
  EXPECT_EQ(hub.estado().error_nube.copia(), std::optional<std::string>("503: upsert productos: " + cortado));
  // The limit counts characters, not bytes: 1999 x and one ñ are 2001 bytes but 2000 characters,
  // so nothing is cut.
  EXPECT_EQ(cuerpo_para_mensaje(std::string(1999, 'x') + "ñ"), std::string(1999, 'x') + "ñ");
  // A byte that is not valid UTF-8 turns into U+FFFD, the three bytes EF BF BD.
  EXPECT_EQ(cuerpo_para_mensaje("a\xff"), "a\xEF\xBF\xBD");
}

// A cycle's requests (sign-in, writes, the pull) share one kept connection. When the cloud
// stores a change and the connection then drops unanswered, the client does not send it again:
// the cycle ends offline with the row at the head, and the next cycle's own retry sends it.
TEST(Subida, UnaConexionPorCicloYUnCorteNoRepiteElEnvio) {
  NubeFalsa nube;
  // The second write is really carried out and the connection closes before the answer, so the hub
  // cannot know that p2 was stored.
  nube.espacio().guion(Json{
      {"servicio", "nube"}, {"metodo", "POST"}, {"llamada", 2}, {"respuesta", {{"real", true}, {"cerrar", true}}}});
  HubNube hub(nube);
  for (const char* id : {"p1", "p2", "p3"}) hub.encolar(upsert("productos", id, {{"nombre", id}}));
  EXPECT_EQ(hub.ciclo(), FinCiclo::fuera_de_linea);
  EXPECT_EQ(escrituras(nube), (std::vector<std::string>{"POST productos", "POST productos"}));
  EXPECT_EQ(ids_en_nube(nube, "productos"), (std::vector<std::string>{"p1", "p2"}));
  EXPECT_EQ(hub.estado().error_nube.copia(), std::optional<std::string>(saliente::CORTADA));
  // Only p1 has left the queue; p2 is already in the cloud yet still waits together with p3.
  EXPECT_EQ(hub.entero("select count(*) from cola_nube"), 2);

  EXPECT_EQ(hub.ciclo(), FinCiclo::en_linea);
  // Two writes from each cycle: p2 is sent twice, and since the second is a merge by id the cloud
  // still holds one p2.
  EXPECT_EQ(escrituras(nube).size(), 4u);
  EXPECT_EQ(ids_en_nube(nube, "productos"), (std::vector<std::string>{"p1", "p2", "p3"}));
  EXPECT_EQ(hub.entero("select count(*) from cola_nube"), 0);

  const auto todas = nube.espacio().peticiones();
  ASSERT_GT(todas.size(), 6u);
  std::set<unsigned> primera, segunda;
  // `peticiones` without a service includes the sign-in, so the first three requests are the
  // sign-in, p1 and p2; the rest belong to the second cycle. A set of size one means a single
  // connection.
  for (std::size_t i = 0; i < todas.size(); ++i) (i < 3 ? primera : segunda).insert(todas[i].conexion);
  EXPECT_EQ(primera.size(), 1u) << "sign-in and two writes on one connection";
  EXPECT_EQ(segunda.size(), 1u) << "the next cycle's writes and pull on one new connection";
  EXPECT_NE(*primera.begin(), *segunda.begin());
}

}  // namespace
}  // namespace velantro
