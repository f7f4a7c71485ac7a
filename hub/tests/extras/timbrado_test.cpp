// The invoice-stamping relay: the address rule and the path filter as tables, the handler
// in-process against the stamping fake (rights, settings, what is forwarded and what comes
// back, the faults), the token that follows its address, and a real hub on loopback.
#include "extras/timbrado.hpp"

#include <gtest/gtest.h>

#include "api/ops.hpp"
#include "api/timbrado.hpp"
#include "http/servir_carpeta.hpp"
#include "reglas/aplicar.hpp"
#include "reglas/credenciales.hpp"
#include "soporte/documentos.hpp"
#include "soporte/envios_servicios.hpp"
#include "soporte/hub_prueba.hpp"

namespace velantro {
namespace {

using namespace pruebas;

// Saved by the fixture as the service's token. relevar searches each answer body for this text and
// the forwarding test expects it in x-token, so it must not be a word that a normal answer could
// contain.
constexpr std::string_view TOKEN_TIMBRADO = "timbrado-token-secreto-3b7e";  // the fake's account

TEST(DireccionTimbrado, SoloHttpsOLaMismaComputadora) {
  struct Caso {
    std::string url;
    bool local, pasa;
  };
  for (const Caso& c :
       {Caso{"https://timbrado.mx", false, true}, Caso{"https://timbrado.mx", true, true},
        Caso{"http://127.0.0.1:9", false, false}, Caso{"http://127.0.0.1:9", true, true},
        Caso{"http://127.0.0.1", true, true}, Caso{"http://localhost/api", true, true},
        Caso{"http://localhost:8080", true, true}, Caso{"http://localhost.evil", true, false},
        Caso{"http://localhost@evil.mx", true, false}, Caso{"http://127.0.0.10", true, true},
        Caso{"http://[::1]:9", true, true}, Caso{"http://localhost:1@evil.mx/", true, false},
        Caso{"http://127.0.0.1:x@[::1]:9", true, false}, Caso{"http://127.0.0.1.evil.mx", true, false},
        Caso{"http://192.168.1.20:9", true, false}, Caso{"HTTPS://timbrado.mx", true, true},
        Caso{"HTTP://127.0.0.1", true, true}, Caso{"ftp://127.0.0.1", true, false}, Caso{"", true, false}})
    EXPECT_EQ(direccion_timbrado_permitida(c.url, c.local), c.pasa) << c.url << " local=" << c.local;
}

// The tail is decoded once, judged, and encoded again, so the result is what may be appended to
// the service's address. nullopt means the relay must refuse.
TEST(RutaTimbrado, SoloLasRutasDelServicioYUnSegmento) {
  struct Caso {
    std::string cruda;  // the request tail after /api/timbrado/, before decoding
    std::optional<std::string> ruta;
  };
  // "pdf/a%252Fb" decodes to the id "a%2Fb" and goes out as "a%252Fb" again; decoding twice would
  // turn it into two segments. "pdf/%2e%2e" decodes to ".." and is refused, but "..F" is an
  // ordinary id. timbrar and estado accept nothing after them, pdf needs one id that is not empty,
  // and a broken escape such as "%zz" or "a%2" is refused whole.
  for (const Caso& c :
       {Caso{"timbrar", "timbrar"}, Caso{"csd", "csd"}, Caso{"estado", "estado"}, Caso{"pdf/abc", "pdf/abc"},
        Caso{"xml/F-1_a.b~", "xml/F-1_a.b~"}, Caso{"correo/F1", "correo/F1"}, Caso{"cancelar/F1", "cancelar/F1"},
        // decoded once, sent encoded once: an encoded "/" stays inside the id
        Caso{"pdf/a%2Fb", "pdf/a%2Fb"}, Caso{"pdf/F%2012%3Fx", "pdf/F%2012%3Fx"}, Caso{"pdf/a%252Fb", "pdf/a%252Fb"},
        Caso{"pdf/%C3%B1", "pdf/%C3%B1"}, Caso{"pdf/..F", "pdf/..F"}, Caso{"pdf/%2e%2e", std::nullopt},
        Caso{"pdf/..", std::nullopt}, Caso{"pdf/.", std::nullopt}, Caso{"pdf/", std::nullopt},
        Caso{"pdf/../x", std::nullopt}, Caso{"pdf/a/b", std::nullopt}, Caso{"pdf", std::nullopt},
        Caso{"pdf/%zz", std::nullopt}, Caso{"pdf/a%2", std::nullopt}, Caso{"%2e%2e", std::nullopt},
        Caso{"..", std::nullopt}, Caso{"otra", std::nullopt}, Caso{"timbrar/x", std::nullopt},
        Caso{"estado/", std::nullopt}, Caso{"%2Fpdf%2FF1", std::nullopt}, Caso{"/estado", std::nullopt},
        Caso{"Timbrar", std::nullopt}, Caso{"", std::nullopt}})
    EXPECT_EQ(ruta_de_servicio(c.cruda), c.ruta) << c.cruda;
}

// Calls the handler directly, without a client socket, while the relay's own request does travel
// to the fake in espacio. A test therefore has two ends to check: the answer from relevar and what
// the fake recorded, in recibidas.
class Timbrado : public EnviosPrueba {
 public:
  Timbrado() {
    // The fake's base address is plain http, so this entry must exist before a relay can reach it.
    // SinLaVariableLocalSoloHttps erases it and gets a 400 for the same settings.
    h().servicios.entorno->insert_or_assign(std::string(VARIABLE_TIMBRADO_LOCAL), "");
    // Ample for a local fake, yet short enough that a hung call ends the test soon. The tests on
    // slowness and on the 25 MiB body set their own limit.
    h().servicios.timbrado = std::chrono::milliseconds(3000);
    servicio(espacio.base_timbrado());
  }
  // Takes Json instead of strings so that a test can save null or a number where the hub expects
  // text. It writes the document without going through /api/ops, which lets
  // ElTokenSigueASuDireccion put the token back after a write has cleared it.
  void servicio(Json url, Json token = std::string(TOKEN_TIMBRADO)) {
    guardar("ajustes", "unico",
            Json{{"facturacion", {{"servicio", {{"url", std::move(url)}, {"token", std::move(token)}}}}}});
  }
  // Sends one request as the given person. admin and mesero travel with a session, tecnico with
  // its own x-super header, and the remaining values add no credential. cola is placed in the path
  // as written, so a caller passes it already percent-encoded.
  Respuesta relevar(std::string metodo, std::string cola, std::string cuerpo = {}, Quien q = Quien::admin) {
    Cabeceras extra;
    if (q == Quien::admin) extra.emplace_back("x-sesion", sesion_admin());
    if (q == Quien::tecnico) extra.emplace_back("x-super", std::string(TOKEN_TECNICO));
    if (q == Quien::mesero) extra.emplace_back("x-sesion", sesion("e-mesero", "Beto", {"comedor"}));
    // A header the service has no use for. LoQueSeReenviaYLoQueVuelve checks that the fake did not
    // receive it, which shows that client headers are not copied across.
    extra.emplace_back("x-otra", "no-se-reenvia");
    auto p = peticion(std::move(metodo), "/api/timbrado/" + cola, std::move(cuerpo), IP_TABLETA, std::move(extra));
    Respuesta r = final(api_timbrado(hub(), p));
    // Runs on every call made through this helper, refusals and faults included, so each test here
    // also checks that the token does not come back to the client.
    EXPECT_EQ(r.cuerpo.find(TOKEN_TIMBRADO), std::string::npos);
    return r;
  }
  // In order of arrival. An empty list is how the tests show that a refusal happened before
  // anything left the hub.
  std::vector<Grabada> recibidas() { return espacio.peticiones("timbrado"); }
};

TEST_F(Timbrado, QuienPuedeYQueFaltaEnLosAjustes) {
  // None of these three carries an administrator's session or the technician's token, and they get
  // one and the same message.
  for (Quien q : {Quien::mesero, Quien::sin_sesion, Quien::caja}) {
    const Respuesta r = relevar("GET", "estado", {}, q);
    EXPECT_EQ(r.estado, 403u) << nombre_de(q);
    EXPECT_EQ(cuerpo_de(r), error_de("La facturación se hace en Administración"));
  }
  EXPECT_EQ(relevar("GET", "estado", {}, Quien::tecnico).estado, 200u);
  // An empty address, an empty token, a token that is a number and two nulls all count as "not
  // configured": 409 with one message, whichever half is missing.
  for (auto [url, token] : {std::pair<Json, Json>{"", std::string(TOKEN_TIMBRADO)},
                            {espacio.base_timbrado(), ""},
                            {espacio.base_timbrado(), 5},
                            {nullptr, nullptr}}) {
    servicio(url, token);
    const Respuesta r = relevar("GET", "estado");
    EXPECT_EQ(r.estado, 409u) << url << " " << token;
    EXPECT_EQ(cuerpo_de(r), error_de(SIN_SERVICIO_TIMBRADO));
  }
  // The dining room is refused before the settings are read.
  h().bd.con([](bd::Conexion& c) { ASSERT_TRUE(c.ejecutar("drop table ajustes")); });
  // With the table gone, reading the settings would fail, so a 403 here can only come from the
  // rights check running first.
  EXPECT_EQ(relevar("GET", "estado", {}, Quien::mesero).estado, 403u);
  // The single request is the technician's 200 above; the 403s and 409s sent nothing.
  EXPECT_TRUE(recibidas().size() == 1u);
}

TEST_F(Timbrado, SinLaVariableLocalSoloHttps) {
  // The saved address is still the fake's http one; only the permission for it is gone.
  h().servicios.entorno->erase(std::string(VARIABLE_TIMBRADO_LOCAL));
  const Respuesta r = relevar("GET", "estado");
  EXPECT_EQ(r.estado, 400u);
  EXPECT_EQ(cuerpo_de(r), error_de(TIMBRADO_NO_HTTPS));
  // Over https with the test's CA the same call goes through.
  servicio(espacio.base_timbrado_tls() + "///");
  // The address was saved with three trailing slashes, and the fake still recognises the route, so
  // they are removed before the path is joined.
  const Respuesta tls = relevar("GET", "pdf/F12");
  EXPECT_EQ(tls.estado, 200u) << tls.cuerpo;
  EXPECT_EQ(cuerpo_de(tls), (Json{{"contenido", "pdf-de-F12"}}));
}

TEST_F(Timbrado, LoQueSeReenviaYLoQueVuelve) {
  // Extra slashes at the end, so the exact destinations compared below also prove that they are
  // trimmed.
  servicio(espacio.base_timbrado() + "//");
  const std::string factura = R"({"receptor":"XAXX010101000","total":116})";
  const Respuesta timbrar = relevar("POST", "timbrar", factura);
  EXPECT_EQ(timbrar.estado, 200u);
  EXPECT_EQ(*timbrar.cabecera("content-type"), "application/json");
  EXPECT_EQ(cuerpo_de(timbrar)["folio"], 12);
  const Respuesta pdf = relevar("GET", "pdf/F12x");
  EXPECT_EQ(cuerpo_de(pdf), (Json{{"contenido", "pdf-de-F12x"}}));
  // A POST without a body must arrive as an empty body, which r[2] checks.
  const Respuesta vacio = relevar("POST", "csd");
  relevar("GET", "xml/a%2Fb%20c");

  // Indexes follow the calls above: 0 timbrar, 1 pdf, 2 csd, 3 xml. Adding a call in between
  // shifts them.
  auto r = recibidas();
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[3].destino, "/e/" + espacio.id() + "/timbrado/xml/a%2Fb%20c");  // one id, encoded once
  const std::string base = "/e/" + espacio.id() + "/timbrado/";
  EXPECT_EQ(r[0].metodo, "POST");
  EXPECT_EQ(r[0].destino, base + "timbrar");
  // Compared as text, not as parsed JSON: the invoice must go out byte for byte as the client
  // wrote it.
  EXPECT_EQ(r[0].cuerpo, factura);
  EXPECT_EQ(r[1].metodo, "GET");
  EXPECT_EQ(r[1].destino, base + "pdf/F12x");  // no query
  EXPECT_EQ(r[1].cuerpo, "");
  EXPECT_EQ(r[2].cuerpo, "");
  for (const auto& g : r) {
    EXPECT_EQ(*g.cabecera("x-token"), TOKEN_TIMBRADO);
    // Set by the relay even on the GETs, which have no body.
    EXPECT_EQ(*g.cabecera("content-type"), "application/json");
    EXPECT_EQ(g.cabecera("x-otra"), nullptr);
    // The session belongs to the hub and must not reach an outside service.
    EXPECT_EQ(g.cabecera("x-sesion"), nullptr);
  }
}

// The relay keeps its connection to the service; a stamping request that the service took and
// then dropped the connection on is answered 502 and never sent again (an invoice stamped twice).
TEST_F(Timbrado, UnaConexionGuardadaYUnTimbradoCortadoNoSeRepite) {
  // The script applies to the second call, because the estado request comes first. "real" with
  // "cerrar" makes the fake do its normal work and then drop the connection, so the hub cannot
  // tell whether the invoice was stamped.
  espacio.guion({{"servicio", "timbrado"},
                 {"metodo", "POST"},
                 {"llamada", 2},
                 {"respuesta", {{"real", true}, {"cerrar", true}}}});
  // Opens the connection that the stamping request then reuses. Without it the cut would fall on a
  // new connection, and the case of a kept one would go untested.
  EXPECT_EQ(relevar("GET", "estado").estado, 200u);
  const Respuesta cortado = relevar("POST", "timbrar", R"({"total":116})");
  EXPECT_EQ(cortado.estado, 502u);
  EXPECT_EQ(cuerpo_de(cortado), error_de(SIN_TIMBRADO));
  EXPECT_EQ(relevar("GET", "estado").estado, 200u);
  auto r = recibidas();
  // Two estado calls and one POST. A resend of the stamping would make this four.
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[1].metodo, "POST");
  // Same connection for the first two, so it was kept open; the third needs a new one because the
  // fake closed it.
  EXPECT_EQ(r[1].conexion, r[0].conexion);
  EXPECT_NE(r[2].conexion, r[1].conexion);
}

