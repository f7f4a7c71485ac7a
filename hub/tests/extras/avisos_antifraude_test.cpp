// The antifraud follow-up of a batch on a hub state without a runtime (the notice tasks run at
// once): the stored alert batch, its broadcast, the on-screen notice, and the mail and the
// WhatsApp message as the fakes receive them; then what each setting leaves out.
#include "extras/avisos_antifraude.hpp"

#include <date/tz.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "bd/almacen.hpp"
#include "soporte/hub_con_registro.hpp"
#include "soporte/servicios_prueba.hpp"

namespace velantro {
namespace {

using namespace pruebas;

// Batches already stored in the log are handed to seguir_antifraude, and the tests check what
// comes out: the alert rows saved, the events broadcast, the requests at the fake server and the
// monthly message counter. The fixture joins the fake server to a hub state whose notices run
// before the call returns, so results can be checked at once, without waiting. The settings are
// varied by merging patches over one complete set. The last tests cover the hourly and daily caps,
// the summary of held-back alerts and the HTML escaping.
constexpr std::int64_t AHORA_AVISOS = 1'772'388'000'000;  // 2026-03-01T18:00:00.000Z
const std::string ALERTA_ANA = "⚠ Cancelaciones del mismo usuario: Ana lleva 3 en 30 min";

// Carries the hub's mark and an hour ten minutes before the clock, so each one counts under the
// default rule of three in 30 minutes.
Json cancelacion(const std::string& id, const std::string& por) {
  return Json{{"id", id},         {"tipo", "cancelacion"}, {"por", por},     {"hora", "2026-03-01T17:50:00.000Z"},
              {"origen", "caja"}, {"texto", "Canceló"},    {"turnoId", "t1"}};
}

// The changes are applied as a JSON merge patch: nested objects are merged member by member, and a
// null removes the member. The phone number is punctuated on purpose, since the message must carry
// digits alone.
Json whatsapp(Json cambios = Json::object()) {
  Json w{{"activo", true},
         {"avisos", {{"antifraude", true}}},
         {"phoneNumberId", "1234567890"},
         {"telefonoDueno", "+52 (55) 1234-5678"},
         {"plantillas", {{"antifraude", "alerta_antifraude"}}},
         {"idioma", "es_MX"}};
  w.merge_patch(cambios);
  return w;
}

// The business name holds characters that are special in HTML, so the tests can tell where it is
// escaped and where it is sent as it is.
Json ajustes(Json cambios = Json::object()) {
  Json a{{"funciones", {{"antifraude", true}}},
         {"antifraude", {{"correo", "duena@fonda.mx"}}},
         {"negocio", {{"nombreComercial", "Tacos & <Hermanos>"}}},
         {"mensajeria", {{"whatsapp", whatsapp()}}}};
  a.merge_patch(cambios);
  return a;
}

class Seguimiento : public ::testing::Test {
 protected:
  // The server and the hub state are members, so they exist before this body runs, the server
  // first because its address is needed here.
  Seguimiento() {
    EstadoHub& h = base.estado();
    h.zona = date::locate_zone("UTC");
    // Replaces the whole set of variables, so nothing from the machine's own environment reaches
    // the test.
    h.servicios.entorno =
        VariablesEntorno{{"VELANTRO_CORREO_URL", espacio.base()}, {"VELANTRO_WHATSAPP_URL", espacio.base()}};
    h.servicios.ca = ca_falsos();
    // One limit of three seconds for both services, so a request that gets no answer cannot hang
    // the test for long.
    h.servicios.correo = h.servicios.whatsapp = std::chrono::milliseconds(3000);
    h.config.con([](Config& c) {
      c.correo = ConfigCorreo{std::string(LLAVE_CORREO), "caja@fonda.mx"};
      c.whatsapp_token = std::string(TOKEN_WHATSAPP);
    });
    base.guardar("turnos", "t1", Json{{"id", "t1"}});
  }

