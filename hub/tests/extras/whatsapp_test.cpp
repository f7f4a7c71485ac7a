// WhatsApp: the phone helpers, the checks against the settings, the request the fake Graph
// service receives, and the month's counter in caja.json.
#include "extras/whatsapp.hpp"

#include <date/tz.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "config/config.hpp"
#include "soporte/hub_con_registro.hpp"
#include "soporte/servicios_prueba.hpp"

namespace velantro {
namespace {

using namespace pruebas;

// solo_digitos keeps ASCII digits alone, since the number goes to the service as plain 0-9.
// ultimos_digitos returns the text whole when it is shorter than asked, with no padding.
TEST(Telefonos, DigitosYUltimos) {
  EXPECT_EQ(solo_digitos("+52 (55) 1234-5678"), "525512345678");
  EXPECT_EQ(solo_digitos("٣٤ abc"), "");  // digits of other scripts are dropped
  EXPECT_EQ(ultimos_digitos("525512345678", 10), "5512345678");
  EXPECT_EQ(ultimos_digitos("123", 10), "123");
}

TEST(ClaveMes, RelojLocalDeLaZona) {
  // 2026-03-01 05:30 UTC is still February in Mexico City (UTC-6).
  const std::int64_t t = 1'772'343'000'000;
  // Without a zone the month is the UTC one.
  EXPECT_EQ(clave_mes(t, nullptr), "2026-03");
  EXPECT_EQ(clave_mes(t, date::locate_zone("America/Mexico_City")), "2026-02");
  Config c;
  c.whatsapp_mes_clave = "2026-02";
  c.whatsapp_mes_cuenta = 7;
  // The counter is valid only for the month it was saved with. Asking for another month gives 0,
  // so nothing has to reset it when the month turns.
  EXPECT_EQ(enviados_del_mes(c, "2026-02"), 7u);
  EXPECT_EQ(enviados_del_mes(c, "2026-03"), 0u);
}

// Puts the channel where the hub looks for it in the settings document, under mensajeria.
Json ajustes_wa(Json whatsapp) { return Json{{"mensajeria", {{"whatsapp", std::move(whatsapp)}}}}; }

// A channel that passes the checks, with one notice switched on. The id has blanks around it on
// purpose, so the allowed cases also prove that it is trimmed. extra replaces whole top-level
// keys: giving "avisos" as null removes the entire list, not one entry.
Json canal(Json extra = Json::object()) {
  Json w{{"activo", true}, {"avisos", {{"reservacion", true}}}, {"phoneNumberId", " 1234567890 "}};
  w.update(extra);
  return w;
}

TEST(RevisarEnvio, TablaDeComprobaciones) {
  struct Caso {
    std::string nombre;
    Json ajustes;
    std::string tipo;
    // Messages already sent this month, before the one being checked.
    std::uint32_t enviados;
    // nullopt means the message may go out.
    std::optional<std::string> rechazo;
  };
  const std::string apagado(CANAL_APAGADO), sin_id(SIN_PHONE_NUMBER_ID);
  const std::string limite300 = "Se llegó al límite de 300 mensajes de este mes";
  // The switch must be a real boolean; the text "true" leaves the channel off. "prueba" needs no
  // notice switched on. A limit that is not a positive integer (0, -5, 2.5 or text) falls back to
  // 300, and reaching the limit already refuses: 299 sent passes, 300 does not. The id must be
  // digits after trimming, because it becomes part of the request path.
  const std::vector<Caso> casos = {
      {"sin ajustes", Json(), "reservacion", 0, apagado},
      {"activo como texto", ajustes_wa(canal({{"activo", "true"}})), "reservacion", 0, apagado},
      {"aviso apagado", ajustes_wa(canal()), "corte", 0, "El aviso «corte» por WhatsApp está apagado"},
      {"tipo vacío", ajustes_wa(canal()), "", 0, "El aviso «» por WhatsApp está apagado"},
      {"prueba sin avisos", ajustes_wa(canal({{"avisos", nullptr}})), "prueba", 0, std::nullopt},
      {"permitido", ajustes_wa(canal()), "reservacion", 299, std::nullopt},
      {"en el límite", ajustes_wa(canal()), "reservacion", 300, limite300},
      {"límite 0", ajustes_wa(canal({{"limiteMensual", 0}})), "reservacion", 300, limite300},
      {"límite -5", ajustes_wa(canal({{"limiteMensual", -5}})), "reservacion", 300, limite300},
      {"límite 2.5", ajustes_wa(canal({{"limiteMensual", 2.5}})), "reservacion", 300, limite300},
      {"límite como texto", ajustes_wa(canal({{"limiteMensual", "300"}})), "reservacion", 300, limite300},
      {"límite 5, van 4", ajustes_wa(canal({{"limiteMensual", 5}})), "reservacion", 4, std::nullopt},
      {"límite 5, van 5", ajustes_wa(canal({{"limiteMensual", 5}})), "reservacion", 5,
       "Se llegó al límite de 5 mensajes de este mes"},
      {"sin phone number id", ajustes_wa(canal({{"phoneNumberId", nullptr}})), "reservacion", 0, sin_id},
      {"id de blancos", ajustes_wa(canal({{"phoneNumberId", "  "}})), "reservacion", 0, sin_id},
      {"id con ruta", ajustes_wa(canal({{"phoneNumberId", "123/../me"}})), "reservacion", 0, sin_id},
      {"id con consulta", ajustes_wa(canal({{"phoneNumberId", "123?x=1"}})), "reservacion", 0, sin_id},
      {"id numérico JSON", ajustes_wa(canal({{"phoneNumberId", 123}})), "reservacion", 0, sin_id},
  };
  for (const Caso& c : casos) EXPECT_EQ(revisar_envio_whatsapp(c.ajustes, c.tipo, c.enviados), c.rechazo) << c.nombre;
}

struct EnvioWa {
  Hecho resultado;
  std::vector<Grabada> recibidas;
};

// Makes one direct send, without settings or counter. The space is new for each call, so recibidas
// holds this send's requests and no others.
EnvioWa enviar(std::string_view para, std::string_view plantilla, std::string_view idioma,
               const std::vector<std::string>& parametros, std::string sufijo = "",
               std::string_view id = "1234567890") {
  Espacio e = Espacio::nuevo();
  EnvioWa r{enviar_whatsapp(TOKEN_WHATSAPP, id, para, plantilla, idioma, parametros, destino_en(e.base() + sufijo)),
            {}};
  // Read after the send has finished; before it the list would be empty.
  r.recibidas = e.peticiones();
  return r;
}

TEST(EnviarWhatsapp, ElMensajeQueRecibeElServicio) {
  // One call covers several rules: the number is cut down to its digits, the template name is
  // trimmed, an empty language becomes es_MX, and an empty parameter is still sent because the
  // template counts them by position.
  auto r = enviar("+52 (55) 1234-5678", "  confirmacion  ", "", {"Ana", ""});
  ASSERT_TRUE(r.resultado) << r.resultado.error().mensaje;
  ASSERT_EQ(r.recibidas.size(), 1u);
  const Grabada& g = r.recibidas[0];
  EXPECT_TRUE(g.destino.starts_with("/e/") && g.destino.ends_with("/1234567890/messages")) << g.destino;
  // The four are "/e", "/" and the space's id, "/1234567890" and "/messages"; a fifth would mean a
  // doubled slash or an extra segment.
  EXPECT_EQ(std::count(g.destino.begin(), g.destino.end(), '/'), 4);
  EXPECT_EQ(*g.cabecera("authorization"), fmt::format("Bearer {}", TOKEN_WHATSAPP));
  // Compared as text, so it fixes the key order too, which is alphabetical in the written JSON.
  EXPECT_EQ(g.cuerpo,
            R"({"messaging_product":"whatsapp","template":{"components":[{"parameters":[{"text":"Ana","type":"text"},)"
            R"({"text":"","type":"text"}],"type":"body"}],"language":{"code":"es_MX"},"name":"confirmacion"},)"
            R"("to":"525512345678","type":"template"})");
}

TEST(EnviarWhatsapp, CasosDeLosDatos) {
  std::vector<std::string> doce;
  for (int i = 1; i <= 12; ++i) doce.push_back(fmt::format("p{}", i));
  // "á" takes two bytes in UTF-8, so this is 500 characters in 1000 bytes. The expected cut is at
  // 300 characters; cutting by bytes would leave 150.
  std::string largo;
  for (int i = 0; i < 500; ++i) largo += "á";
  std::string cortado;
  for (int i = 0; i < 300; ++i) cortado += "á";

  struct Caso {
    std::string nombre;
    std::string para, plantilla, idioma;
    std::vector<std::string> parametros;
    std::string sufijo;
    // Empty when the send must succeed; only then is revisar called, so the rejected cases can
    // leave it null.
    std::string error;
    std::function<void(const Grabada&, const Json&)> revisar;
  };
  // Nine digits and sixteen are refused, and the ten-digit number is accepted. Without parameters
  // the components list is empty rather than holding an empty body.
  const std::vector<Caso> casos = {
      {"9 dígitos", "551234567", "p", "", {}, "", std::string(NUMERO_INVALIDO), nullptr},
      {"16 dígitos", "1234567890123456", "p", "", {}, "", std::string(NUMERO_INVALIDO), nullptr},
      {"plantilla de blancos", "5512345678", "   ", "", {}, "", std::string(SIN_PLANTILLA), nullptr},
      {"sin parámetros",
       "5512345678",
       "p",
       "en_US",
       {},
       "",
       "",
       [](const Grabada&, const Json& j) {
         EXPECT_EQ(j["template"]["components"], Json::array());
         EXPECT_EQ(j["template"]["language"]["code"], "en_US");
       }},
      {"doce parámetros y uno largo", "5512345678", "p", "",
       [&] {
         auto v = doce;
         v[0] = largo;
         return v;
       }(),
       "", "",
       [&](const Grabada&, const Json& j) {
         const Json& ps = j["template"]["components"][0]["parameters"];
         // Twelve are given and the first ten are sent: p11 and p12 are dropped without an error.
         ASSERT_EQ(ps.size(), 10u);
         EXPECT_EQ(ps[0]["text"], cortado);
         EXPECT_EQ(ps[9]["text"], "p10");
       }},
      {"base terminada en /",
       "5512345678",
       "p",
       "",
       {},
       "/",
       "",
       [](const Grabada& g, const Json&) {
         // Here the base address is used as configured: its final slash stays and the path has two
         // in a row.
         EXPECT_NE(g.destino.find("//1234567890/messages"), std::string::npos) << g.destino;
       }},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    auto r = enviar(c.para, c.plantilla, c.idioma, c.parametros, c.sufijo);
    // Gives back the recorded request when success was expected and obtained, and null otherwise,
    // so revisar runs only when there is something to look at.
    if (const Grabada* g = segun_lo_esperado(r.resultado, c.error, r.recibidas))
      c.revisar(*g, *leer_json_estricto(g->cuerpo));
  }
  // An id that is not digits never reaches the path that receives the token.
  auto mal = enviar("5512345678", "p", "", {}, "", "12/../../me");
  // "12/../../me" starts with digits but would lead to another path, so the whole text has to be
  // numeric. The empty list below shows that it was refused before sending.
  ASSERT_FALSE(mal.resultado);
  EXPECT_EQ(mal.resultado.error().mensaje, SIN_PHONE_NUMBER_ID);
  EXPECT_TRUE(mal.recibidas.empty());
}

TEST(EnviarWhatsapp, UnNoAutorizado) {
  Espacio e = Espacio::nuevo();
  // The empty token is sent as it is at this level. The check for a missing one belongs to
  // enviar_aviso_whatsapp, tested below, so here the refusal comes from the service as its 401.
  auto r = enviar_whatsapp("", "1234567890", "5512345678", "p", "", {}, destino_en(e.base()));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensaje, "WhatsApp respondió 401 Unauthorized");
}

// caja.json as stored on disk.
Config config_en_disco(const std::filesystem::path& carpeta) {
  // Opened anew on each call, so it shows what a restarted hub would load and not what is in
  // memory. A missing or broken file makes the test fail by exception if leer_config rejects it.
  std::ifstream f(carpeta / "caja.json");
  std::stringstream s;
  s << f.rdbuf();
  auto c = leer_config(s.str());
  if (!c) throw std::runtime_error(c.error().mensaje);
  return *c;
}

TEST(ContadorDelMes, SoloLosEnviosLogradosCuentanYSeGuardan) {
  HubConRegistro h(1'772'343'000'000);  // 2026-03-01 05:30 UTC
  // Fixes the month to 2026-03. In Mexico City's zone this same instant is still February, and the
  // counter of 300 set below would refuse every send.
  h.estado().zona = date::locate_zone("UTC");
  Espacio e = Espacio::nuevo();
  // Replaces the whole set of variables, leaving the fake's address as the only one.
  h.estado().servicios.entorno = VariablesEntorno{{"VELANTRO_WHATSAPP_URL", e.base()}};
  h.estado().servicios.ca = ca_falsos();
  // Changes memory only and writes no file, which the check for caja.json further down depends on.
  h.estado().config.con([](Config& c) {
    c.whatsapp_token = std::string(TOKEN_WHATSAPP);
    c.whatsapp_mes_clave = "2026-02";
    c.whatsapp_mes_cuenta = 300;  // last month, at the limit
  });
  const AvisoWhatsapp aviso{"reservacion", "5512345678", "confirmacion", "", {}};

  // Refused by the settings: nothing sent, nothing counted.
  h.ajustes(ajustes_wa(canal({{"activo", false}})));
  auto rechazado = enviar_aviso_whatsapp(h.estado(), aviso);
  ASSERT_FALSE(rechazado);
  // es_rechazo separates what the hub itself refused from a send that was tried and failed.
  EXPECT_TRUE(rechazado.error().es_rechazo());
  EXPECT_EQ(rechazado.error().mensaje, CANAL_APAGADO);

  // Refused for the token.
  h.ajustes(ajustes_wa(canal()));
  h.estado().config.con([](Config& c) { c.whatsapp_token = ""; });
  auto sin_token = enviar_aviso_whatsapp(h.estado(), aviso);
  ASSERT_FALSE(sin_token);
  // The settings now pass, so the missing token is what stops it. It is put back right after for
  // the sends that follow.
  EXPECT_EQ(sin_token.error().mensaje, SIN_TOKEN_WHATSAPP);
  h.estado().config.con([](Config& c) { c.whatsapp_token = std::string(TOKEN_WHATSAPP); });

  // Failed at the service: not counted either.
  e.guion({{"servicio", "whatsapp"}, {"llamada", 1}, {"respuesta", {{"estado", 500}}}});
  auto fallido = enviar_aviso_whatsapp(h.estado(), aviso);
  ASSERT_FALSE(fallido);
  EXPECT_FALSE(fallido.error().es_rechazo());
  EXPECT_EQ(fallido.error().mensaje, "WhatsApp respondió 500 Internal Server Error");
  // Neither the refusals nor the failed send may save the counter. This has to be checked before
  // the first success, which creates the file.
  EXPECT_FALSE(std::filesystem::exists(h.estado().carpeta_datos / "caja.json"));

  // The new month starts at 1 and is on disk.
  auto logrado = enviar_aviso_whatsapp(h.estado(), aviso);
  ASSERT_TRUE(logrado) << logrado.error().mensaje;
  // The count returned includes this message. February's 300 is not carried over: the key changes
  // to 2026-03 and counting begins again.
  EXPECT_EQ(*logrado, 1u);
  auto guardada = config_en_disco(h.estado().carpeta_datos);
  EXPECT_EQ(guardada.whatsapp_mes_clave, "2026-03");
  EXPECT_EQ(guardada.whatsapp_mes_cuenta, 1u);
  // The second send of the month adds to the saved count, and the file is written again each time,
  // so a restart would not lose it.
  ASSERT_EQ(*enviar_aviso_whatsapp(h.estado(), aviso), 2u);
  EXPECT_EQ(config_en_disco(h.estado().carpeta_datos).whatsapp_mes_cuenta, 2u);
  // The failed send and the two that succeeded; the two refusals did not reach the service.
  EXPECT_EQ(e.peticiones("whatsapp").size(), 3u);
}

}  // namespace
}  // namespace velantro
