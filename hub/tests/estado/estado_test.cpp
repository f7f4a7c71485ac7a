/*
 * Fixes the exact JSON text of an update state, where absent values are written as null instead of
 * being left out, and the behaviour of a wake-up object that keeps at most one pending
 * notification. Both esperar and tomar_si_hay use up that notification, so the order of the calls
 * in a test decides their results.
 */
#include "estado/estado.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "soporte/carga.hpp"

namespace velantro {
namespace {

using namespace std::chrono_literals;

TEST(EstadoActualizacion, FormaJson) {
  EXPECT_EQ(texto_canonico(estado_actualizacion_json(EstadoActualizacion{})),
            R"({"error":null,"estado":"no-disponible","notas":null,"progreso":null,"ultimaRevision":0,)"
            R"("versionNueva":null})");
  EstadoActualizacion e;
  e.estado = "descargando";
  e.version_nueva = "3.1.0";
  e.notas = "Mejoras";
  e.error = "antes";
  e.ultima_revision = 1700000000123;
  e.progreso = 100;
  EXPECT_EQ(texto_canonico(estado_actualizacion_json(e)),
            R"({"error":"antes","estado":"descargando","notas":"Mejoras","progreso":100,)"
            R"("ultimaRevision":1700000000123,"versionNueva":"3.1.0"})");
}

TEST(Disparador, GuardaUnaSolaNotificacion) {
  Disparador d;
  d.notificar();
  d.notificar();
  EXPECT_TRUE(d.esperar(5s));     // the kept notification ends the wait at once
  EXPECT_FALSE(d.esperar(20ms));  // the second merged into the first
  EXPECT_FALSE(d.tomar_si_hay());
  d.notificar();
  EXPECT_TRUE(d.tomar_si_hay());
  EXPECT_FALSE(d.tomar_si_hay());
}

TEST(Disparador, DespiertaAQuienEspera) {
  Disparador d;
  auto inicio = std::chrono::steady_clock::now();
  std::jthread t([&] {
    std::this_thread::sleep_for(50ms);
    d.notificar();
  });
  // A notification sent before this wait begins is kept, so the test does not depend on which
  // thread runs first. The time check then rules out a wake-up noticed only near the 60 s limit.
  EXPECT_TRUE(d.esperar(60s));
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, pruebas::con_carga(5s));
}

}  // namespace
}  // namespace velantro
