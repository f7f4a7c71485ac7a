// POST /api/sembrar of a register with 40 employees, each with a new code, and the settings'
// three codes: how long the store is held while every other tablet waits. A probe thread takes
// the store's lock every millisecond and records its longest wait, which is the longest single
// hold. The reference is the same seed applied in one go under the lock, deriving every code
// there (each new code checked against every code stored before it, each one hashed).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bd/almacen.hpp"
#include "bd/operaciones.hpp"
#include "comun/json.hpp"
#include "razon.hpp"
#include "reglas/aplicar.hpp"
#include "reglas/secretos.hpp"
#include "soporte/carpeta_temporal.hpp"
#include "soporte/hub_prueba.hpp"

namespace {

using namespace velantro;
using namespace std::chrono;
using pruebas::CarpetaTemporal;
using pruebas::HubPrueba;

constexpr int EMPLEADOS = 40;
constexpr double META_MS = 100.0;

Json fila(const std::string& id, Json datos) { return Json{{"id", id}, {"datos", std::move(datos)}}; }

Json semilla() {
  Json empleados = Json::array();
  for (int i = 0; i < EMPLEADOS; ++i) {
    const std::string id = "e" + std::to_string(i);
    empleados.push_back(fila(id, Json{{"id", id},
                                      {"nombre", "Empleado " + std::to_string(i)},
                                      {"codigo", std::to_string(4000 + i)},
                                      {"zonas", Json::array({i == 0 ? "admin" : "comedor"})},
                                      {"activo", true}}));
  }
  const Json ajustes{{"negocio", {{"nombreComercial", "La Fonda"}}},
                     {"seguridad", {{"codigoAutorizacion", "9911"}}},
                     {"codigoPanelVentas", "9922"},
                     {"checador", {{"codigo", "9933"}}}};
  return Json{
      {"ops",
       Json::array({Json{{"tabla", "ajustes"}, {"tipo", "upsert"}, {"filas", Json::array({fila("unico", ajustes)})}},
                    Json{{"tabla", "empleados"}, {"tipo", "upsert"}, {"filas", empleados}},
                    Json{{"tabla", "estaciones"},
                         {"tipo", "upsert"},
                         {"filas", Json::array({fila("cocina", Json{{"id", "cocina"}, {"nombre", "Cocina"}})})}}})},
      {"de", "banco"}};
}

struct Medida {
  double espera_maxima_ms = 0;  // longest wait of the probe for the store
  double total_ms = 0;          // the whole request
  bool bien = false;
};

Medida medir_hub(const std::string& cuerpo) {
  HubPrueba caja;
  std::atomic<bool> seguir{true};
  std::atomic<double> peor{0};
  std::thread sonda([&] {
    while (seguir) {
      const auto inicio = steady_clock::now();
      caja.estado().bd.con([](bd::Conexion&) {});
      const double ms = duration<double, std::milli>(steady_clock::now() - inicio).count();
      if (ms > peor) peor = ms;
      std::this_thread::sleep_for(milliseconds(1));
    }
  });
  const auto inicio = steady_clock::now();
  auto r = caja.pedir("POST", "/api/sembrar", cuerpo, {{"content-type", "application/json"}});
  Medida m;
  m.total_ms = duration<double, std::milli>(steady_clock::now() - inicio).count();
  seguir = false;
  sonda.join();
  m.espera_maxima_ms = peor;
  m.bien = r && r->estado == 200 && r->cuerpo == R"({"ok":true})" &&
           caja.estado()
               .bd.con([](bd::Conexion& c) { return bd::leer_documento(c, "empleados", "e39"); })
               .value_or(std::nullopt);
  return m;
}

// The seed as one batch under the lock, every derivation inside it.
double medir_bajo_el_candado(const Json& cuerpo) {
  CarpetaTemporal carpeta;
  auto c = bd::abrir_registro(carpeta.ruta());
  if (!c) return 0;
  auto ops = ops_de_json(cuerpo);
  if (!ops) return 0;
  const auto inicio = steady_clock::now();
  auto r = aplicar_ops(*c, ops->ops, false, credenciales_sistema());
  const double ms = duration<double, std::milli>(steady_clock::now() - inicio).count();
  return r ? ms : 0;
}

}  // namespace

int main() {
  const Json cuerpo = semilla();
  const double referencia = medir_bajo_el_candado(cuerpo);
  const Medida m = medir_hub(cuerpo.dump());
  std::printf("POST /api/sembrar, %d empleados con código nuevo y 3 códigos de ajustes\n", EMPLEADOS);
  std::printf("  referencia: el lote entero bajo el candado, derivando ahí  %8.1f ms\n", referencia);
  std::printf("  hub: mayor espera por el almacén %8.1f ms (meta < %.0f ms)  petición %8.1f ms  razón %s%s%s\n",
              m.espera_maxima_ms, META_MS, m.total_ms, velantro::banco::razon(m.espera_maxima_ms, referencia).c_str(),
              m.espera_maxima_ms < META_MS ? "" : "  EXCEDIDO", m.bien ? "" : "  (falló la siembra)");
  return 0;
}
