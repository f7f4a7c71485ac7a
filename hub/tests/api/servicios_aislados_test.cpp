// One hung outside service delays no other: with the exchange-rate service accepting and never
// answering, 16 rate calls at once either wait for it or are refused at once with 503, while a
// mail to a fast service answers within a second. Real listeners, loopback fakes.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <vector>

#include "estado/colas_servicios.hpp"
#include "soporte/cliente_http.hpp"
#include "soporte/hub_prueba.hpp"
#include "soporte/servicios_prueba.hpp"

namespace velantro {
namespace {

using namespace pruebas;
using namespace std::chrono_literals;

TEST(ServiciosAislados, UnServicioColgadoNoDetieneAOtro) {
  Espacio espacio = Espacio::nuevo();
  const std::string colgado = espacio.oyente("acepta-y-calla");
  HubPrueba hub([&](OpcionesHub& o) {
    o.servicios.entorno->insert_or_assign("VELANTRO_CORREO_URL", espacio.base());
    o.servicios.entorno->insert_or_assign("VELANTRO_BANXICO_URL", colgado);
    o.servicios.entorno->insert_or_assign("VELANTRO_BANXICO_TOKEN", std::string(TOKEN_BANXICO));
    o.servicios.tipo_cambio = 1s;
  });
  hub.estado().config.con([](Config& c) { c.correo = ConfigCorreo{std::string(LLAVE_CORREO), "caja@fonda.mx"}; });
  const std::uint16_t puerto = hub.puerto();

  std::vector<std::future<std::optional<RespuestaHttp>>> tasas;
  for (int i = 0; i < 16; ++i)
    tasas.push_back(std::async(std::launch::async,
                               [puerto] { return pedir_http("127.0.0.1", puerto, "GET", "/api/tipo-cambio"); }));
  std::this_thread::sleep_for(300ms);  // the rate calls hold their service's workers by now

  const auto antes = std::chrono::steady_clock::now();
  const Json correo{{"para", {"duena@fonda.mx"}}, {"asunto", "Corte"}, {"html", "<p>ok</p>"}};
  auto r =
      pedir_http("127.0.0.1", puerto, "POST", "/api/correo", correo.dump(), {{"content-type", "application/json"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->estado, 200u) << r->cuerpo;
  EXPECT_LT(std::chrono::steady_clock::now() - antes, 1s) << "the mail waited behind the hung rate service";

  unsigned ocupado = 0, esperaron = 0;
  for (auto& f : tasas) {
    auto t = f.get();
    ASSERT_TRUE(t);
    if (t->estado == 503) {
      ++ocupado;
      EXPECT_EQ(leer_json(t->cuerpo).value_or(Json()), (Json{{"error", MENSAJE_SERVICIO_OCUPADO}}));
    } else {
      ++esperaron;
      EXPECT_EQ(t->estado, 502u) << t->cuerpo;  // the service's own time limit
    }
  }
  // Every call is answered; at most the workers and the queue's places wait. A worker still on its
  // way to the queue when the calls arrive holds no place, so a loaded machine may refuse one more.
  EXPECT_EQ(esperaron + ocupado, 16u);
  EXPECT_LE(esperaron, HILOS_POR_SERVICIO + ESPERAS_POR_SERVICIO);
  EXPECT_GE(esperaron, ESPERAS_POR_SERVICIO);
}

}  // namespace
}  // namespace velantro
