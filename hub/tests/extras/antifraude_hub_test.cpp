// Three cancellations by one person through POST /api/ops on a started hub: one alert stored,
// broadcast with sender "caja" and announced, the mail and the message at the fakes; a fourth
// gives nothing. The answers never wait for any of it.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "bd/almacen.hpp"
#include "comun/cripto.hpp"
#include "comun/tiempo.hpp"
#include "soporte/cliente_ws.hpp"
#include "soporte/documentos.hpp"
#include "soporte/hub_prueba.hpp"
#include "soporte/servicios_prueba.hpp"

namespace velantro {
namespace {

using namespace pruebas;

// Both tests run the same path from end to end. They point the mail and WhatsApp addresses at one
// fake server, seed settings, shift, accounts and lines straight into the database, register a
// session, and then send batches over HTTP. The hub writes its own log entries from those batches
// and reviews them, so results are read in three places: the websocket, the bitacora table and the
// requests the fake received. Seeding and the session must come before the first batch.
const std::string ALERTA = "⚠ Cancelaciones del mismo usuario: Ana lleva 3 en 30 min";

// The seeded row and the row sent later are both built here, so a cancelled line differs from the
// stored one by its "cancelada" member alone, plus "cuentaId" where a test replaces it.
Json linea(int i) {
  return Json{{"id", fmt::format("l{}", i)}, {"cuentaId", "c1"}, {"precio", 25}, {"nombreProducto", "Taco"}};
}

TEST(AntifraudeEnUnHub, TresCancelacionesUnaAlerta) {
  // Declared before the hub so that it is destroyed after it: the hub may still be sending to this
  // server while it shuts down.
  Espacio espacio = Espacio::nuevo();
  HubPrueba hub([&](OpcionesHub& o) {
    o.servicios.entorno->insert_or_assign("VELANTRO_CORREO_URL", espacio.base());
    o.servicios.entorno->insert_or_assign("VELANTRO_WHATSAPP_URL", espacio.base());
    o.servicios.ca = ca_falsos();
  });
  EstadoHub& h = hub.estado();
  h.config.con([](Config& c) {
    c.correo = ConfigCorreo{std::string(LLAVE_CORREO), "caja@fonda.mx"};
    c.whatsapp_token = std::string(TOKEN_WHATSAPP);
  });
  h.bd.con([&](bd::Conexion& c) {
    // No "reglas" here, so the default of three cancellations in 30 minutes applies. No business
    // name either, which is why the mail subject and the template below say "tu restaurante".
    const Json ajustes{{"funciones", {{"antifraude", true}}},
                       {"antifraude", {{"correo", "duena@fonda.mx"}}},
                       {"mensajeria",
                        {{"whatsapp",
                          {{"activo", true},
                           {"avisos", {{"antifraude", true}}},
                           {"phoneNumberId", "1234567890"},
                           {"telefonoDueno", "5512345678"},
                           {"plantillas", {{"antifraude", "alerta_antifraude"}}}}}}}};
    // A failed ASSERT inside a lambda leaves the lambda, not the test; the test then runs on with
    // incomplete data and fails again further down.
    ASSERT_TRUE(sembrar_documento(c, "ajustes", "unico", ajustes, 1));
    ASSERT_TRUE(sembrar_documento(c, "turnos", "t1", Json{{"id", "t1"}}, 1));
    ASSERT_TRUE(
        sembrar_documento(c, "cuentas", "c1", Json{{"id", "c1"}, {"turnoId", "t1"}, {"estatus", "abierta"}}, 1));
    for (int i = 1; i <= 4; ++i) ASSERT_TRUE(sembrar_documento(c, "lineas", fmt::format("l{}", i), linea(i), 1));
  });
  // The session is stored under the SHA-256 hex of the token, while requests carry the plain token
  // in x-sesion. Its name matches the "por" of the cancellations, and its time lies one hour ahead
  // of the hub's own clock.
  h.sesiones.con([&](auto& t) {
    t[sha256_hex("tk-admin")] = SesionEmp{"e-admin", "Ana", {"admin"}, true, h.ahora() + 3'600'000};
  });
  // Connected before any cancellation, otherwise the alert could be broadcast with nobody
  // listening.
  auto ws = ClienteWs::abrir("127.0.0.1", hub.puerto(), "/ws");
  ASSERT_TRUE(ws);
  ASSERT_TRUE(ws->leer_texto());  // the greeting

  auto cancelar = [&](int i) {
    Json l = linea(i);
    // The batch touches just the "lineas" table. The cancellation entry that the review counts is
    // written by the hub when it sees this member appear.
    l["cancelada"] = Json{{"por", "Ana"}};
    const Json lote{
        {"ops",
         Json::array({Json{{"tabla", "lineas"}, {"tipo", "upsert"}, {"filas", {{{"id", l["id"]}, {"datos", l}}}}}})},
        {"de", "tableta"}};
    auto r =
        hub.pedir("POST", "/api/ops", lote.dump(), {{"content-type", "application/json"}, {"x-sesion", "tk-admin"}});
    ASSERT_TRUE(r);
    ASSERT_EQ(r->estado, 200u) << r->cuerpo;
  };
  // Reads events until the alert's "ops" (sender "caja") and its notice, or gives up.
  auto hasta_el_aviso = [&](std::chrono::milliseconds espera) -> std::pair<std::optional<Json>, std::optional<Json>> {
    std::optional<Json> ops, aviso;
    // The loop stops at the notice, so an "ops" broadcast after it would be missed: the caller's
    // two assertions also check that the stored alert is broadcast first.
    while (!aviso) {
      // The wait applies to each read, not to the whole loop, so unrelated events lengthen the
      // total.
      auto t = ws->leer_texto(espera);
      if (!t) break;
      Json e = Json::parse(*t);
      if (e["t"] == "ops" && e["de"] == "caja") ops = e;
      if (e["t"] == "aviso") aviso = e;
    }
    return {ops, aviso};
  };

  for (int i = 1; i <= 3; ++i) cancelar(i);
  auto [ops, aviso] = hasta_el_aviso(std::chrono::seconds(10));
  ASSERT_TRUE(ops);
  ASSERT_TRUE(aviso);
  const Json& fila = (*ops)["ops"][0]["filas"][0]["datos"];
  EXPECT_EQ(fila["texto"], ALERTA);
  // The whole object is compared, so an extra member such as "deId" would fail here.
  EXPECT_EQ(fila["datos"], (Json{{"de", "Ana"}, {"n", 3}, {"regla", "cancelaciones"}}));
  EXPECT_EQ((*aviso)["texto"], "Antifraude: " + ALERTA);
  // The mail and the message leave after the HTTP answer, so the fake must have received both
  // before at(0) is used, which throws on an empty list.
  ASSERT_TRUE(espacio.esperar(2));
  EXPECT_EQ(Json::parse(espacio.peticiones("correo").at(0).cuerpo)["subject"], "⚠ Antifraude · tu restaurante");
  EXPECT_EQ(
      Json::parse(espacio.peticiones("whatsapp").at(0).cuerpo)["template"]["components"][0]["parameters"][0]["text"],
      "tu restaurante");

  // The fourth one in the same window: no second alert.
  cancelar(4);
  // This also reads past the events of the fourth batch itself; what must be absent is the notice.
  EXPECT_FALSE(hasta_el_aviso(std::chrono::milliseconds(1500)).second);
  auto alertas = h.bd.con([](bd::Conexion& c) {
    auto s = c.preparar(
        "select json_extract(datos, '$.texto') from bitacora where json_extract(datos, '$.tipo') = 'alerta'");
    std::vector<std::string> v;
    while (s && s->paso().value_or(false)) v.push_back(*s->columna_texto(0));
    return v;
  });
  EXPECT_EQ(alertas, std::vector<std::string>{ALERTA});
  EXPECT_EQ(espacio.peticiones().size(), 2u);
}

// What a waiter's tablet can do against the rules: a forged "alerta" row (with the hub's own
// origin) pre-empts nothing, 50 changes of payment method under invented names raise nothing,
// and three cancellations typed as three spellings and as the owner's name are the waiter's.
TEST(AntifraudeEnUnHub, UnMeseroNoSilenciaNiInventaPersonas) {
  Espacio espacio = Espacio::nuevo();
  HubPrueba hub([&](OpcionesHub& o) {
    o.servicios.entorno->insert_or_assign("VELANTRO_CORREO_URL", espacio.base());
    o.servicios.entorno->insert_or_assign("VELANTRO_WHATSAPP_URL", espacio.base());
    o.servicios.ca = ca_falsos();
  });
  EstadoHub& h = hub.estado();
  h.config.con([](Config& c) {
    c.correo = ConfigCorreo{std::string(LLAVE_CORREO), "caja@fonda.mx"};
    c.whatsapp_token = std::string(TOKEN_WHATSAPP);
  });
  h.bd.con([&](bd::Conexion& c) {
    const Json ajustes{{"funciones", {{"antifraude", true}}},
                       {"antifraude", {{"correo", "duena@fonda.mx"}}},
                       {"mensajeria",
                        {{"whatsapp",
                          {{"activo", true},
                           {"avisos", {{"antifraude", true}}},
                           {"phoneNumberId", "1234567890"},
                           {"telefonoDueno", "5512345678"},
                           {"plantillas", {{"antifraude", "alerta_antifraude"}}}}}}}};
    ASSERT_TRUE(sembrar_documento(c, "ajustes", "unico", ajustes, 1));
    ASSERT_TRUE(sembrar_documento(c, "turnos", "t1", Json{{"id", "t1"}}, 1));
    // Both names belong to stored employees, so "Dueña Rosa" below is a claim about an existing
    // person and not merely an unknown name.
    ASSERT_TRUE(sembrar_documento(c, "empleados", "e-m2", Json{{"id", "e-m2"}, {"nombre", "Mesero Dos"}}, 1));
    ASSERT_TRUE(sembrar_documento(c, "empleados", "e-rosa", Json{{"id", "e-rosa"}, {"nombre", "Dueña Rosa"}}, 1));
    // One line in each of three accounts: the three cancellations add up by person, not by
    // account.
    for (int i = 1; i <= 3; ++i) {
      const std::string cuenta = fmt::format("c{}", i);
      ASSERT_TRUE(
          sembrar_documento(c, "cuentas", cuenta, Json{{"id", cuenta}, {"turnoId", "t1"}, {"estatus", "abierta"}}, 1));
      Json l = linea(i);
      l["cuentaId"] = cuenta;
      ASSERT_TRUE(sembrar_documento(c, "lineas", l["id"].get<std::string>(), l, 1));
    }
  });
  h.sesiones.con([&](auto& t) {
    t[sha256_hex("tk-mesero")] = SesionEmp{"e-m2", "Mesero Dos", {"comedor"}, false, h.ahora() + 3'600'000};
  });
  auto enviar = [&](const Json& ops) {
    auto r = hub.pedir("POST", "/api/ops", Json{{"ops", ops}, {"de", "tableta"}}.dump(),
                       {{"content-type", "application/json"}, {"x-sesion", "tk-mesero"}});
    ASSERT_TRUE(r);
    ASSERT_EQ(r->estado, 200u) << r->cuerpo;
  };
  auto bitacora = [](const std::vector<Json>& entradas) {
    Json filas = Json::array();
    for (const auto& e : entradas) filas.push_back(Json{{"id", e["id"]}, {"datos", e}});
    return Json::array({Json{{"tabla", "bitacora"}, {"tipo", "upsert"}, {"filas", filas}}});
  };

  // The data names the same rule and person as the alert expected later, and its 2099 hour is
  // later than any window start. Taken for an earlier alert, it would silence the hub's own.
  enviar(bitacora({Json{{"id", "b-falsa"},
                        {"tipo", "alerta"},
                        {"origen", "caja"},
                        {"hora", "2099-01-01T00:00:00.000Z"},
                        {"turnoId", "t1"},
                        {"datos", {{"regla", "cancelaciones"}, {"de", "Mesero Dos"}, {"n", 3}}}}}));
  // i % 25 gives each invented name exactly two entries: "Inventado 3" comes from i = 3 and i =
  // 28. Two in a shift are enough for the payment rule, so counting free text would raise 25
  // alerts.
  std::vector<Json> cambios;
  for (int i = 0; i < 50; ++i)
    cambios.push_back(Json{{"id", fmt::format("b-pago-{}", i)},
                           {"tipo", "cambio-pago"},
                           {"por", fmt::format("Inventado {}", i % 25)},
                           {"hora", fecha_rfc3339_ms(h.ahora())},
                           {"turnoId", "t1"}});
  enviar(bitacora(cambios));

  // A doubled space, lower case, and another employee's name. The first two fold to the session's
  // own name; the third does not.
  const std::vector<std::string> dichos{"Mesero  Dos", "mesero dos", "Dueña Rosa"};
  for (int i = 1; i <= 3; ++i) {
    Json l = linea(i);
    l["cuentaId"] = fmt::format("c{}", i);
    l["cancelada"] = Json{{"por", dichos[i - 1]}};
    enviar(Json::array({Json{{"tabla", "lineas"}, {"tipo", "upsert"}, {"filas", {{{"id", l["id"]}, {"datos", l}}}}}}));
  }

  ASSERT_TRUE(espacio.esperar(2));
  const std::string alerta = "⚠ Cancelaciones del mismo usuario: Mesero Dos lleva 3 en 30 min";
  EXPECT_NE(Json::parse(espacio.peticiones("correo").at(0).cuerpo)["html"].get<std::string>().find(alerta),
            std::string::npos);
  // Parameter 0 of the template is the business name and parameter 1 the alert text.
  EXPECT_EQ(
      Json::parse(espacio.peticiones("whatsapp").at(0).cuerpo)["template"]["components"][0]["parameters"][1]["text"],
      alerta);
  // ISO hours sort as text in time order, so the 2099 row comes last among the alerts and the
  // cancellations keep the order they were sent in. The id settles equal hours.
  auto filas = h.bd.con([](bd::Conexion& c) {
    auto s = c.preparar(
        "select datos from bitacora where json_extract(datos, '$.tipo') in ('alerta', 'cancelacion') "
        "order by json_extract(datos, '$.hora'), id");
    std::vector<Json> v;
    while (s && s->paso().value_or(false)) v.push_back(Json::parse(*s->columna_texto(0)));
    return v;
  });
  std::vector<Json> alertas, cancelaciones;
  // Both branches are lvalues of one type, so the conditional yields the vector itself and
  // push_back does not go to a copy.
  for (auto& f : filas) (f["tipo"] == "alerta" ? alertas : cancelaciones).push_back(f);
  // The hub's (now) and the forged one (2099), stored as a device's entry.
  ASSERT_EQ(alertas.size(), 2u);
  EXPECT_EQ(alertas[0]["origen"], "caja");
  EXPECT_EQ(alertas[0]["datos"], (Json{{"de", "Mesero Dos"}, {"deId", "e-m2"}, {"n", 3}, {"regla", "cancelaciones"}}));
  EXPECT_EQ(alertas[1]["id"], "b-falsa");
  // The sender had written "caja" here; the hub drops the mark from a device's row, which is how
  // its own alerts stay distinguishable.
  EXPECT_FALSE(alertas[1].contains("origen"));
  ASSERT_EQ(cancelaciones.size(), 3u);
  for (const auto& c : cancelaciones) {
    EXPECT_EQ(c["por"], "Mesero Dos");
    EXPECT_EQ(c["porId"], "e-m2");
  }
  // A spelling that folds to the session's name leaves no trace, while a different name is kept in
  // "dijo" beside the person the session identifies.
  EXPECT_FALSE(cancelaciones[0].contains("dijo"));
  EXPECT_EQ(cancelaciones[2]["dijo"], "Dueña Rosa");
  // One mail and one message in total, so the 50 payment changes had sent nothing either.
  EXPECT_EQ(espacio.peticiones().size(), 2u);
}

}  // namespace
}  // namespace velantro
