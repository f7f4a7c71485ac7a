// The cloud loop of a started hub: a cloud saved while it runs signs in at the next cycle, the
// changes of POST /api/ops reach the project in queue order, deletes included, and the register
// reports the link in /api/info.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "comun/cripto.hpp"
#include "comun/tiempo.hpp"
#include "nube/nube_prueba.hpp"
#include "soporte/hub_prueba.hpp"

namespace velantro {
namespace {

using namespace pruebas;
using namespace std::chrono_literals;

constexpr std::string_view TOKEN_ADMIN = "sesion-de-ana";

// Polls until `listo` holds or 20 s pass.
template <class F>
bool esperar(F listo) {
  for (auto fin = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < fin;) {
    if (listo()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return listo();
}

Json lote(const std::string& tipo, const std::string& id) {
  Json op{{"tabla", "insumos"}, {"tipo", tipo}};
  if (tipo == "upsert")
    op["filas"] = Json::array({Json{{"id", id}, {"datos", {{"existencia", 4}}}}});
  else
    op["ids"] = Json::array({id});
  return Json{{"ops", Json::array({op})}, {"de", "caja"}};
}

TEST(NubeEnMarcha, LosCambiosDeLaCajaLleganEnOrden) {
  NubeFalsa nube;
  HubPrueba caja([](OpcionesHub& o) {
    o.servicios.ca = ca_falsos();
    o.servicios.esperas_nube = EsperasNube{20ms, 30ms, 50ms};
  });
  caja.estado().sesiones.con([](auto& t) {
    t[sha256_hex(TOKEN_ADMIN)] = SesionEmp{"e-ana", "Ana", {"admin"}, true, ahora_ms() + 3'600'000};
  });
  const auto post = [&](const std::string& ruta, const Json& cuerpo) {
    return caja.pedir("POST", ruta, cuerpo.dump(),
                      {{"content-type", "application/json"}, {"x-sesion", std::string(TOKEN_ADMIN)}});
  };
  // Saved while the hub runs: nothing of it was known at the start.
  caja.estado().config.con([&](Config& c) {
    c.nube = nube.config();
    ASSERT_TRUE(guardar_config(c, caja.datos()).has_value());
  });
  ASSERT_TRUE(esperar([&] { return caja.estado().nube_en_linea.copia(); }));
  EXPECT_EQ(nube.entradas().size(), 1u);

  for (const Json& l : {lote("upsert", "i1"), lote("upsert", "i2"), lote("delete", "i1")}) {
    auto r = post("/api/ops", l);
    ASSERT_TRUE(r && r->estado == 200) << (r ? r->cuerpo : "sin respuesta");
  }
  ASSERT_TRUE(esperar([&] {
    auto f = nube.sql("select string_agg(id, ',' order by id) as ids from insumos");
    return !f.empty() && f[0]["ids"] == "i2";
  }));
  EXPECT_EQ(escrituras(nube),
            (std::vector<std::string>{"POST insumos", "POST insumos", "DELETE insumos?id=in.(%22i1%22)"}));

  ASSERT_TRUE(esperar([&] {
    return caja.estado().bd.con([](bd::Conexion& c) {
      auto s = c.preparar("select count(*) from cola_nube");
      return s && s->paso().value_or(false) && s->columna_entero(0) == 0;
    });
  }));
  auto info = caja.pedir("GET", "/api/info");
  ASSERT_TRUE(info && info->estado == 200);
  EXPECT_EQ(Json::parse(info->cuerpo)["nube"],
            (Json{{"configurada", true}, {"enLinea", true}, {"error", nullptr}, {"pendientes", 0}, {"rechazadas", 0}}));
  auto reintento = caja.pedir("POST", "/api/nube/reintentar");
  ASSERT_TRUE(reintento);
  EXPECT_EQ(reintento->estado, 200u);
  EXPECT_EQ(reintento->cuerpo, R"({"ok":true,"reformadas":0})");
}

}  // namespace
}  // namespace velantro