  // The third cancellation of each person, after two stored ones, as one batch.
  void tercera_de(const std::vector<std::string>& personas) {
    // The rows start as an empty vector, not as an absent value, because the loop below appends
    // through op.filas. Deletes use the last member, the list of ids, instead.
    Operacion op{"bitacora", "upsert", std::vector<Fila>{}, std::nullopt};
    for (const auto& p : personas) {
      base.guardar("bitacora", "c1-" + p, cancelacion("c1-" + p, p));
      base.guardar("bitacora", "c2-" + p, cancelacion("c2-" + p, p));
      // The third is stored as well as put in the batch: the follow-up runs after a batch is
      // saved, and the review counts from the table, so without this line it would find two.
      base.guardar("bitacora", "c3-" + p, cancelacion("c3-" + p, p));
      op.filas->push_back(fila_nueva("c3-" + p, cancelacion("c3-" + p, p)));
    }
    // Other tables and deletes are not looked at.
    const std::vector<Operacion> lote{Operacion{"bitacora", "delete", std::nullopt, std::vector<std::string>{"x"}},
                                      Operacion{"productos", "upsert", std::vector<Fila>{}, std::nullopt}, op};
    // The hub state has no runtime, so when this returns the mail and the message have already
    // been sent.
    seguir_antifraude(base.hub(), lote);
  }
  // Gives everything broadcast since the test began, not just what is new; a second call after a
  // quiet step returns the same list.
  std::vector<Json> eventos() {
    std::vector<Json> v;
    for (const auto& t : base.eventos()) v.push_back(Json::parse(t));
    return v;
  }
  std::vector<std::string> alertas_guardadas() {
    return base.estado().bd.con([](bd::Conexion& c) {
      auto s = c.preparar(
          "select json_extract(datos, '$.texto') from bitacora where json_extract(datos, '$.tipo') = 'alerta'");
      std::vector<std::string> v;
      while (s && s->paso().value_or(false)) v.push_back(*s->columna_texto(0));
      return v;
    });
  }
  // The counter goes up when the service accepts a message, so it can be lower than the number of
  // requests the fake received.
  std::uint32_t cuenta_del_mes() {
    return base.estado().config.con([](Config& c) { return c.whatsapp_mes_cuenta; });
  }

  // The order of these two matters: the server is built first and destroyed last, so the hub state
  // never outlives the address it sends to.
  Espacio espacio = Espacio::nuevo();
  HubConRegistro base{AHORA_AVISOS};
};

TEST_F(Seguimiento, UnaAlertaSeGuardaSeAvisaYSeManda) {
  base.ajustes(ajustes());
  tercera_de({"Ana"});

  EXPECT_EQ(alertas_guardadas(), std::vector<std::string>{ALERTA_ANA});
  auto ev = eventos();
  // Exactly two events, in this order: the stored row goes out before the notice that announces
  // it.
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0]["t"], "ops");
  EXPECT_EQ(ev[0]["de"], "caja");
  ASSERT_EQ(ev[0]["ops"].size(), 1u);
  EXPECT_EQ(ev[0]["ops"][0]["tabla"], "bitacora");
  EXPECT_EQ(ev[0]["ops"][0]["filas"][0]["datos"]["texto"], ALERTA_ANA);
  EXPECT_EQ(ev[1], (Json{{"t", "aviso"}, {"texto", "Antifraude: " + ALERTA_ANA}}));

  auto correos = espacio.peticiones("correo");
  ASSERT_EQ(correos.size(), 1u);
  EXPECT_EQ(*correos[0].cabecera("authorization"), fmt::format("Bearer {}", LLAVE_CORREO));
  // The name is escaped in the html and left as it is in the subject, which is plain text.
  // Comparing the whole body also shows that no other member is sent.
  EXPECT_EQ(
      Json::parse(correos[0].cuerpo),
      (Json{{"attachments", Json::array()},
            {"from", "caja@fonda.mx"},
            {"html",
             "<div style=\"font-family:system-ui,sans-serif\"><h2>Aviso del antifraude · Tacos &amp; "
             "&lt;Hermanos&gt;</h2><p style=\"font-size:16px\">" +
                 ALERTA_ANA + "</p><p style=\"color:#777\">Revisa el detalle en Administración → Bitácora.</p></div>"},
            {"subject", "⚠ Antifraude · Tacos & <Hermanos>"},
            {"to", {"duena@fonda.mx"}}}));

  auto mensajes = espacio.peticiones("whatsapp");
  ASSERT_EQ(mensajes.size(), 1u);
  EXPECT_TRUE(mensajes[0].destino.ends_with("/1234567890/messages"));
  // "+52 (55) 1234-5678" becomes "525512345678", keeping the country code. The name goes
  // unescaped, since a template parameter is not HTML.
  EXPECT_EQ(
      Json::parse(mensajes[0].cuerpo),
      (Json{{"messaging_product", "whatsapp"},
            {"to", "525512345678"},
            {"type", "template"},
            {"template",
             {{"name", "alerta_antifraude"},
              {"language", {{"code", "es_MX"}}},
              {"components",
               Json::array({Json{{"type", "body"},
                                 {"parameters", Json::array({Json{{"type", "text"}, {"text", "Tacos & <Hermanos>"}},
                                                             Json{{"type", "text"}, {"text", ALERTA_ANA}}})}}})}}}}));
  EXPECT_EQ(cuenta_del_mes(), 1u);

