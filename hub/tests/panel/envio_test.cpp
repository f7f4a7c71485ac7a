// The panel push loop: each pass's outcome against the vendor-service fake, which verifies the
// signature over the exact bytes, the canonical body and the owner's key hash; and the loop's
// timing in a whole hub under the fast periods.
#include "panel/envio.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "panel/ajustes_panel.hpp"
#include "panel/apoyo.hpp"
#include "soporte/hub_prueba.hpp"

namespace velantro {
namespace {

using namespace pruebas;

constexpr std::string_view CLAVE = "clave del dueño";

class Envio : public ::testing::Test {
 protected:
  void SetUp() override {
    hub().reloj = [this] { return ahora_; };
    h_.base().ajustes(Json{{"negocio", {{"nombreComercial", "Doña Lupe"}}}});
    h_.espacio().proveedor(Json{{"clave", CLAVE}});
    encender(std::string(CLAVE));
  }
  EstadoHub& hub() { return h_.estado(); }
  void encender(const std::string& clave, bool activo = true) {
    const std::string hash = *hash_clave_panel(clave, hub().id_instalacion);
    hub().config.con([&](Config& c) {
      c.panel.activo = activo;
      c.panel.codigo_hash = hash;
    });
  }
  PasoPanel pasada() { return pasada_panel(hub(), ciclo_, PERIODOS); }
  void guion(unsigned estado, std::string cuerpo) {
    h_.espacio().guion(Json{{"servicio", "proveedor"},
                            {"ruta", "^/api/push$"},
                            {"veces", 1},
                            {"respuesta", {{"estado", estado}, {"cuerpo", std::move(cuerpo)}}}});
  }
  std::size_t empujes() { return h_.espacio().peticiones("proveedor").size(); }

