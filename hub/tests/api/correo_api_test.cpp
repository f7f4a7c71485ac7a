// POST /api/correo in-process: who may send what, the dining room's reservation checks, the two
// buckets on the test's clock, and what reaches the mail service.
#include <gtest/gtest.h>

#include "api/correo.hpp"
#include "extras/correo.hpp"
#include "soporte/envios_servicios.hpp"

namespace velantro {
namespace {

using namespace pruebas;

const std::string SOLO_ADMIN = "Solo Administración o la caja principal mandan correos";
const std::string SOLO_RESERVACION = "Desde el comedor solo se manda la confirmación al correo de una reservación";

class Correo : public EnviosPrueba {
 public:
  Correo() {
    h().config.con([](Config& c) { c.correo = ConfigCorreo{std::string(LLAVE_CORREO), "caja@fonda.mx"}; });
    guardar("ajustes", "unico", Json{{"correos", {{"destinatarios", {"duena@fonda.mx", 5, "socio@fonda.mx"}}}}});
    guardar("reservaciones", "r1", Json{{"id", "r1"}, {"correo", "LUPE@fonda.mx"}, {"estado", "confirmada"}});
    guardar("reservaciones", "r2", Json{{"id", "r2"}, {"correo", "ñoño@fonda.mx"}, {"estado", "cancelada"}});
  }
  Respuesta enviar(Quien q, const Json& cuerpo) {
    auto p = de(q, "/api/correo", cuerpo);
    return final(api_correo(hub(), p));
  }
  static Json confirmacion(Json para = Json::array({"lupe@fonda.mx"}), std::string html = "<p>Te esperamos</p>") {
    return Json{
        {"asunto", "Tu reservación"}, {"html", std::move(html)}, {"para", std::move(para)}, {"tipo", "reservacion"}};
  }
};

TEST_F(Correo, DerechosSegunQuienManda) {
  const Json reporte{{"asunto", "Corte"},
                     {"html", std::string(40000, 'x')},
                     {"para", {"a@fonda.mx", "b@fonda.mx"}},
                     {"adjuntos", {{{"nombre", "corte.pdf"}, {"base64", "QUJD"}}}},
                     {"tipo", "corte"}};
  struct Caso {
    Quien quien;
    unsigned reporte, confirmacion;
  };
  for (const Caso& c : {Caso{Quien::caja, 200, 200}, Caso{Quien::admin, 200, 200}, Caso{Quien::tecnico, 200, 200},
                        Caso{Quien::mesero, 403, 200}, Caso{Quien::sin_sesion, 403, 403}}) {
    const Respuesta r = enviar(c.quien, reporte);
    EXPECT_EQ(r.estado, c.reporte) << nombre_de(c.quien) << " " << r.cuerpo;
    if (c.reporte == 403) {
      EXPECT_EQ(cuerpo_de(r), error_de(SOLO_ADMIN)) << nombre_de(c.quien);
    }
    EXPECT_EQ(enviar(c.quien, confirmacion()).estado, c.confirmacion) << nombre_de(c.quien);
  }
  // Every accepted report went whole: both addresses, the attachment.
  auto recibidos = espacio.peticiones("correo");
  ASSERT_EQ(recibidos.size(), 7u);
  const Json primero = Json::parse(recibidos[0].cuerpo);
  EXPECT_EQ(primero["to"], (Json{"a@fonda.mx", "b@fonda.mx"}));
  EXPECT_EQ(primero["attachments"], (Json::array({Json{{"content", "QUJD"}, {"filename", "corte.pdf"}}})));
  EXPECT_EQ(primero["html"].get<std::string>().size(), 40000u);
}

TEST_F(Correo, ElComedorSoloConfirmaReservaciones) {
  struct Caso {
    std::string nombre;
    Json cuerpo;
    std::string error;  // empty: sent
  };
  Json con_adjunto = confirmacion();
  con_adjunto["adjuntos"] = Json::array({Json{{"nombre", "a"}, {"base64", "QQ=="}}});
  Json otro_tipo = confirmacion();
  otro_tipo["tipo"] = "Reservacion";
  const std::vector<Caso> casos{
      {"minusculas_y_blancos", confirmacion({"  Lupe@Fonda.MX "}), ""},
      {"mayusculas_unicode", confirmacion({"ÑOÑO@fonda.mx"}), ""},  // a cancelled reservation counts
      {"html_de_30000", confirmacion({"lupe@fonda.mx"}, std::string(30000, 'x')), ""},
      {"html_de_30001", confirmacion({"lupe@fonda.mx"}, std::string(30001, 'x')), SOLO_RESERVACION},
      {"dos_direcciones", confirmacion({"lupe@fonda.mx", "lupe@fonda.mx"}), SOLO_RESERVACION},
      {"sin_direccion", confirmacion(Json::array()), SOLO_RESERVACION},
      {"direccion_en_blanco", confirmacion({"   "}), SOLO_RESERVACION},
      {"sin_reservacion", confirmacion({"otro@fonda.mx"}), SOLO_RESERVACION},
      {"con_adjunto", con_adjunto, SOLO_RESERVACION},
      {"tipo_con_mayuscula", otro_tipo, SOLO_ADMIN},
  };
  std::size_t enviados = 0;
  for (const Caso& c : casos) {
    const Respuesta r = enviar(Quien::mesero, c.cuerpo);
    if (c.error.empty()) {
      EXPECT_EQ(r.estado, 200u) << c.nombre << " " << r.cuerpo;
      EXPECT_EQ(cuerpo_de(r), (Json{{"ok", true}})) << c.nombre;
      auto recibidos = espacio.peticiones("correo");
      ASSERT_EQ(recibidos.size(), ++enviados) << c.nombre;
      // Sent exactly as typed.
      EXPECT_EQ(Json::parse(recibidos.back().cuerpo)["to"], c.cuerpo["para"]) << c.nombre;
    } else {
      EXPECT_EQ(r.estado, 403u) << c.nombre;
      EXPECT_EQ(cuerpo_de(r), error_de(c.error)) << c.nombre;
    }
  }
  EXPECT_EQ(espacio.peticiones("correo").size(), enviados);
}

TEST_F(Correo, SinParaVaALosDestinatariosDeLosAjustes) {
  ASSERT_EQ(enviar(Quien::admin, Json{{"asunto", "x"}, {"html", "y"}}).estado, 200u);
  EXPECT_EQ(Json::parse(espacio.peticiones("correo").at(0).cuerpo)["to"], (Json{"duena@fonda.mx", "socio@fonda.mx"}));
  guardar("ajustes", "unico", Json::object());
  const Respuesta r = enviar(Quien::admin, Json{{"asunto", "x"}, {"html", "y"}});
  EXPECT_EQ(r.estado, 502u);
  EXPECT_EQ(cuerpo_de(r), error_de("No hay destinatarios"));
}

TEST_F(Correo, SesentaConfirmacionesBloqueanAlComedorMediaHora) {
  for (int i = 0; i < 60; ++i) ASSERT_EQ(enviar(Quien::mesero, confirmacion()).estado, 200u) << i;
  const Respuesta r = enviar(Quien::mesero, confirmacion());
  EXPECT_EQ(r.estado, 429u);
  EXPECT_EQ(cuerpo_de(r), error_de("Demasiados correos: espera 30 minuto(s)"));
  // Blocked before the lookup: with the reservations gone, the answer is still the block.
  h().bd.con([](bd::Conexion& c) { ASSERT_TRUE(c.ejecutar("drop table reservaciones")); });
  ahora += 29 * 60'000;
  EXPECT_EQ(cuerpo_de(enviar(Quien::mesero, confirmacion())), error_de("Demasiados correos: espera 1 minuto(s)"));
  // The privileged bucket is another one.
  EXPECT_EQ(enviar(Quien::admin, confirmacion()).estado, 200u);
  ahora += 60'000;
  EXPECT_EQ(cuerpo_de(enviar(Quien::mesero, confirmacion())), error_de(SOLO_RESERVACION));
  EXPECT_EQ(espacio.peticiones("correo").size(), 61u);
}

TEST_F(Correo, SesentaEnviosFallidosBloqueanDiezMinutosTambienAAdministracion) {
  h().config.con([](Config& c) { c.correo.reset(); });
  for (int i = 0; i < 60; ++i) {
    const Respuesta r = enviar(Quien::admin, confirmacion());
    ASSERT_EQ(r.estado, 502u) << i;
    ASSERT_EQ(cuerpo_de(r), error_de(CORREO_SIN_CONFIGURAR));
  }
  for (Quien q : {Quien::admin, Quien::mesero}) {
    const Respuesta r = enviar(q, confirmacion());
    EXPECT_EQ(r.estado, 429u) << nombre_de(q);
    EXPECT_EQ(cuerpo_de(r), error_de("Demasiados correos: espera 10 minuto(s)"));
  }
  ahora += 10 * 60'000;
  EXPECT_EQ(enviar(Quien::admin, confirmacion()).estado, 502u);
}

TEST_F(Correo, ElServicioQueFallaEsUn502ConSuTexto) {
  espacio.guion({{"servicio", "correo"}, {"respuesta", {{"estado", 422}}}});
  const Respuesta r = enviar(Quien::caja, confirmacion());
  EXPECT_EQ(r.estado, 502u);
  EXPECT_EQ(cuerpo_de(r), error_de("El servicio de correo respondió 422 Unprocessable Entity"));
}

}  // namespace
}  // namespace velantro