  // A fourth cancellation inside the window: nothing more.
  base.guardar("bitacora", "c4-Ana", cancelacion("c4-Ana", "Ana"));
  seguir_antifraude(
      base.hub(),
      std::vector<Operacion>{Operacion{
          "bitacora", "upsert", std::vector<Fila>{fila_nueva("c4-Ana", cancelacion("c4-Ana", "Ana"))}, std::nullopt}});
  EXPECT_EQ(alertas_guardadas().size(), 1u);
  EXPECT_EQ(eventos().size(), 2u);
  EXPECT_EQ(espacio.peticiones().size(), 2u);
}

TEST_F(Seguimiento, DosAlertasDeUnLoteSonUnLoteGuardadoYDosDeCadaAviso) {
  base.ajustes(ajustes());
  tercera_de({"Ana", "Beto"});
  EXPECT_EQ(alertas_guardadas().size(), 2u);
  auto ev = eventos();
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[0]["t"], "ops");
  EXPECT_EQ(ev[0]["ops"].size(), 1u);
  // Both alerts share one operation and one broadcast, while notices, mails and messages go out
  // one for each alert, in the order of the people in the batch.
  EXPECT_EQ(ev[0]["ops"][0]["filas"].size(), 2u);
  EXPECT_EQ(ev[1]["texto"], "Antifraude: " + ALERTA_ANA);
  EXPECT_EQ(ev[2]["texto"], "Antifraude: ⚠ Cancelaciones del mismo usuario: Beto lleva 3 en 30 min");
  EXPECT_EQ(espacio.peticiones("correo").size(), 2u);
  EXPECT_EQ(espacio.peticiones("whatsapp").size(), 2u);
  EXPECT_EQ(cuenta_del_mes(), 2u);
}

// The defaults describe the complete settings: one mail, one message, one counted. A case states
// what it changes and what should then differ. Requests and counted messages are separate because
// a refused message is sent but not counted.
struct CasoAviso {
  std::string nombre;
  Json ajustes;  // merged over the full settings
  std::optional<std::string> token = std::string(TOKEN_WHATSAPP);
  std::size_t correos = 1, mensajes = 1;
  std::uint32_t cuenta = 1;
  std::string negocio = "Tacos & <Hermanos>";
};

class Avisos : public Seguimiento, public ::testing::WithParamInterface<CasoAviso> {};

TEST_P(Avisos, Tabla) {
  const CasoAviso& c = GetParam();
  base.ajustes(ajustes(c.ajustes));
  // The constructor has already set a valid token, so it is overwritten here, with no value at all
  // in the case that lacks one.
  base.estado().config.con([&](Config& cfg) { cfg.whatsapp_token = c.token; });
  tercera_de({"Ana"});
  // The on-screen notice goes whatever the channels say.
  auto ev = eventos();
  ASSERT_FALSE(ev.empty());
  // The last event is checked because the broadcast of the stored alert comes before it.
  EXPECT_EQ(ev.back()["t"], "aviso");
  EXPECT_EQ(espacio.peticiones("correo").size(), c.correos);
  auto mensajes = espacio.peticiones("whatsapp");
  EXPECT_EQ(mensajes.size(), c.mensajes);
  EXPECT_EQ(cuenta_del_mes(), c.cuenta);
  for (const auto& m : mensajes)
    EXPECT_EQ(Json::parse(m.cuerpo)["template"]["components"][0]["parameters"][0]["text"], c.negocio);
  // The case without an address has no mail to look into, and indexing the empty list would be
  // undefined behaviour.
  if (c.correos == 1) {
    EXPECT_EQ(Json::parse(espacio.peticiones("correo")[0].cuerpo)["subject"], "⚠ Antifraude · " + c.negocio);
  }
}