TEST_F(Timbrado, LasRespuestasDelServicioPasanComoVienen) {
  // The fixture's 3 seconds could run out before the large body arrives, and the test would then
  // see the timeout's message instead of the size one.
  h().servicios.timbrado = std::chrono::milliseconds(30000);  // 25 MiB on a busy machine
  const std::string html = "<html><body>RFC inválido</body></html>";
  // The scripts are tied to the call number, so the five relevar calls below must keep this order.
  espacio.guion({{"servicio", "timbrado"},
                 {"llamada", 1},
                 {"respuesta",
                  {{"estado", 422},
                   {"cabeceras", Json::array({Json::array({"Content-Type", "text/html"})})},
                   {"cuerpo", html}}}});
  espacio.guion({{"servicio", "timbrado"}, {"llamada", 2}, {"respuesta", {{"redirigir", 302}}}});
  // Announces 5000 bytes and sends far fewer. The relay must report a failure rather than pass on
  // the piece under the 200 it already read.
  espacio.guion({{"servicio", "timbrado"},
                 {"llamada", 3},
                 {"respuesta", {{"estado", 200}, {"cuerpo", R"({"contenido":"cortado"})"}, {"content_length", 5000}}}});
  espacio.guion(
      {{"servicio", "timbrado"}, {"llamada", 4}, {"respuesta", {{"estado", 200}, {"relleno", 25 * 1024 * 1024}}}});
  espacio.guion(
      {{"servicio", "timbrado"}, {"llamada", 5}, {"respuesta", {{"estado", 401}, {"cuerpo", R"({"error":"x"})"}}}});

  const Respuesta invalido = relevar("POST", "timbrar", "{}");
  EXPECT_EQ(invalido.estado, 422u);
  // The service said text/html. Status and body pass untouched, but the type is fixed to JSON, and
  // the header count below shows that nothing else was copied.
  EXPECT_EQ(*invalido.cabecera("content-type"), "application/json");
  EXPECT_EQ(invalido.cuerpo, html);
  EXPECT_EQ(invalido.cabeceras.size(), 1u);

  const Respuesta movido = relevar("GET", "pdf/F1");
  // The redirect is handed back without its location and is not followed, so the token does not
  // travel to wherever the service points.
  EXPECT_EQ(movido.estado, 302u);
  EXPECT_EQ(movido.cabecera("location"), nullptr);
  EXPECT_EQ(espacio.trampa(), 0u);

  const Respuesta cortado = relevar("GET", "xml/F1");
  EXPECT_EQ(cortado.estado, 502u);
  EXPECT_EQ(cuerpo_de(cortado), error_de(SIN_TIMBRADO));

  const Respuesta enorme = relevar("GET", "pdf/F2");
  // Too much data is a fault of its own with its own message, so it can be told apart from a
  // service that did not answer.
  EXPECT_EQ(enorme.estado, 502u);
  EXPECT_EQ(cuerpo_de(enorme), error_de(TIMBRADO_MUY_GRANDE));

  const Respuesta no_autorizado = relevar("GET", "estado");
  // A 401 from the service reaches the client as it came; it is not turned into one of the hub's
  // own errors.
  EXPECT_EQ(no_autorizado.estado, 401u);
  EXPECT_EQ(no_autorizado.cuerpo, R"({"error":"x"})");
}

