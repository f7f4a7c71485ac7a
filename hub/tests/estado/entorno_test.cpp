// The one reader of the VELANTRO_* variables, and the outside-services pool of a running hub.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <vector>

#include "estado/colas_servicios.hpp"
#include "estado/servicios.hpp"
#include "soporte/hub_prueba.hpp"
#include "soporte/servicios_prueba.hpp"

namespace velantro {
namespace {

using namespace pruebas;
using namespace std::chrono_literals;

TEST(VariableEntorno, ElMapaDelHubTapaAlProceso) {
  ServiciosHub s;
  const char* path = std::getenv("PATH");
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(variable_entorno(s, "PATH"), std::string(path));  // no map: the process's
  s.entorno = VariablesEntorno{{"VELANTRO_CORREO_URL", ""}, {"VELANTRO_MAL", "a\xff"}};
  EXPECT_EQ(variable_entorno(s, "PATH"), std::nullopt);
  EXPECT_EQ(variable_entorno(s, "VELANTRO_CORREO_URL"), std::string());  // set but empty is a value
  EXPECT_EQ(variable_entorno(s, "VELANTRO_MAL"), std::nullopt);          // not UTF-8: as if unset
}

TEST(VariableEntorno, LosHubsDePruebaNoLleganALasDireccionesDeFabrica) {
  const auto e = entorno_de_prueba();
  for (const char* v : {"VELANTRO_CORREO_URL", "VELANTRO_WHATSAPP_URL", "VELANTRO_BANXICO_URL", "VELANTRO_PANEL_URL"}) {
    ASSERT_TRUE(e.contains(v)) << v;
    EXPECT_EQ(e.at(v), "http://127.0.0.1:" + std::to_string(puerto_que_rechaza()));
  }
}

// A hung service holds only its own workers: the hub goes on answering, and every call that waited
// gets the service's time limit, none lost (queue-full refusals: api/servicios_aislados_test).
TEST(PoolDeServicios, UnServicioColgadoNoDetieneAlHub) {
  Espacio e = Espacio::nuevo();
  e.guion({{"servicio", "banxico"}, {"respuesta", {{"estado", 200}, {"demora_ms", 8000}}}});
  HubPrueba h([&](OpcionesHub& o) {
    o.servicios.entorno->insert_or_assign("VELANTRO_BANXICO_URL", e.base());
    o.servicios.tipo_cambio = 3s;
  });
  h.estado().config.con([](Config& c) { c.banxico_token = std::string(TOKEN_BANXICO); });
  // Both workers of the rate service wait on the silent bank, and four more calls queue behind them.
  constexpr int LLAMADAS = HILOS_POR_SERVICIO + 4;
  std::vector<std::future<std::optional<RespuestaHttp>>> colgadas;
  for (int i = 0; i < LLAMADAS; ++i)
    colgadas.push_back(std::async(std::launch::async, [&] { return h.pedir("GET", "/api/tipo-cambio"); }));
  ASSERT_TRUE(e.esperar(HILOS_POR_SERVICIO, 10000, "banxico"));
  auto info = h.pedir("GET", "/api/info");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->estado, 200u);
  // Answered while every hung request still waits: it never queued behind them for a thread.
  EXPECT_EQ(std::ranges::count_if(colgadas, [](auto& f) { return f.wait_for(0s) == std::future_status::ready; }), 0);
  for (auto& f : colgadas) {
    auto r = f.get();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->estado, 502u);
    EXPECT_EQ(Json::parse(r->cuerpo), (Json{{"error", "Se agotó el tiempo de espera (3 s)"}}));
  }
  EXPECT_EQ(e.peticiones("banxico").size(), static_cast<std::size_t>(LLAMADAS));
}

}  // namespace
}  // namespace velantro