// A null in a patch removes the member, so "sin_correo" tests a missing address. A missing
// business name falls back to "tu restaurante", while an empty one is kept as empty.
INSTANTIATE_TEST_SUITE_P(
    Antifraude, Avisos,
    ::testing::Values(
        CasoAviso{"sin_correo", Json{{"antifraude", {{"correo", nullptr}}}}, std::string(TOKEN_WHATSAPP), 0, 1, 1},
        CasoAviso{"telefono_en_blanco", Json{{"mensajeria", {{"whatsapp", {{"telefonoDueno", "   "}}}}}},
                  std::string(TOKEN_WHATSAPP), 1, 0, 0},
        CasoAviso{"sin_telefono", Json{{"mensajeria", {{"whatsapp", {{"telefonoDueno", nullptr}}}}}},
                  std::string(TOKEN_WHATSAPP), 1, 0, 0},
        CasoAviso{"aviso_apagado", Json{{"mensajeria", {{"whatsapp", {{"avisos", {{"antifraude", false}}}}}}}},
                  std::string(TOKEN_WHATSAPP), 1, 0, 0},
        CasoAviso{"canal_apagado", Json{{"mensajeria", {{"whatsapp", {{"activo", false}}}}}},
                  std::string(TOKEN_WHATSAPP), 1, 0, 0},
        CasoAviso{"sin_token", Json::object(), std::nullopt, 1, 0, 0},
        CasoAviso{"token_vacio", Json::object(), std::string(), 1, 0, 0},
        // A token of blanks is sent as stored; the service refuses it and nothing is counted.
        CasoAviso{"token_de_blancos", Json::object(), std::string("   "), 1, 1, 0},
        CasoAviso{"sin_nombre_del_negocio", Json{{"negocio", nullptr}}, std::string(TOKEN_WHATSAPP), 1, 1, 1,
                  "tu restaurante"},
        CasoAviso{"nombre_vacio", Json{{"negocio", {{"nombreComercial", ""}}}}, std::string(TOKEN_WHATSAPP), 1, 1, 1,
                  ""}),
    [](const auto& i) { return i.param.nombre; });

TEST_F(Seguimiento, SiNoSePuedeGuardarIgualAvisa) {
  base.ajustes(ajustes());
  // The trigger aborts inserts of alert rows alone. The cancellations still go in and are counted,
  // so the failure strikes exactly when the alert is saved.
  base.estado().bd.con([](bd::Conexion& c) {
    ASSERT_TRUE(
        c.ejecutar("create trigger sin_alertas before insert on bitacora when json_extract(new.datos, '$.tipo') "
                   "= 'alerta' begin select raise(abort, 'disco lleno'); end;"));
  });
  tercera_de({"Ana"});
  EXPECT_TRUE(alertas_guardadas().empty());
  auto ev = eventos();
  ASSERT_EQ(ev.size(), 1u);  // no "ops" for what was not stored
  EXPECT_EQ(ev[0]["t"], "aviso");
  // The alert is still worth sending when it cannot be saved: the notice, the mail and the message
  // do not depend on the stored row.
  EXPECT_EQ(espacio.peticiones("correo").size(), 1u);
  EXPECT_EQ(espacio.peticiones("whatsapp").size(), 1u);
}

TEST_F(Seguimiento, NadaQueAvisar) {
  // The patch turns off the switch and leaves the addresses and the token in place, so the silence
  // comes from the switch and not from a missing channel.
  base.ajustes(ajustes({{"funciones", {{"antifraude", false}}}}));
  tercera_de({"Ana"});
  EXPECT_TRUE(alertas_guardadas().empty());
  EXPECT_TRUE(eventos().empty());
  EXPECT_TRUE(espacio.peticiones().empty());
}