TEST_F(Timbrado, UnaRutaQueSubeNoSaleConElToken) {
  // Climbing paths, plain and encoded, next to routes that do not exist. They share one answer,
  // and ".%C3%B1." is here because it has dots at both ends without being a dot segment; it fails
  // as an unknown route.
  for (std::string cola : {"..", "%2e%2e", "%2E%2E/x", "./x", "pdf/../x", "pdf/%2e%2e", "pdf/../../x", ".%C3%B1.",
                           "%zz", "otra", "timbrar/x", "pdf/a/b", "%2Fpdf%2FF1"}) {
    const Respuesta r = relevar("GET", cola);
    EXPECT_EQ(r.estado, 400u) << cola;
    EXPECT_EQ(cuerpo_de(r), error_de(RUTA_TIMBRADO_INVALIDA)) << cola;
  }
  // Both ends are checked: no request reached the stamping service, and none landed outside its
  // path either.
  EXPECT_EQ(espacio.canario(), 0u);
  EXPECT_TRUE(recibidas().empty());
}

TEST_F(Timbrado, SinRespuestaATiempo) {
  // The limit is 300 ms and the fake waits 4000. Finishing under 3000 proves that the limit ended
  // the call and not the late answer, with room for a slow machine.
  h().servicios.timbrado = std::chrono::milliseconds(300);
  espacio.guion({{"servicio", "timbrado"}, {"respuesta", {{"demora_ms", 4000}}}});
  const auto t0 = std::chrono::steady_clock::now();
  const Respuesta r = relevar("GET", "estado");
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(3000));
  EXPECT_EQ(r.estado, 502u);
  EXPECT_EQ(cuerpo_de(r), error_de(SIN_TIMBRADO));
  // Nothing listening: the same answer.
  servicio(espacio.oyente("rechaza") + "/timbrado");
  // A refused connection and a timeout give the client the same message.
  EXPECT_EQ(cuerpo_de(relevar("GET", "estado")), error_de(SIN_TIMBRADO));
}

