// Backups written while the configuration is saved and read: both files stay whole, and the
// configuration in caja.json is the last one answered.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "comun/archivos.hpp"
#include "config/config.hpp"
#include "respaldos/respaldos.hpp"
#include "soporte/documentos.hpp"
#include "soporte/hub_prueba.hpp"

namespace velantro {
namespace {

namespace fs = std::filesystem;
constexpr int PRODUCTOS = 50;
constexpr int VUELTAS = 15;

TEST(RespaldosYConfig, GuardarLaConfigMientrasSeRespaldaDejaAmbosEnteros) {
  pruebas::HubPrueba h;
  // An ASSERT inside this lambda leaves only the lambda, not the test.
  h.estado().bd.con([](bd::Conexion& c) {
    ASSERT_TRUE(pruebas::sembrar_documento(c, "ajustes", "unico", Json{{"negocio", {{"nombreComercial", "Fonda"}}}}, 1)
                    .has_value());
    // The long names give each backup at least 25,000 bytes of product names to write while the
    // other two threads run.
    for (int i = 0; i < PRODUCTOS; ++i)
      ASSERT_TRUE(
          pruebas::sembrar_documento(c, "productos", fmt::format("p{}", i), Json{{"nombre", std::string(500, 'x')}}, 1)
              .has_value());
  });

  // Guards fallas while the three threads run; after the joins it is read without the lock.
  std::mutex m;
  std::vector<std::string> fallas;
  // Collects failures as text for the main thread to report, and takes the lock only when there is
  // something to add.
  auto revisar = [&](const char* que, const std::optional<pruebas::RespuestaHttp>& r) {
    if (r && r->estado == 200) return;
    std::lock_guard l(m);
    fallas.push_back(std::string(que) + ": " + (r ? r->cuerpo : "sin respuesta"));
  };
  const pruebas::CabecerasHttp json{{"content-type", "application/json"}};
  // A single thread sends the names in order, each after the previous answer, so the last one
  // saved must be "Caja 14".
  std::thread guardar([&] {
    for (int i = 0; i < VUELTAS; ++i)
      revisar("config", h.pedir("POST", "/api/config", Json{{"nombre", "Caja " + std::to_string(i)}}.dump(), json));
  });
  std::thread respaldar([&] {
    for (int i = 0; i < VUELTAS; ++i) revisar("respaldo", h.pedir("POST", "/api/respaldo-ahora", "{}", json));
  });
  std::thread leer([&] {
    for (int i = 0; i < VUELTAS; ++i) revisar("leer", h.pedir("GET", "/api/config"));
  });
  guardar.join();
  respaldar.join();
  leer.join();
  EXPECT_TRUE(fallas.empty()) << fallas.size() << " fallas; la primera: " << fallas.front();

  // Reads the file from disk, not through the hub; a missing file becomes empty text and fails in
  // the parser.
  auto config = leer_config(leer_archivo(h.datos() / "caja.json").value_or(""));
  ASSERT_TRUE(config.has_value()) << config.error().mensaje;
  EXPECT_EQ(config->nombre, "Caja " + std::to_string(VUELTAS - 1));
  int vistos = 0;
  for (const auto& e : fs::directory_iterator(carpeta_respaldos(h.estado()))) {
    const std::string nombre = e.path().filename().string();
    // A temporary name still present after the joins means a backup was not finished.
    ASSERT_FALSE(nombre.starts_with(PREFIJO_TEMPORAL_RESPALDO)) << nombre;
    auto r = leer_json_estricto(leer_archivo(e.path()).value_or(""));
    ASSERT_TRUE(r.has_value()) << nombre << ": " << r.error().mensaje;
    EXPECT_EQ((*r)["registro"]["productos"].size(), static_cast<std::size_t>(PRODUCTOS)) << nombre;
    ++vistos;
  }
  // Without this an empty folder would pass, since the loop would check nothing.
  EXPECT_GT(vistos, 0);
}

}  // namespace
}  // namespace velantro