// Thirty people alerted in one hour: every alert is stored and shown, twenty send their mail and
// message, and the hour's end brings one summary mail for the ten held back.
TEST_F(Seguimiento, TreintaAlertasEnUnaHoraMandanVeinteYUnResumen) {
  base.ajustes(ajustes());
  std::vector<std::string> personas;
  // Thirty different names, each reaching three cancellations in the same batch, so the
  // one-alert-per-person rule holds none of them back.
  for (int i = 0; i < 30; ++i) personas.push_back(fmt::format("Mesero {}", i));
  tercera_de(personas);
  EXPECT_EQ(alertas_guardadas().size(), 30u);
  std::size_t avisos = 0;
  for (const auto& e : eventos()) avisos += e["t"] == "aviso";
  EXPECT_EQ(avisos, 30u);
  // The hour's limit of 20 applies to mail and message alike. The other ten alerts are counted for
  // the summary.
  EXPECT_EQ(espacio.peticiones("correo").size(), 20u);
  EXPECT_EQ(espacio.peticiones("whatsapp").size(), 20u);

  // Still inside the hour: no summary yet.
  base.ahora += 59 * 60'000;
  resumir_avisos_omitidos(base.hub());
  EXPECT_EQ(espacio.peticiones("correo").size(), 20u);
  base.ahora += 60'000;
  resumir_avisos_omitidos(base.hub());
  auto correos = espacio.peticiones("correo");
  ASSERT_EQ(correos.size(), 21u);
  const Json resumen = Json::parse(correos.back().cuerpo);
  EXPECT_EQ(resumen["subject"], "⚠ Se omitieron 10 avisos de antifraude en la última hora");
  EXPECT_EQ(resumen["to"], Json::array({"duena@fonda.mx"}));
  // Once only.
  resumir_avisos_omitidos(base.hub());
  EXPECT_EQ(espacio.peticiones("correo").size(), 21u);
  // The summary goes by mail alone, so the number of messages stays at twenty.
  EXPECT_EQ(espacio.peticiones("whatsapp").size(), 20u);
}

// Works on the counter directly with times in milliseconds from zero, so hours and days begin at
// round values and each limit can be reached exactly.
TEST(TopeDeAvisos, PorHoraYPorDia) {
  constexpr std::int64_t HORA = 3'600'000;
  constexpr std::int64_t DIA = 24 * HORA;
  CuentaAvisos c;
  // Sends `n` alerts one minute apart from `desde` (hours closed first, as the follow-up does);
  // gives how many were let through and the held-back counts the closes returned.
  auto mandar = [&](std::int64_t desde, int n) {
    std::pair<int, std::uint32_t> r{0, 0};
    for (int i = 0; i < n; ++i) {
      // The close must come first: an alert that opens a new hour has to collect the old hour's
      // held-back count before it is counted itself.
      r.second += cerrar_hora_avisos(c, desde + i * 60'000);
      r.first += admitir_avisos(c, desde + i * 60'000);
    }
    return r;
  };
  // Minutes 0 to 29 all fall in the first hour: twenty pass, ten are held back, and no close
  // returns anything yet.
  EXPECT_EQ(mandar(0, 30), (std::pair<int, std::uint32_t>{20, 0}));
  // One millisecond short of the hour returns nothing. At the hour itself the ten come back, and
  // just after it there is nothing left to collect.
  EXPECT_EQ(cerrar_hora_avisos(c, HORA - 1), 0u);
  EXPECT_EQ(cerrar_hora_avisos(c, HORA), 10u);
  EXPECT_EQ(cerrar_hora_avisos(c, HORA + 1), 0u);
  EXPECT_EQ(mandar(HORA, 20), (std::pair<int, std::uint32_t>{20, 0}));
  // Twenty in each of three hours brings the day to 60, its limit, though each hour on its own
  // stayed within 20.
  EXPECT_EQ(mandar(2 * HORA, 20), (std::pair<int, std::uint32_t>{20, 0}));
  // Sixty in the day: the next hour sends nothing, and its held-back alerts are summed up.
  EXPECT_EQ(mandar(3 * HORA, 5), (std::pair<int, std::uint32_t>{0, 0}));
  // The first alert of hour 4 closes hour 3 and returns its five, and is then held back itself
  // because the day is full. That single one is what the next day's first close returns.
  EXPECT_EQ(mandar(4 * HORA, 1), (std::pair<int, std::uint32_t>{0, 5}));
  // A new UTC day starts both counts again.
  EXPECT_EQ(mandar(DIA, 21), (std::pair<int, std::uint32_t>{20, 1}));
  EXPECT_EQ(texto_avisos_omitidos(3), "⚠ Se omitieron 3 avisos de antifraude en la última hora");
}

TEST(EscaparHtml, Tabla) {
  // Each special character is replaced once: "<" gives "&lt;" and its ampersand is not escaped
  // again. Text that already looks like an entity gets no special treatment, so "&amp;" becomes
  // "&amp;amp;". Single quotes stay as they are.
  EXPECT_EQ(escapar_html(R"(a&b <c> "d" 'e' &amp;)"), "a&amp;b &lt;c&gt; &quot;d&quot; 'e' &amp;amp;");
  EXPECT_EQ(escapar_html(""), "");
}

}  // namespace
}  // namespace velantro
