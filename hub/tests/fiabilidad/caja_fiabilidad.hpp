// The register both reliability runs start from: a shift open, a stock item every order moves, a
// folio counter every payment moves, backups due every time the scheduler looks, and a waiter's
// session saved where the start-up reads it, so every restart of the program still knows it.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "acceso/sesiones.hpp"
#include "comun/archivos.hpp"
#include "comun/cripto.hpp"
#include "comun/tiempo.hpp"
#include "soporte/cliente_http.hpp"
#include "soporte/documentos.hpp"
#include "soporte/hub_con_registro.hpp"

namespace velantro::pruebas {

inline constexpr std::string_view TOKEN_MESERA = "sesion-de-ana-en-el-comedor";
inline constexpr std::int64_t EXISTENCIA_INICIAL = 1'000'000;
inline constexpr std::int64_t FOLIO_INICIAL = 1000;
inline constexpr std::string_view INSUMO = "maiz";

// A count a rerun may raise (VELANTRO_TORMENTA_MUERTES=300 ...): the variable when it reads as a
// whole number from 1 to `maximo`, else `predeterminado`.
inline int cuenta_del_entorno(const char* nombre, int predeterminado, int maximo = 100'000) {
  const char* v = std::getenv(nombre);
  if (!v || !*v) return predeterminado;
  char* fin = nullptr;
  const long n = std::strtol(v, &fin, 10);
  return *fin == '\0' && n >= 1 && n <= maximo ? static_cast<int>(n) : predeterminado;
}

// The data folder `datos` seeded as above; `filas` ({"tabla": {"id": documento}}) adds rows.
inline void sembrar_caja(const std::filesystem::path& datos, const Json& filas = Json::object()) {
  ASSERT_TRUE(crear_carpeta_datos(datos).has_value());
  Hub hub = estado_de_prueba(datos, ahora_ms);
  hub->bd.con([&](bd::Conexion& c) {
    // cadaHoras 0 is taken as the shortest interval: a backup is due at every look.
    const Json ajustes{{"nombreNegocio", "Fonda La Tormenta"},
                       {"ticket", {{"folioSiguiente", FOLIO_INICIAL}}},
                       {"funciones", {{"respaldoProgramado", true}}},
                       {"respaldoProg", {{"cadaHoras", 0}, {"conservar", 3}}}};
    ASSERT_TRUE(sembrar_documento(c, "ajustes", "unico", ajustes, 1).has_value());
    ASSERT_TRUE(sembrar_documento(c, "turnos", "t1", Json{{"id", "t1"}, {"cajaInicial", 500}}, 1).has_value());
    ASSERT_TRUE(
        sembrar_documento(c, "empleados", "e-ana", Json{{"id", "e-ana"}, {"nombre", "Ana"}, {"zonas", {"comedor"}}}, 1)
            .has_value());
    ASSERT_TRUE(sembrar_documento(c, "insumos", INSUMO,
                                  Json{{"id", INSUMO}, {"nombre", "Maíz"}, {"existencia", EXISTENCIA_INICIAL}}, 1)
                    .has_value());
    for (const auto& [tabla, docs] : filas.items())
      for (const auto& [id, doc] : docs.items()) ASSERT_TRUE(sembrar_documento(c, tabla, id, doc, 1).has_value());
  });
  hub->sesiones.con([](auto& t) {
    t[sha256_hex(TOKEN_MESERA)] = SesionEmp{"e-ana", "Ana", {"comedor"}, false, ahora_ms() + DURACION_SESION_MS};
  });
  guardar_sesiones(*hub);
}

// The headers of a batch sent by the waiter.
inline CabecerasHttp cabeceras_mesera() {
  return {{"Content-Type", "application/json"}, {"x-sesion", std::string(TOKEN_MESERA)}};
}

}  // namespace velantro::pruebas
