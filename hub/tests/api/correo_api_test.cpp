// POST /api/correo in-process: who may send what, the dining room's reservation mail written by the
// hub, the two buckets on the test's clock, and what reaches the mail service.
#include <gtest/gtest.h>

#include "api/correo.hpp"
#include "comun/cripto.hpp"
#include "extras/correo.hpp"
#include "extras/correo_reservacion.hpp"
#include "soporte/envios_servicios.hpp"

namespace velantro {
namespace {

using namespace pruebas;

// Expected whole in the 403 body when a dining-room session, or no session, tries to send an
// ordinary report.
const std::string SOLO_ADMIN = "Solo Administración o la caja principal mandan correos";
// Refusal for a dining-room session whose request names no reservation, or names one with an empty
// stored address.
const std::string SOLO_RESERVACION = "Desde el comedor solo se manda la confirmación al correo de una reservación";
// The plain cancellation key. Reservation r1 stores only its SHA-256, so the hub can put the key
// in a link only when the request brings it and its hash matches.
const std::string CLAVE(36, 'a');

// Seeds the settings and two reservations, then lets each test post through enviar and read what
// the fake service received from espacio. Two body builders mirror the two kinds of sender:
// confirmacion carries its own html and addresses, de_la_caja only names a reservation.
class Correo : public EnviosPrueba {
 public:
  Correo() {
    // Sending needs these settings: once they are reset, each send ends in 502 with
    // CORREO_SIN_CONFIGURAR.
    h().config.con([](Config& c) { c.correo = ConfigCorreo{std::string(LLAVE_CORREO), "caja@fonda.mx"}; });
    // The 5 among the addresses is there to be skipped, since only the two texts may reach the
    // "to" field. The business name and telephone turn up later in the subject and body the hub
    // writes.
    guardar("ajustes", "unico",
            Json{{"correos", {{"destinatarios", {"duena@fonda.mx", 5, "socio@fonda.mx"}}}},
                 {"negocio", {{"nombreComercial", "La Fonda"}, {"telefono", "222 000"}}}});
    guardar("secciones", "s1", Json{{"id", "s1"}, {"nombre", "Terraza"}});
    // The markup in the name checks escaping, and the spaces around the address check trimming.
    guardar("reservaciones", "r1",
            Json{{"id", "r1"},
                 {"nombre", "Ana <b>"},
                 {"personas", 4},
                 {"fecha", "2025-03-01"},
                 {"hora", "20:00"},
                 {"seccionId", "s1"},
                 {"correo", " LUPE@fonda.mx "},
                 {"estado", "confirmada"},
                 {"clavesCancelar", {sha256_hex(CLAVE)}}});
    guardar("reservaciones", "r2", Json{{"id", "r2"}, {"nombre", "Beto"}, {"correo", ""}, {"estado", "confirmada"}});
  }
  Respuesta enviar(Quien q, const Json& cuerpo) {
    auto p = de(q, "/api/correo", cuerpo);
    return final(api_correo(hub(), p));
  }
  // Has no reservacionId, so it passes for a privileged sender and is refused with
  // SOLO_RESERVACION for a dining-room one.
  static Json confirmacion(Json para = Json::array({"lupe@fonda.mx"}), std::string html = "<p>Te esperamos</p>") {
    return Json{
        {"asunto", "Tu reservación"}, {"html", std::move(html)}, {"para", std::move(para)}, {"tipo", "reservacion"}};
  }
  // What the page of a session without the administrator right sends.
  static Json de_la_caja(std::string id, std::string clave = CLAVE, std::string idioma = "es") {
    return Json{{"tipo", "reservacion"},
                {"reservacionId", std::move(id)},
                {"idioma", std::move(idioma)},
                {"clave", std::move(clave)}};
  }
  // Gives each reservation its own id because mails are capped per reservation; many are needed to
  // fill the sender's bucket first.
  void otras_reservaciones(int n) {
    for (int i = 0; i < n; ++i) {
      const std::string id = "m" + std::to_string(i);
      guardar("reservaciones", id, Json{{"id", id}, {"nombre", "M"}, {"correo", "m@fonda.mx"}});
    }
  }
};

TEST_F(Correo, DerechosSegunQuienManda) {
  // The html is 40,000 characters long so that a cut on the way would show in the size compared at
  // the end.
  const Json reporte{{"asunto", "Corte"},
                     {"html", std::string(40000, 'x')},
                     {"para", {"a@fonda.mx", "b@fonda.mx"}},
                     {"adjuntos", {{{"nombre", "corte.pdf"}, {"base64", "QUJD"}}}},
                     {"tipo", "corte"}};
  struct Caso {
    Quien quien;
    unsigned reporte, confirmacion;
  };
  // The mesero row is the one where the two columns differ: 403 for a report, 200 for a
  // reservation's confirmation.
  for (const Caso& c : {Caso{Quien::caja, 200, 200}, Caso{Quien::admin, 200, 200}, Caso{Quien::tecnico, 200, 200},
                        Caso{Quien::mesero, 403, 200}, Caso{Quien::sin_sesion, 403, 403}}) {
    const Respuesta r = enviar(c.quien, reporte);
    EXPECT_EQ(r.estado, c.reporte) << nombre_de(c.quien) << " " << r.cuerpo;
    if (c.reporte == 403) {
      EXPECT_EQ(cuerpo_de(r), error_de(SOLO_ADMIN)) << nombre_de(c.quien);
    }
    // The dining room and the caller without a session must ask by reservation id, as free html
    // would be refused for that reason alone. Without a session even this gets 403.
    const bool privilegiado = c.quien != Quien::mesero && c.quien != Quien::sin_sesion;
    EXPECT_EQ(enviar(c.quien, privilegiado ? confirmacion() : de_la_caja("r1")).estado, c.confirmacion)
        << nombre_de(c.quien);
  }
  // Every accepted report went whole: both addresses, the attachment.
  auto recibidos = espacio.peticiones("correo");
  // Three privileged callers send two mails each and the mesero one, 3 * 2 + 1 = 7; refused
  // requests never reach the service.
  ASSERT_EQ(recibidos.size(), 7u);
  const Json primero = Json::parse(recibidos[0].cuerpo);
  EXPECT_EQ(primero["to"], (Json{"a@fonda.mx", "b@fonda.mx"}));
  EXPECT_EQ(primero["attachments"], (Json::array({Json{{"content", "QUJD"}, {"filename", "corte.pdf"}}})));
  EXPECT_EQ(primero["html"].get<std::string>().size(), 40000u);
}

TEST_F(Correo, ElComedorRecibeElCorreoQueArmaLaCaja) {
  h().id_instalacion = "VL-AB12-CD34-EF56-GH78";
  // The tablet's own subject, body and address are not read: the mail is the hub's, to the stored address.
  Json propio = de_la_caja("r1");
  propio["asunto"] = "Gana un premio";
  propio["html"] = "<a href=\"https://mal.example\">aquí</a>";
  propio["para"] = Json::array({"otro@fonda.mx"});
  ASSERT_EQ(enviar(Quien::mesero, propio).estado, 200u);
  auto recibidos = espacio.peticiones("correo");
  ASSERT_EQ(recibidos.size(), 1u);
  const Json enviado = Json::parse(recibidos[0].cuerpo);
  // Trimmed, but with its capitals kept as stored.
  EXPECT_EQ(enviado["to"], Json::array({"LUPE@fonda.mx"}));
  EXPECT_EQ(enviado["subject"], "Reservación confirmada · La Fonda");
  const std::string html = enviado["html"];
  EXPECT_EQ(html.find("mal.example"), std::string::npos);
  // The name's own markup arrives escaped inside the hub's bold tag. "Terraza" is found through
  // seccionId s1, and the telephone comes from the settings.
  for (const char* parte : {"Tu reservación quedó confirmada, <b>Ana &lt;b&gt;</b>", "Terraza", "¡Te esperamos!",
                            "¿Dudas? Llámanos al 222 000.", "No podré ir · cancelar mi reservación"})
    EXPECT_NE(html.find(parte), std::string::npos) << parte;
  // The closing quote in the search proves that the link ends right after the key.
  EXPECT_NE(html.find("/r/" + h().id_instalacion + "/r1/" + CLAVE + "\""), std::string::npos) << html;

  // A key the reservation does not hold goes without a link; another language, its texts.
  ASSERT_EQ(enviar(Quien::mesero, de_la_caja("r1", std::string(36, 'b'), "en")).estado, 200u);
  const Json otro = Json::parse(espacio.peticiones("correo").at(1).cuerpo);
  EXPECT_EQ(otro["subject"], "Reservation confirmed · La Fonda");
  EXPECT_EQ(otro["html"].get<std::string>().find("/r/"), std::string::npos);
  // Without the installation's id there is no link either.
  h().id_instalacion.clear();
  // This is the third mail for r1, the last the per-reservation cap allows; another send in this
  // test would get 429.
  ASSERT_EQ(enviar(Quien::mesero, de_la_caja("r1")).estado, 200u);
  EXPECT_EQ(Json::parse(espacio.peticiones("correo").at(2).cuerpo)["html"].get<std::string>().find("/r/"),
            std::string::npos);
}

TEST_F(Correo, LasReservacionesQueElComedorNoPuedeConfirmar) {
  struct Caso {
    std::string nombre;
    Json cuerpo;
    unsigned estado;
    std::string error;
  };
  // An unknown id answers 404, while a known reservation without an address gets the same 403 as a
  // request naming none.
  const std::vector<Caso> casos{
      {"html_propio_sin_reservacion", confirmacion(), 403, SOLO_RESERVACION},
      {"reservacion_desconocida", de_la_caja("r-nadie"), 404, "No existe esa reservación"},
      {"reservacion_sin_correo", de_la_caja("r2"), 403, SOLO_RESERVACION},
  };
  for (const Caso& c : casos) {
    const Respuesta r = enviar(Quien::mesero, c.cuerpo);
    EXPECT_EQ(r.estado, c.estado) << c.nombre;
    EXPECT_EQ(cuerpo_de(r), error_de(c.error)) << c.nombre;
  }
  EXPECT_TRUE(espacio.peticiones("correo").empty());
}

TEST_F(Correo, TresCorreosPorReservacion) {
  for (int i = 0; i < MAX_CORREOS_RESERVACION; ++i)
    ASSERT_EQ(enviar(Quien::mesero, de_la_caja("r1")).estado, 200u) << i;
  const Respuesta r = enviar(Quien::mesero, de_la_caja("r1"));
  EXPECT_EQ(r.estado, 429u);
  EXPECT_EQ(cuerpo_de(r), error_de("Ya se mandaron 3 correos de esta reservación"));
  // Also from Administración's page: the count is the reservation's.
  EXPECT_EQ(enviar(Quien::admin, de_la_caja("r1")).estado, 429u);
  // Neither refused attempt reached the service, the administrator's included.
  EXPECT_EQ(espacio.peticiones("correo").size(), 3u);
}

TEST_F(Correo, SinParaVaALosDestinatariosDeLosAjustes) {
  ASSERT_EQ(enviar(Quien::admin, Json{{"asunto", "x"}, {"html", "y"}}).estado, 200u);
  EXPECT_EQ(Json::parse(espacio.peticiones("correo").at(0).cuerpo)["to"], (Json{"duena@fonda.mx", "socio@fonda.mx"}));
  // Replaces the whole settings document, so no stored address is left to fall back on.
  guardar("ajustes", "unico", Json::object());
  const Respuesta r = enviar(Quien::admin, Json{{"asunto", "x"}, {"html", "y"}});
  EXPECT_EQ(r.estado, 502u);
  EXPECT_EQ(cuerpo_de(r), error_de("No hay destinatarios"));
}

TEST_F(Correo, SesentaConfirmacionesBloqueanAlComedorMediaHora) {
  // Twenty reservations at three mails each give exactly the 60 sends that fill the bucket.
  otras_reservaciones(20);
  // i / 3 sends 0, 1 and 2 to m0 and 57 to 59 to m19, so no reservation passes its own cap.
  for (int i = 0; i < 60; ++i)
    ASSERT_EQ(enviar(Quien::mesero, de_la_caja("m" + std::to_string(i / 3))).estado, 200u) << i;
  // r1 has had no mail yet, so this 429 can only come from the sender's bucket.
  const Respuesta r = enviar(Quien::mesero, de_la_caja("r1"));
  EXPECT_EQ(r.estado, 429u);
  EXPECT_EQ(cuerpo_de(r), error_de("Demasiados correos: espera 30 minuto(s)"));
  // Blocked before the lookup: with the reservations gone, the answer is still the block.
  h().bd.con([](bd::Conexion& c) { ASSERT_TRUE(c.ejecutar("drop table reservaciones")); });
  // The clock counts milliseconds: 29 of the 30 minutes pass, leaving one in the message.
  ahora += 29 * 60'000;
  EXPECT_EQ(cuerpo_de(enviar(Quien::mesero, de_la_caja("r1"))), error_de("Demasiados correos: espera 1 minuto(s)"));
  // The privileged bucket is another one.
  EXPECT_EQ(enviar(Quien::admin, confirmacion()).estado, 200u);
  // Completes the 30 minutes. The next request names no reservation, so it gets its ordinary
  // refusal without needing the dropped table.
  ahora += 60'000;
  EXPECT_EQ(cuerpo_de(enviar(Quien::mesero, confirmacion())), error_de(SOLO_RESERVACION));
  // The 60 dining-room mails plus the administrator's one.
  EXPECT_EQ(espacio.peticiones("correo").size(), 61u);
}

TEST_F(Correo, SesentaEnviosFallidosBloqueanDiezMinutosTambienAAdministracion) {
  // Without settings each send fails, which fills the failure count rather than the count of
  // accepted mails.
  h().config.con([](Config& c) { c.correo.reset(); });
  for (int i = 0; i < 60; ++i) {
    const Respuesta r = enviar(Quien::admin, confirmacion());
    ASSERT_EQ(r.estado, 502u) << i;
    ASSERT_EQ(cuerpo_de(r), error_de(CORREO_SIN_CONFIGURAR));
  }
  // The mesero would get 403 for this body, so 429 shows that the block is shared and is checked
  // before the sender's rights.
  for (Quien q : {Quien::admin, Quien::mesero}) {
    const Respuesta r = enviar(q, confirmacion());
    EXPECT_EQ(r.estado, 429u) << nombre_de(q);
    EXPECT_EQ(cuerpo_de(r), error_de("Demasiados correos: espera 10 minuto(s)"));
  }
  ahora += 10 * 60'000;
  // A 502 instead of 429 means the request got as far as the sender again.
  EXPECT_EQ(enviar(Quien::admin, confirmacion()).estado, 502u);
}

TEST_F(Correo, ElServicioQueFallaEsUn502ConSuTexto) {
  // Scripts the fake service to answer 422, which the hub must turn into its own 502 while keeping
  // the service's status in the text.
  espacio.guion({{"servicio", "correo"}, {"respuesta", {{"estado", 422}}}});
  const Respuesta r = enviar(Quien::caja, confirmacion());
  EXPECT_EQ(r.estado, 502u);
  EXPECT_EQ(cuerpo_de(r), error_de("El servicio de correo respondió 422 Unprocessable Entity"));
}

}  // namespace
}  // namespace velantro