// The settings as an administrator's device writes them, through POST /api/ops.
TEST_F(Timbrado, ElTokenSigueASuDireccion) {
  const std::string admin = sesion_admin();
  // Writes through the same handler a device uses, so the rule that keeps or clears the token is
  // applied. An ASSERT inside a lambda leaves only the lambda, so the test goes on after a failed
  // write.
  auto escribir = [&](Json servicio) {
    Json lote{
        {"ops", Json::array({Json{
                    {"tabla", "ajustes"},
                    {"tipo", "upsert"},
                    {"filas", Json::array({Json{{"id", "unico"},
                                                {"datos", Json{{"facturacion", {{"servicio", servicio}}}}}}})}}})}};
    auto p = post("/api/ops", lote, IP_TABLETA, admin);
    const Respuesta r = pruebas::respuesta_final(api_ops(hub(), p));
    ASSERT_EQ(r.estado, 200u) << r.cuerpo;
  };
  // Reads the stored document and not an answer of the hub, so it sees the token really kept.
  auto guardado = [&] { return leer("ajustes", "unico")->at("facturacion").at("servicio").at("token"); };
  const std::string propia = espacio.base_timbrado();
  // The same fake by its TLS address. For the hub it is a different address, which is what matters
  // here.
  const std::string ajena = espacio.base_timbrado_tls();

  escribir(Json{{"url", propia}, {"token", "******"}});  // same address: the token stays
  EXPECT_EQ(guardado(), TOKEN_TIMBRADO);
  escribir(Json{{"url", propia}, {"token", ""}});
  EXPECT_EQ(guardado(), TOKEN_TIMBRADO);
  // Both ways of saying "token unchanged", the mask and the empty text, must lose the token when
  // the address changes; otherwise a device could send it to a server of its choosing. Each turn
  // starts from servicio(propia) because the previous one cleared it.
  for (Json vuelta : {Json("******"), Json("")}) {
    servicio(propia);
    escribir(Json{{"url", ajena}, {"token", vuelta}});
    EXPECT_EQ(guardado(), "") << vuelta;
    EXPECT_EQ(relevar("GET", "estado").estado, 409u);
  }
  // A token typed in full replaces the old one even though the address is the same.
  escribir(Json{{"url", propia}, {"token", "otro-token"}});
  EXPECT_EQ(guardado(), "otro-token");
  // The hub's own writes (a cloud pull, a restore) keep it for the same address only.
  servicio(propia);
  // Goes straight to aplicar_ops with the system's credentials, so the rule is shown to live in
  // the shared write path and not in the /api/ops handler.
  h().bd.con([&](bd::Conexion& c) {
    auto r = aplicar_ops(
        c,
        {Operacion{"ajustes", "upsert",
                   std::vector<Fila>{fila_nueva(
                       "unico", Json{{"facturacion", {{"servicio", {{"url", propia}, {"token", "******"}}}}}})},
                   std::nullopt}},
        false, credenciales_sistema(), {});
    ASSERT_TRUE(r) << r.error().mensaje;
  });
  EXPECT_EQ(guardado(), TOKEN_TIMBRADO);
  h().bd.con([&](bd::Conexion& c) {
    auto r =
        aplicar_ops(c,
                    {Operacion{"ajustes", "upsert",
                               std::vector<Fila>{fila_nueva(
                                   "unico", Json{{"facturacion", {{"servicio", {{"url", ajena}, {"token", ""}}}}}})},
                               std::nullopt}},
                    false, credenciales_sistema(), {});
    ASSERT_TRUE(r) << r.error().mensaje;
  });
  EXPECT_EQ(guardado(), "");
  EXPECT_EQ(relevar("GET", "estado").estado, 409u);
  // Every relay attempted in this test ended in 409 for lack of a token, so the fake saw none.
  EXPECT_TRUE(recibidas().empty());
}

