// POST /api/whatsapp in-process: who may send which kind, the dining room's phone check, the
// two buckets on the test's clock, the month's count in the answer.
#include <gtest/gtest.h>

#include "api/whatsapp.hpp"
#include "extras/whatsapp.hpp"
#include "soporte/envios_servicios.hpp"

namespace velantro {
namespace {

using namespace pruebas;

const std::string SOLO_ADMIN_WHATSAPP = "Solo Administración o la caja principal mandan avisos";
const std::string SOLO_TELEFONO = "Desde el comedor solo se avisa al teléfono de una reservación";

// The argument is merged into the whatsapp object, not into the whole settings document. Merge
// patch rules apply: nested objects are merged member by member and a null removes the member, so
// {"plantillas", {{"corte", nullptr}}} drops that template and keeps the other two.
Json ajustes_wa(Json cambios = Json::object()) {
  Json w{{"activo", true},
         {"avisos", {{"reservacion", true}, {"recordatorio", true}, {"corte", true}}},
         {"phoneNumberId", "1234567890"},
         {"plantillas", {{"reservacion", "confirmacion"}, {"recordatorio", "recordatorio"}, {"corte", "corte"}}},
         {"idioma", "es_MX"}};
  w.merge_patch(cambios);
  return Json{{"mensajeria", {{"whatsapp", w}}}};
}

class Whatsapp : public EnviosPrueba {
 public:
  Whatsapp() {
    h().config.con([](Config& c) {
      c.whatsapp_token = std::string(TOKEN_WHATSAPP);
      // The count below belongs to this month, not to the one on the test's clock. The first
      // accepted send must therefore answer 1 and not 8.
      c.whatsapp_mes_clave = "2026-02";
      c.whatsapp_mes_cuenta = 7;  // last month's
    });
    guardar("ajustes", "unico", ajustes_wa());
    // Written with a space and a dash on purpose: the comparison has to work on digits, which here
    // are 5512345678.
    guardar("reservaciones", "r1", Json{{"id", "r1"}, {"telefono", "55 1234-5678"}});
    guardar("reservaciones", "r2", Json{{"id", "r2"}, {"telefono", "123456789"}});  // 9 digits: never matches
    guardar("reservaciones", "r3", Json{{"id", "r3"}, {"telefono", 5512345678}});   // not a text: skipped
  }
  // Calls the handler directly with a request made for the given role, then takes the finished
  // answer from it.
  Respuesta enviar(Quien q, const Json& cuerpo) {
    auto p = de(q, "/api/whatsapp", cuerpo);
    return final(api_whatsapp(hub(), p));
  }
  // The default number is that of reservation r1, so a waiter's message passes the phone check
  // unless a test gives another number.
  static Json aviso(std::string tipo, std::string para = "5512345678") {
    return Json{{"para", std::move(para)}, {"tipo", std::move(tipo)}, {"parametros", {"Lupe", "20:00"}}};
  }
};

TEST_F(Whatsapp, DerechosSegunQuienYQueManda) {
  struct Caso {
    Quien quien;
    std::string tipo;
    unsigned estado;
    std::string error;
  };
  const std::vector<Caso> casos{
      {Quien::caja, "corte", 200, ""},
      {Quien::admin, "corte", 200, ""},
      {Quien::tecnico, "corte", 200, ""},
      {Quien::mesero, "corte", 403, SOLO_ADMIN_WHATSAPP},
      {Quien::mesero, "prueba", 403, SOLO_ADMIN_WHATSAPP},  // the rights come before the test's own check
      {Quien::sin_sesion, "reservacion", 403, SOLO_ADMIN_WHATSAPP},
      {Quien::mesero, "reservacion", 200, ""},
      {Quien::mesero, "recordatorio", 200, ""},
      {Quien::admin, "prueba", 200, ""},
      {Quien::tecnico, "prueba", 200, ""},
      {Quien::caja, "prueba", 200, ""},
  };
  // Mirrors the count the hub should report. It rises only on accepted rows, so a refusal that was
  // counted would make the next accepted row fail.
  std::uint32_t mes = 0;
  for (const Caso& c : casos) {
    const Respuesta r = enviar(c.quien, aviso(c.tipo));
    EXPECT_EQ(r.estado, c.estado) << nombre_de(c.quien) << " " << c.tipo << " " << r.cuerpo;
    if (c.error.empty()) {
      EXPECT_EQ(cuerpo_de(r), (Json{{"enviadosMes", ++mes}, {"ok", true}})) << nombre_de(c.quien) << " " << c.tipo;
    } else {
      EXPECT_EQ(cuerpo_de(r), error_de(c.error)) << nombre_de(c.quien) << " " << c.tipo;
    }
  }
  // Eight rows are accepted, so eight requests must have reached the service; the refused ones
  // must not get that far.
  EXPECT_EQ(espacio.peticiones("whatsapp").size(), mes);
  // The test goes out with the default template, in English whatever the language set.
  const Json prueba = Json::parse(espacio.peticiones("whatsapp").back().cuerpo);
  // The last row of the table is a "prueba", which is why the newest request is the one to look
  // at.
  EXPECT_EQ(prueba["template"]["name"], "hello_world");
  EXPECT_EQ(prueba["template"]["language"]["code"], "en_US");
}

TEST_F(Whatsapp, ElComedorSoloAvisaAlTelefonoDeUnaReservacion) {
  struct Caso {
    std::string para;
    bool pasa;
  };
  // Numbers match on their final ten digits: +52 1 55 1234 5678 ends in 5512345678, which is r1.
  // Fewer than ten digits never match, not even r2's own 123456789, and putting a zero in front of
  // it does not help. The last case differs from r1 in one digit.
  for (const Caso& c : {Caso{"+52 1 55 1234 5678", true}, Caso{"(55) 1234-5678", true}, Caso{"512345678", false},
                        Caso{"123456789", false}, Caso{"0123456789", false}, Caso{"5512345679", false}}) {
    const Respuesta r = enviar(Quien::mesero, aviso("reservacion", c.para));
    EXPECT_EQ(r.estado, c.pasa ? 200u : 403u) << c.para << " " << r.cuerpo;
    if (!c.pasa) {
      EXPECT_EQ(cuerpo_de(r), error_de(SOLO_TELEFONO)) << c.para;
    }
  }
  // The message goes to every digit typed, the country code included.
  auto recibidos = espacio.peticiones("whatsapp");
  ASSERT_EQ(recibidos.size(), 2u);
  EXPECT_EQ(Json::parse(recibidos[0].cuerpo)["to"], "5215512345678");
  EXPECT_EQ(Json::parse(recibidos[0].cuerpo)["template"]["name"], "confirmacion");
}

// A refusal of the settings or of a missing token is a rule's: the page shows it and does not retry.
TEST_F(Whatsapp, RechazosDeLosAjustesYDelToken) {
  // The body has no tipo, so the name between the quotes is empty and the answer is that of a
  // notice switched off.
  EXPECT_EQ(cuerpo_de(enviar(Quien::caja, Json{{"para", "5512345678"}})),
            rechazo_de("El aviso «» por WhatsApp está apagado"));
  // With hello_world as the template, an ordinary reservation notice also goes out in en_US,
  // although idioma says es_MX.
  guardar("ajustes", "unico", ajustes_wa({{"plantillas", {{"reservacion", "hello_world"}}}}));
  ASSERT_EQ(enviar(Quien::caja, aviso("reservacion")).estado, 200u);
  EXPECT_EQ(Json::parse(espacio.peticiones("whatsapp").back().cuerpo)["template"]["language"]["code"], "en_US");
  // Cleared after a successful send, so the refusal shows that the token is looked up on each
  // request.
  h().config.con([](Config& c) { c.whatsapp_token = ""; });
  const Respuesta r = enviar(Quien::caja, aviso("reservacion"));
  EXPECT_EQ(r.estado, 409u);
  EXPECT_EQ(cuerpo_de(r), rechazo_de(SIN_TOKEN_WHATSAPP));
}

TEST_F(Whatsapp, SesentaAvisosDelComedorBloqueanMediaHora) {
  espacio.guion({{"servicio", "whatsapp"}, {"respuesta", {{"estado", 500}}}});  // accepted or not, they count
  // Only the absence of 429 matters here, because the scripted service makes every one of these
  // sends fail.
  for (int i = 0; i < 60; ++i) ASSERT_NE(enviar(Quien::mesero, aviso("reservacion")).estado, 429u) << i;
  const Respuesta r = enviar(Quien::mesero, aviso("reservacion"));
  EXPECT_EQ(r.estado, 429u);
  EXPECT_EQ(cuerpo_de(r), error_de("Demasiados mensajes: espera 30 minuto(s)"));
  // Exactly thirty minutes in milliseconds: the block must already be over at its limit, not one
  // step later.
  ahora += 30 * 60'000;
  EXPECT_NE(enviar(Quien::mesero, aviso("reservacion")).estado, 429u);
}

TEST_F(Whatsapp, SesentaEnviosFallidosBloqueanDiezMinutosTambienAAdministracion) {
  // The null removes the template for "corte", so each send fails with 502 while the notice itself
  // stays switched on.
  guardar("ajustes", "unico", ajustes_wa({{"plantillas", {{"corte", nullptr}}}}));
  for (int i = 0; i < 60; ++i) {
    const Respuesta r = enviar(Quien::admin, aviso("corte"));
    ASSERT_EQ(r.estado, 502u) << i;
    ASSERT_EQ(cuerpo_de(r), error_de(SIN_PLANTILLA));
  }
  const Respuesta r = enviar(Quien::admin, aviso("corte"));
  EXPECT_EQ(r.estado, 429u);
  EXPECT_EQ(cuerpo_de(r), error_de("Demasiados mensajes: espera 10 minuto(s)"));
  // Failed sends neither add to the month's count nor start the new month: the old 7 is still
  // there.
  EXPECT_EQ(h().config.con([](Config& c) { return c.whatsapp_mes_cuenta; }), 7u);
}

// The service's 401 must not become the hub's own status, which would read as a refusal of the
// user.
TEST_F(Whatsapp, UnNoAutorizadoEsUn502YCuentaUnIntento) {
  espacio.guion({{"servicio", "whatsapp"}, {"respuesta", {{"estado", 401}}}});
  const Respuesta r = enviar(Quien::caja, aviso("corte"));
  EXPECT_EQ(r.estado, 502u);
  EXPECT_EQ(cuerpo_de(r), error_de("WhatsApp respondió 401 Unauthorized"));
  EXPECT_EQ(h().intentos.con([](auto& t) { return t.size(); }), 1u);
}

}  // namespace
}  // namespace velantro
