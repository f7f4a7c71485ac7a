/*
 * Checks what GET /api/info tells about the hub and how much of it each kind of caller receives.
 * The fixture builds a hub state with a fixed network, one approved and one waiting device, and
 * sends requests straight to the handler with a chosen address and headers. Each test changes
 * parts of that state and compares the JSON that comes back, so the order within a test matters:
 * state first, request after. The last test stands apart and checks how the service address is
 * read from the environment.
 */
#include "api/info.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "acceso/lan.hpp"
#include "estado/compartido.hpp"
#include "reglas/secretos.hpp"
#include "soporte/estado_prueba.hpp"

namespace velantro {
namespace {

using pruebas::cuerpo_de;
using pruebas::EstadoPrueba;

class Info : public ::testing::Test {
 protected:
  Info() {
    // One fixed adapter and two sources that return nothing keep the answer independent of the
    // machine's real network.
    e.estado().fuente_red = std::make_shared<const FuenteRed>(
        FuenteRed{[] {
                    return std::optional(std::vector<DireccionAdaptador>{{"Wi-Fi", "192.168.1.20"}});
                  },
                  [] { return std::optional<std::string>(); }, [] { return std::optional<std::string>(); }});
    e.estado().id_instalacion = "VL-AAAA-BBBB-CCCC-DDDD";
    e.estado().config.con([](Config& c) { c.nombre = "Fonda Lupita"; });
    e.aparato("tab-ok", "token-ok", true);
    e.aparato("tab-espera", "token-espera", false);
    e.estado().servicios.entorno.emplace();  // no VELANTRO_* set: the built-in addresses
  }
  // The caller is defined by the address and the headers alone. The status is checked here, so the
  // tests look just at the body.
  Json info(std::string ip, Cabeceras cab = {}) {
    Respuesta r = e.atender(EstadoPrueba::peticion("GET", "/api/info", std::move(ip), std::move(cab)));
    EXPECT_EQ(r.estado, 200u);
    return cuerpo_de(r);
  }
  EstadoPrueba e;
};

TEST_F(Info, UnaTabletaNuevaRecibeLaRespuestaCorta) {
  EXPECT_EQ(info(std::string(pruebas::IP_TABLETA)), (Json{{"claveLista", false},
                                                          {"modo", "hub"},
                                                          {"nombre", "Fonda Lupita"},
                                                          {"requiereEnlace", true},
                                                          {"velantro", true}}));
  e.estado().config.con([](Config& c) { c.clave_hash = hash_secreto("clave-del-local"); });
  // "claveLista" now follows the stored hash. The key belongs to the short answer and is missing
  // from the register's, so this mapped loopback address with an unknown token is not answered as
  // the register.
  EXPECT_EQ(info("::ffff:127.0.0.1", {{"x-enlace", "no-existe"}})["claveLista"], true);
}

TEST_F(Info, CadaClaseDeQuienPregunta) {
  // Whole sets are compared, so a key added to the answer or dropped from it fails the test. The
  // register gets these 11 and three more, 14 in all.
  const std::set<std::string> completa{"actualizacion", "aparatos", "idInstalacion", "lan",     "modo",       "nombre",
                                       "nube",          "servicio", "velantro",      "version", "whatsappMes"};
  std::set<std::string> caja = completa;
  caja.insert({"aparatosPorAprobar", "problema", "seguridadPendiente"});
  auto claves = [](const Json& j) {
    std::set<std::string> r;
    for (const auto& [k, v] : j.items()) r.insert(k);
    return r;
  };
  EXPECT_EQ(claves(info(std::string(pruebas::IP_TABLETA), {{"x-enlace", "token-espera"}})), completa)
      << "a device still waiting for approval gets the full answer";
  EXPECT_EQ(claves(info(std::string(pruebas::IP_TABLETA), {{"x-enlace", "token-ok"}})), completa);
  EXPECT_EQ(claves(info("127.0.0.1")), caja);
  // At the loopback address a device token changes nothing: the register's larger answer is still
  // given.
  EXPECT_EQ(claves(info("::1", {{"x-enlace", "token-ok"}})), caja);
}

TEST_F(Info, LaRespuestaCompleta) {
  // Three connections under two names, while the fixture has two devices: a count of names or of
  // devices would give 2, not 3.
  e.estado().conexiones.con([](auto& c) {
    c["a"] = "comedor";
    c["b"] = "comedor";
    c["c"] = "caja";
  });
  e.estado().config.con([](Config& c) {
    c.whatsapp_mes_clave = "2025-10";
    c.whatsapp_mes_cuenta = 12;
  });
  Json j = info(std::string(pruebas::IP_TABLETA), {{"x-enlace", "token-ok"}});
  EXPECT_EQ(j["version"], VELANTRO_VERSION);  // the build's own, as the hub reports it
  EXPECT_EQ(j["idInstalacion"], "VL-AAAA-BBBB-CCCC-DDDD");
  EXPECT_EQ(j["servicio"], URL_SERVICIO_PREDETERMINADA);
  EXPECT_EQ(j["aparatos"], 3) << "open connections, not paired devices";
  EXPECT_EQ(j["lan"]["ip"], "192.168.1.20");
  EXPECT_EQ(j["lan"]["puerto"], 8765);
  EXPECT_EQ(
      j["nube"],
      (Json{{"configurada", false}, {"enLinea", false}, {"pendientes", 0}, {"rechazadas", 0}, {"error", nullptr}}));
  EXPECT_EQ(j["whatsappMes"], (Json{{"enviados", 12}, {"mes", "2025-10"}}));
  EXPECT_EQ(j["actualizacion"]["estado"], "no-disponible");
}

TEST_F(Info, LaNubeCuentaSusColas) {
  // Two operations pending and one rejected, so swapped or added counts would show. estado_cola
  // must give 2 and leave the rejected one out.
  e.estado().bd.con([](bd::Conexion& c) {
    ASSERT_TRUE(
        c.ejecutar("insert into cola_nube (op, hora) values ('{}', 1), ('{}', 2);"
                   "insert into cola_rechazada (n, op, hora, error) values (7, '{}', 1, 'no');"));
  });
  e.estado().config.con([](Config& c) { c.nube = ConfigNube{"https://nube.example", "llave", "a@b.mx", ""}; });
  *e.estado().error_nube.bloquear() = "sin conexión";
  *e.estado().nube_en_linea.bloquear() = true;
  EXPECT_EQ(estado_cola(e.estado()), 2);
  EXPECT_EQ(
      info("127.0.0.1")["nube"],
      (Json{
          {"configurada", true}, {"enLinea", true}, {"pendientes", 2}, {"rechazadas", 1}, {"error", "sin conexión"}}));
}

TEST_F(Info, LoQueSoloVeLaCaja) {
  *e.estado().problema.bloquear() = std::string(AVISO_CONFIG_RECUPERADA);
  Json j = info("127.0.0.1");
  // tab-ok is already approved and must not be listed; tab-espera is the one still to be decided.
  EXPECT_EQ(j["aparatosPorAprobar"], (Json::array({Json{{"creado", pruebas::INICIO_PRUEBA},
                                                        {"id", "tab-espera"},
                                                        {"ip", pruebas::IP_TABLETA},
                                                        {"nombre", "Tableta tab-espera"}}})));
  // With one string in braces, Json builds an array of one element, not a plain string.
  EXPECT_EQ(j["seguridadPendiente"], (Json{"claveLocal"}));
  EXPECT_EQ(j["problema"], AVISO_CONFIG_RECUPERADA);
}

TEST(UrlServicio, SinBarrasFinales) {
  struct Caso {
    const char* valor;
    std::string esperado;
  };
  // Every slash at the end goes, but the one inside "/base" stays. "///" ends up empty instead of
  // falling back to the default, and blanks are kept as they are.
  for (const auto& c :
       {Caso{nullptr, std::string(URL_SERVICIO_PREDETERMINADA)},
        Caso{"http://127.0.0.1:9000//", "http://127.0.0.1:9000"},
        Caso{"https://panel.example/base/", "https://panel.example/base"}, Caso{"///", ""}, Caso{" x ", " x "}}) {
    EstadoHub hub;
    hub.servicios.entorno.emplace();
    // nullptr stands for a variable that is not set, which differs from one set to slashes alone:
    // the first gives the default.
    if (c.valor) hub.servicios.entorno->emplace("VELANTRO_PANEL_URL", c.valor);
    EXPECT_EQ(url_servicio(hub), c.esperado) << (c.valor ? c.valor : "(none)");
  }
}

}  // namespace
}  // namespace velantro