TEST_F(Timbrado, UnaDireccionConUsuarioNoLlevaElToken) {
  for (const std::string_view disfraz : {"127.0.0.1:x@", "localhost:1@"}) {
    std::string url = espacio.base_timbrado();
    url.insert(url.find("://") + 3, disfraz);
    servicio(url);
    const Respuesta r = relevar("GET", "estado");
    // 400 and not 409: the settings are complete, and it is the address itself that is refused.
    EXPECT_EQ(r.estado, 400u) << url;
    EXPECT_EQ(cuerpo_de(r), error_de(saliente::DIRECCION_CON_USUARIO)) << url;
  }
  EXPECT_TRUE(recibidas().empty());
}

TEST(TimbradoEnUnHub, RutaDecodificadaPorLaRedYSinUbicacion) {
  Espacio espacio = Espacio::nuevo();
  // The callback fills in the options, which is why the variable and the time limit are set here;
  // the settings and the session need the built hub and come after.
  HubPrueba hub([&](OpcionesHub& o) {
    o.servicios.entorno->insert_or_assign(std::string(VARIABLE_TIMBRADO_LOCAL), "1");
    o.servicios.timbrado = std::chrono::milliseconds(3000);
  });
  hub.estado().bd.con([&](bd::Conexion& c) {
    ASSERT_TRUE(sembrar_documento(
        c, "ajustes", "unico",
        Json{{"facturacion", {{"servicio", {{"url", espacio.base_timbrado()}, {"token", TOKEN_TIMBRADO}}}}}}, 1));
  });
  // Sessions are stored under the hash of their token while the request carries the plain one. The
  // expiry is one hour ahead of the hub's clock, in milliseconds.
  hub.estado().sesiones.con([&](auto& t) {
    t[sha256_hex("tk-admin")] = SesionEmp{"e-admin", "Ana", {"admin"}, true, hub.estado().ahora() + 3'600'000};
  });
  // Call 2 is the estado request; the pdf one is call 1.
  espacio.guion({{"servicio", "timbrado"}, {"llamada", 2}, {"respuesta", {{"redirigir", 302}}}});
  const CabecerasHttp cab{{"x-sesion", "tk-admin"}};
  // The query must be dropped on the way: r[0] below ends in F12x with no "?dl=1".
  auto pdf = hub.pedir("GET", "/api/timbrado/pdf/F12x?dl=1", {}, cab);
  ASSERT_TRUE(pdf);
  EXPECT_EQ(pdf->estado, 200u) << pdf->cuerpo;
  EXPECT_EQ(pdf->cuerpo, R"({"contenido":"pdf-de-F12x"})");
  auto movido = hub.pedir("GET", "/api/timbrado/estado", {}, cab);
  ASSERT_TRUE(movido);
  EXPECT_EQ(movido->estado, 302u);
  EXPECT_EQ(movido->cabecera("location"), nullptr);
  // Sent still encoded, so this covers the hub's own parsing of the path, which the in-process
  // tests skip.
  auto subir = hub.pedir("GET", "/api/timbrado/%2e%2e/x", {}, cab);
  ASSERT_TRUE(subir);
  EXPECT_EQ(subir->estado, 400u);
  EXPECT_EQ(espacio.canario(), 0u);
  auto r = espacio.peticiones("timbrado");
  // The climbing path left no third request.
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].destino, "/e/" + espacio.id() + "/timbrado/pdf/F12x");
}

}  // namespace
}  // namespace velantro
