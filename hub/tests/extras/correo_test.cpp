// The mail sender against the fake mail service: what it sends, byte for byte, and how it
// judges the answer.
#include "extras/correo.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "soporte/servicios_prueba.hpp"

namespace velantro {
namespace {

using namespace pruebas;

// Fills only the mail section. The defaults give a sender that works, so a case names just what it
// changes; an empty key counts as mail not configured.
Config con_correo(std::string llave = std::string(LLAVE_CORREO), std::string remitente = "Caja <caja@local.mx>") {
  Config c;
  c.correo = ConfigCorreo{std::move(llave), std::move(remitente)};
  return c;
}

// The length is that of the base64 text itself, not of the file it would decode to, because the
// size limit is measured on that text.
Json adjunto(std::string nombre, std::size_t largo) {
  return Json{{"nombre", nombre}, {"base64", std::string(largo, 'A')}};
}

TEST(CorreoValido, ArrobaYMenosDe200Bytes) {
  EXPECT_TRUE(correo_valido("a@b"));
  // A lone @ passes: the check asks only for an @ and for the size, not for a name or a domain.
  EXPECT_TRUE(correo_valido("@"));
  EXPECT_FALSE(correo_valido("sin-arroba"));
  EXPECT_TRUE(correo_valido(std::string(197, 'x') + "@y"));          // 199 bytes
  EXPECT_FALSE(correo_valido(std::string(198, 'x') + "@y"));         // 200 bytes
  EXPECT_TRUE(correo_valido(std::string(196, 'x') + "\xc3\xb1@"));   // bytes, not characters: 199
  EXPECT_FALSE(correo_valido(std::string(197, 'x') + "\xc3\xb1@"));  // 200
}

TEST(AdjuntoCorreo, SoloObjetosConTextos) {
  // The hub's keys are renamed for the service: base64 becomes content and nombre becomes
  // filename. An attachment that cannot be used gives an empty result, not an error.
  EXPECT_EQ(adjunto_correo(adjunto("a.pdf", 3)), (Json{{"content", "AAA"}, {"filename", "a.pdf"}}));
  EXPECT_FALSE(adjunto_correo(Json("texto")));
  EXPECT_FALSE(adjunto_correo(Json{{"nombre", 1}, {"base64", "AA"}}));
  EXPECT_FALSE(adjunto_correo(Json{{"nombre", "a"}}));
  // The limit is exclusive: 11,999,999 characters of base64 go through and 12,000,000 do not.
  EXPECT_TRUE(adjunto_correo(adjunto("grande", 11'999'999)));
  EXPECT_FALSE(adjunto_correo(adjunto("demasiado", 12'000'000)));
}

// What one send returned together with the requests the fake recorded during it, so a test can
// check both sides.
struct Envio {
  Hecho resultado;
  std::vector<Grabada> recibidas;
};

// Every call opens its own space in the fake, so the recorded requests can only come from this
// send. The suffix is appended to the space's base address to try other forms of it.
Envio enviar(const Config& c, const std::vector<std::string>& para, std::string_view asunto,
             const std::vector<Json>& adjuntos = {}, const std::string& sufijo = "", const Json& regla = nullptr) {
  Espacio e = Espacio::nuevo();
  // The rule has to be in place before the send below; with a null rule the fake gives its own
  // default answer.
  if (!regla.is_null()) e.guion(regla);
  // Twelve megabytes go through a debug build and the fake's recorder: a roomy limit.
  Envio r{
      enviar_correo(c, para, asunto, "<p>hola</p>", adjuntos, destino_en(e.base() + sufijo, std::chrono::seconds(30))),
      {}};
  // Read only after the send has returned, when the request has already reached the recorder.
  r.recibidas = e.peticiones();
  return r;
}

Json cuerpo_grabado(const Grabada& g) { return *leer_json_estricto(g.cuerpo); }

TEST(EnviarCorreo, ElCuerpoQueRecibeElServicio) {
  auto r = enviar(con_correo(), {"uno@a.mx"}, "Corte del día");
  ASSERT_TRUE(r.resultado) << r.resultado.error().mensaje;
  // Asserted, not just expected, because the next line indexes the first request.
  ASSERT_EQ(r.recibidas.size(), 1u);
  const Grabada& g = r.recibidas[0];
  EXPECT_EQ(g.metodo, "POST");
  EXPECT_EQ(g.estado, 200u);
  EXPECT_EQ(*g.cabecera("authorization"), fmt::format("Bearer {}", LLAVE_CORREO));
  EXPECT_EQ(*g.cabecera("content-type"), "application/json");
  // Compared as text, so it also fixes the order of the keys, the accents as raw UTF-8 and the
  // empty attachments list, which is sent and not left out.
  EXPECT_EQ(
      g.cuerpo,
      R"({"attachments":[],"from":"Caja <caja@local.mx>","html":"<p>hola</p>","subject":"Corte del día","to":["uno@a.mx"]})");
}

TEST(EnviarCorreo, CasosDeLosDatos) {
  std::vector<std::string> veinticinco;
  for (int i = 0; i < 25; ++i) veinticinco.push_back(fmt::format("p{}@a.mx", i));
  // More than twenty recipients are not an error: the first twenty are kept in order and the other
  // five dropped.
  std::vector<std::string> primeros20(veinticinco.begin(), veinticinco.begin() + 20);
  std::string asunto250;
  // Each é takes two bytes in UTF-8, so this is 250 characters in 500 bytes. Expecting 200
  // characters, which are 400 bytes, shows that the cut counts characters and never splits one.
  for (int i = 0; i < 250; ++i) asunto250 += "é";
  std::string asunto200;
  for (int i = 0; i < 200; ++i) asunto200 += "é";
  // The second entry is a number and gets dropped. At most five attachments go out, counted after
  // that filter: 1, 3, 4, 5 and 6. Cutting to five first would leave only four.
  std::vector<Json> ocho = {adjunto("1", 1), Json(5),         adjunto("3", 1), adjunto("4", 1),
                            adjunto("5", 1), adjunto("6", 1), adjunto("7", 1), adjunto("8", 1)};

  struct Caso {
    std::string nombre;
    Config config;
    std::vector<std::string> para;
    std::string asunto;
    std::vector<Json> adjuntos;
    std::string sufijo;   // after the space's base
    std::string error;    // empty: sent
    std::string destino;  // after /e/<id>
    // Runs on the parsed body of the recorded request; null when the case has nothing more to
    // check there.
    std::function<void(const Json&)> revisar;
  };
  // clang-format off
  const std::vector<Caso> casos = {
      {"remitente vacío", con_correo(std::string(LLAVE_CORREO), ""), {"a@b"}, "s", {}, "", "", "/emails",
       [](const Json& j) { EXPECT_EQ(j["from"], ""); }},
      {"sin llave, aunque no haya destinatarios", con_correo("", "caja@x"), {}, "s", {}, "",
       std::string(CORREO_SIN_CONFIGURAR), "", nullptr},
      {"sin correo configurado", Config{}, {"a@b"}, "s", {}, "", std::string(CORREO_SIN_CONFIGURAR), "", nullptr},
      {"veinticinco destinatarios", con_correo(), veinticinco, "s", {}, "", "", "/emails",
       [&](const Json& j) { EXPECT_EQ(j["to"], Json(primeros20)); }},
      {"destinatarios inservibles", con_correo(), {"sin-arroba", std::string(198, 'x') + "@y"}, "s", {}, "",
       std::string(SIN_DESTINATARIOS), "", nullptr},
      {"ocho adjuntos, el segundo no es objeto", con_correo(), {"a@b"}, "s", ocho, "", "", "/emails",
       [](const Json& j) {
         // A failed ASSERT leaves only this lambda, not the whole test, so the remaining cases
         // still run.
         ASSERT_EQ(j["attachments"].size(), 5u);
         std::vector<std::string> nombres;
         for (auto& a : j["attachments"]) nombres.push_back(a["filename"]);
         EXPECT_EQ(nombres, (std::vector<std::string>{"1", "3", "4", "5", "6"}));
       }},
      {"adjunto de 12.000.000 se salta, de 11.999.999 va", con_correo(), {"a@b"}, "s",
       {adjunto("grande", 12'000'000), adjunto("justo", 11'999'999)}, "", "", "/emails",
       [](const Json& j) {
         ASSERT_EQ(j["attachments"].size(), 1u);
         EXPECT_EQ(j["attachments"][0]["filename"], "justo");
         // Taken by reference so that the text of nearly twelve megabytes is not copied just to
         // measure it.
         EXPECT_EQ(j["attachments"][0]["content"].get_ref<const std::string&>().size(), 11'999'999u);
       }},
      {"asunto de 250 caracteres acentuados", con_correo(), {"a@b"}, asunto250, {}, "", "", "/emails",
       [&](const Json& j) { EXPECT_EQ(j["subject"], asunto200); }},
      {"base terminada en //", con_correo(), {"a@b"}, "s", {}, "//", "", "/emails", nullptr},
      {"base con ruta", con_correo(), {"a@b"}, "s", {}, "/relay/v1/", "", "/relay/v1/emails", nullptr},
  };
  // clang-format on
  for (const Caso& c : casos) {
    // Puts the case's name in each failure message, since all the cases share the same checks.
    SCOPED_TRACE(c.nombre);
    // The fake answers 200 to any path of the case's own.
    const Json regla =
        c.sufijo == "/relay/v1/" ? Json{{"ruta", "^/relay/v1/emails$"}, {"respuesta", {{"estado", 200}}}} : Json();
    auto r = enviar(c.config, c.para, c.asunto, c.adjuntos, c.sufijo, regla);
    const Grabada* g = segun_lo_esperado(r.resultado, c.error, r.recibidas);
    // A null pointer means there is no request to inspect, as in the cases that must fail before
    // anything is sent.
    if (!g) continue;
    // The search starts at 3 to skip both slashes of /e/ and stops at the one after the id:
    // /e/7/emails gives /emails.
    EXPECT_EQ(g->destino.substr(g->destino.find('/', 3)), c.destino);
    if (c.revisar) c.revisar(cuerpo_grabado(*g));
  }
}

TEST(EnviarCorreo, BaseVaciaNoSirve) {
  auto r = enviar_correo(con_correo(), {"a@b"}, "s", "h", {}, destino_en(""));
  // Stops here on a success, because the error read below exists only in a failed result.
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensaje, saliente::DIRECCION_INVALIDA);
}

TEST(EnviarCorreo, ElEstadoDecide) {
  struct Caso {
    unsigned estado;
    std::string error;
  };
  // (199 is an interim answer on the wire: the status judge's table has it.)
  for (const Caso& c : {Caso{202, ""}, Caso{300, "El servicio de correo respondió 300 Multiple Choices"},
                        Caso{418, "El servicio de correo respondió 418 <unknown status code>"},
                        Caso{422, "El servicio de correo respondió 422 Unprocessable Entity"}}) {
    auto r = enviar(con_correo(), {"a@b"}, "s", {}, "", Json{{"respuesta", {{"estado", c.estado}, {"cuerpo", "{}"}}}});
    if (c.error.empty()) {
      EXPECT_TRUE(r.resultado) << c.estado;
    } else {
      ASSERT_FALSE(r.resultado) << c.estado;
      EXPECT_EQ(r.resultado.error().mensaje, c.error);
    }
  }
  // The service's own refusal of a body it does not take.
  auto sin_llave = enviar(con_correo(" "), {"a@b"}, "s");
  ASSERT_FALSE(sin_llave.resultado);
  EXPECT_EQ(sin_llave.resultado.error().mensaje, "El servicio de correo respondió 401 Unauthorized");
}

}  // namespace
}  // namespace velantro