  const PeriodosPanel PERIODOS = periodos_panel(true);
  HubConServicio h_;
  CicloPanel ciclo_;
  std::int64_t ahora_ = ahora_ms();
};

TEST_F(Envio, AceptadoVerificadoPorElServicioYSuHuella) {
  hub().estado_panel.con([](EstadoPanel& e) { e.error = "viejo"; });
  h_.espacio().proveedor(Json{{"mirando", true}});
  ASSERT_EQ(pasada(), PasoPanel::aceptado);
  const Json informe = h_.informe();
  EXPECT_EQ(informe["rechazos"], Json::array());
  ASSERT_EQ(informe["envios"].size(), 1u);
  EXPECT_EQ(informe["envios"][0]["generado"], ahora_);
  EXPECT_EQ(informe["envios"][0]["resumen"]["negocio"], "Doña Lupe");
  const EstadoPanel e = hub().estado_panel.copia();
  EXPECT_EQ(e.ultimo_envio, ahora_);
  EXPECT_FALSE(e.error);
  EXPECT_TRUE(e.mirando);
  EXPECT_EQ(ciclo_.marca_envio, ahora_);
  EXPECT_EQ(ciclo_.huella_enviada.size(), 64u);
  const Grabada g = h_.espacio().peticiones("proveedor").at(0);
  EXPECT_EQ(*g.cabecera("user-agent"), "velantro-caja");
  EXPECT_TRUE(g.destino.ends_with("/api/push"));
}

TEST_F(Envio, RitmoDeReconstruccionYReenvio) {
  ASSERT_EQ(pasada(), PasoPanel::aceptado);
  ahora_ += 599;  // not watching: 600 ms before the summary is rebuilt
  EXPECT_EQ(pasada(), PasoPanel::esperando);
  ahora_ += 1;
  EXPECT_EQ(pasada(), PasoPanel::sin_cambios);
  // A new key alone changes nothing that is compared.
  encender("otra clave del dueño");
  ahora_ += 1000;
  EXPECT_EQ(pasada(), PasoPanel::sin_cambios);
  ahora_ += 399;
  EXPECT_EQ(pasada(), PasoPanel::sin_cambios);  // 1999 ms since the accepted push
  EXPECT_EQ(empujes(), 1u);
  encender(std::string(CLAVE));
  ahora_ += 1;
  EXPECT_EQ(pasada(), PasoPanel::aceptado);  // resent at 2000 ms
  // A changed summary goes at once, once the rebuild interval has passed.
  h_.base().ajustes(Json{{"negocio", {{"nombreComercial", "Otra"}}}});
  ahora_ += 600;
  EXPECT_EQ(pasada(), PasoPanel::aceptado);
  EXPECT_EQ(h_.informe()["envios"].size(), 3u);
}

TEST_F(Envio, RespuestasFallidasYSuEsperaExtra) {
  struct Caso {
    const char* nombre;
    unsigned estado;
    std::string cuerpo;
    PasoPanel paso;
    std::optional<std::string> error;
    bool mirando;
  };
  const std::vector<Caso> casos = {
      {"500_con_error", 500, R"({"error":"sin espacio"})", PasoPanel::fallido, "sin espacio", true},
      {"404_de_texto", 404, "Not Found", PasoPanel::fallido, std::string(PANEL_RECHAZADO), true},
      {"500_error_no_texto", 500, R"({"error":5})", PasoPanel::fallido, std::string(PANEL_RECHAZADO), true},
      {"2xx_no_json", 202, "recibido", PasoPanel::aceptado, std::nullopt, false},
  };
  for (const Caso& c : casos) {
    ciclo_ = CicloPanel{};
    hub().estado_panel.con([](EstadoPanel& e) { e = EstadoPanel{7, std::nullopt, true}; });
    guion(c.estado, c.cuerpo);
    ahora_ += 10'000;
    EXPECT_EQ(pasada(), c.paso) << c.nombre;
    const EstadoPanel e = hub().estado_panel.copia();
    EXPECT_EQ(e.error, c.error) << c.nombre;
    EXPECT_EQ(e.mirando, c.mirando) << c.nombre;
    if (c.paso == PasoPanel::fallido) {
      EXPECT_EQ(e.ultimo_envio, 7) << c.nombre;
      EXPECT_TRUE(ciclo_.huella_enviada.empty()) << c.nombre;
      EXPECT_EQ(ciclo_.marca_armado, ahora_ + 500) << c.nombre;
    } else {
      EXPECT_EQ(e.ultimo_envio, ahora_) << c.nombre;
    }
  }
  // After a failure the next attempt waits the rebuild interval plus 500 ms, and then sends the
  // unchanged summary, since the service never accepted it.
  guion(500, "{}");
  ciclo_ = CicloPanel{};
  ahora_ += 10'000;
  ASSERT_EQ(pasada(), PasoPanel::fallido);
  ahora_ += 1099;
  EXPECT_EQ(pasada(), PasoPanel::esperando);
  ahora_ += 1;
  EXPECT_EQ(pasada(), PasoPanel::aceptado);
}

TEST_F(Envio, FallasDelClienteConSuTexto) {
  // An answer past 1 MiB is not read.
  guion(200, std::string(1024 * 1024 + 1, 'x'));
  EXPECT_EQ(pasada(), PasoPanel::fallido);
  EXPECT_EQ(hub().estado_panel.copia().error, saliente::texto_tope(1024 * 1024));
  hub().servicios.entorno->insert_or_assign("VELANTRO_PANEL_URL",
                                            "http://127.0.0.1:" + std::to_string(puerto_que_rechaza()));
  ahora_ += 10'000;
  EXPECT_EQ(pasada(), PasoPanel::fallido);
  EXPECT_EQ(hub().estado_panel.copia().error, saliente::texto_sin_conexion("127.0.0.1", puerto_que_rechaza()));
}

TEST_F(Envio, ApagarOlvidaLoEnviadoPeroNoElEstado) {
  ASSERT_EQ(pasada(), PasoPanel::aceptado);
  const EstadoPanel antes = hub().estado_panel.copia();
  encender(std::string(CLAVE), false);
  ahora_ += 100;
  EXPECT_EQ(pasada(), PasoPanel::apagado);
  EXPECT_TRUE(ciclo_.huella_enviada.empty());
  EXPECT_EQ(ciclo_.marca_envio, 0);
  EXPECT_EQ(hub().estado_panel.copia().ultimo_envio, antes.ultimo_envio);
  encender(std::string(CLAVE));
  EXPECT_EQ(pasada(), PasoPanel::esperando);  // 100 ms since the last attempt
  ahora_ += 500;
  EXPECT_EQ(pasada(), PasoPanel::aceptado);  // unchanged, but forgotten
}

TEST_F(Envio, RegistroVacioTerminaLaPasada) {
  hub().bd.con([](bd::Conexion& c) { ASSERT_TRUE(c.ejecutar("delete from ajustes")); });
  EXPECT_EQ(pasada(), PasoPanel::sin_registro);
  EXPECT_EQ(empujes(), 0u);
}

// The whole loop under VELANTRO_PANEL_RAPIDO (empty counts): the fake's arrival times.
TEST(EnvioEnElHub, PrimerEnvioAlPrimerTickReenvioALos2SYEsperaTrasUnaFalla) {
  Espacio espacio = Espacio::nuevo();
  HubPrueba h([&](OpcionesHub& o) {
    o.servicios.entorno->insert_or_assign("VELANTRO_PANEL_URL", espacio.base_tls());
    o.servicios.entorno->insert_or_assign("VELANTRO_PANEL_RAPIDO", "");
    o.servicios.ca = ca_falsos();
  });
  std::ifstream f(h.datos() / "identidad.dat");
  espacio.proveedor(Json{{"llave", Json::parse(f)["publica"]}, {"clave", CLAVE}});
  h.estado().bd.con([](bd::Conexion& c) { ASSERT_TRUE(sembrar_documento(c, "ajustes", "unico", Json::object(), 1)); });
  espacio.guion(Json{{"servicio", "proveedor"},
                     {"ruta", "^/api/push$"},
                     {"llamada", 3},
                     {"respuesta", {{"estado", 500}, {"cuerpo", R"({"error":"ocupado"})"}}}});

  auto r = h.pedir("POST", "/api/panel", R"({"activo":true,"codigo":")" + std::string(CLAVE) + R"("})",
                   {{"Content-Type", "application/json"}});
  const std::int64_t encendido = ahora_ms();
  ASSERT_TRUE(r && r->estado == 200) << (r ? r->cuerpo : "sin respuesta");
  ASSERT_TRUE(espacio.esperar(4, 10000, "proveedor"));
  const auto pedidas = espacio.peticiones("proveedor");
  // Each pass's time, as signed in the body ("generado"): the first push on the next tick, with
  // no rebuild interval to wait; the unchanged summary again at 2 s; after the 500, the rebuild
  // interval plus 500 ms.
  std::vector<std::int64_t> generado;
  for (const Grabada& g : pedidas)
    generado.push_back(Json::parse(Json::parse(g.cuerpo)["cuerpo"].get<std::string>())["generado"].get<std::int64_t>());
  EXPECT_LT(generado[0] - encendido, 400);
  EXPECT_GE(generado[1] - generado[0], 2000);
  EXPECT_LT(generado[1] - generado[0], 2300);
  EXPECT_EQ(pedidas[2].estado, 500u);
  EXPECT_GE(generado[3] - generado[2], 1100);
  EXPECT_LT(generado[3] - generado[2], 1400);
  EXPECT_EQ(espacio.informe_proveedor()["rechazos"], Json::array());
  // ultimoEnvio is the clock after the answer, later than the pass that sent it (the fake saw
  // the request before the hub read its answer: wait for it).
  std::int64_t ultimo = 0;
  for (int i = 0; i < 50 && ultimo <= generado[3]; ++i) {
    auto panel = h.pedir("GET", "/api/panel");
    ASSERT_TRUE(panel);
    ultimo = leer_json(panel->cuerpo).value()["ultimoEnvio"].get<std::int64_t>();
    if (ultimo <= generado[3]) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_GT(ultimo, generado[3]);
}

}  // namespace
}  // namespace velantro
