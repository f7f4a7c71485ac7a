// The pieces of the reservation mail the hub writes: escaping, the link's form and the texts by language.
#include "extras/correo_reservacion.hpp"

#include <gtest/gtest.h>

namespace velantro {
namespace {

TEST(CorreoReservacion, EscapaLosCincoCaracteres) {
  // Each source character is escaped once: the ampersands of the entities written for < or quotes
  // must not be escaped again, or &lt; would come out as &amp;lt;.
  EXPECT_EQ(escapar_html_completo(R"(<a href="x" title='y'>&</a>)"),
            "&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt;&amp;&lt;/a&gt;");
}

TEST(CorreoReservacion, ElEnlaceCodificaComoLaPagina) {
  struct Caso {
    std::string servicio, instalacion, id;
    std::optional<std::string> enlace;
  };
  // Trailing slashes of the service address are dropped and each part is encoded as one path
  // segment, so the slash in res/1 becomes %2F and ñ its two UTF-8 bytes, %C3%B1. Without a
  // service or an installation there is no link.
  for (const Caso& c : {
           Caso{"https://srv.mx//", "inst 1", "res/1", "https://srv.mx/r/inst%201/res%2F1/k"},
           Caso{"https://srv.mx", "VL-AB", "res-ñ", "https://srv.mx/r/VL-AB/res-%C3%B1/k"},
           Caso{"", "VL-AB", "r", std::nullopt},
           Caso{"https://srv.mx", "", "r", std::nullopt},
       })
    EXPECT_EQ(enlace_cancelacion(c.servicio, c.instalacion, c.id, "k"), c.enlace) << c.id;
  // These marks stay as they are, the same set JavaScript's encodeURIComponent leaves alone.
  EXPECT_EQ(codificar_componente("a-_.!~*'()z"), "a-_.!~*'()z");
}

TEST(CorreoReservacion, TextosPorIdiomaYValoresEscapados) {
  const Json res{
      {"nombre", "Ana <b>"}, {"personas", 4}, {"fecha", "2025-03-01"}, {"hora", "20:00"}, {"notas", "<i>silla</i>"}};
  const Json ajustes{
      {"negocio", {{"nombreComercial", "La <Fonda>"}, {"domicilio", "Calle 5 & 6"}, {"ciudad", "Puebla"}}}};
  struct Caso {
    std::string idioma, asunto, saludo, donde;
  };
  // An unknown language such as xx falls back to the Spanish texts.
  for (const Caso& c :
       {Caso{"es", "Reservación confirmada · La <Fonda>", "Tu reservación quedó confirmada", "Dónde"},
        Caso{"fr", "Réservation confirmée · La <Fonda>", "Votre réservation est confirmée", "Où"},
        Caso{"xx", "Reservación confirmada · La <Fonda>", "Tu reservación quedó confirmada", "Dónde"}}) {
    const CorreoReservacion m = correo_de_confirmacion(res, ajustes, c.idioma, "Terraza \"alta\"", std::nullopt);
    // The subject is plain text, not HTML, so the business name keeps its raw < and > here and is
    // escaped only in the body.
    EXPECT_EQ(m.asunto, c.asunto) << c.idioma;
    for (const std::string& parte : {c.saludo + ", <b>Ana &lt;b&gt;</b>:", c.donde,
                                     std::string("Calle 5 &amp; 6, Puebla"), std::string("Terraza &quot;alta&quot;"),
                                     std::string(": &lt;i&gt;silla&lt;/i&gt;"), std::string("La &lt;Fonda&gt;")})
      EXPECT_NE(m.html.find(parte), std::string::npos) << c.idioma << " " << parte;
    EXPECT_EQ(m.html.find("<i>"), std::string::npos);
    // No link was passed, so the mail must not carry an anchor at all.
    EXPECT_EQ(m.html.find("href"), std::string::npos);
  }
}

}  // namespace
}  // namespace velantro
