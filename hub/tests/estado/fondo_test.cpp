// The background loops' one shape: a throwing turn is logged under the loop's name and the loop
// goes on; the first wait and the wait after each turn are honoured; a stop ends it mid-wait.
#include "estado/fondo.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

#include "soporte/carga.hpp"

namespace velantro {
namespace {

using namespace std::chrono_literals;

TEST(BucleFondo, UnaVueltaQueLanzaQuedaEnLaBitacoraConSuNombreYElBucleSigue) {
  auto sumidero = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
  spdlog::default_logger()->sinks().push_back(sumidero);
  std::atomic<int> vueltas{0};
  std::promise<void> tercera;
  {
    std::jthread hilo([&](std::stop_token alto) {
      repetir_en_fondo({.nombre = "prueba", .antes = std::nullopt, .tras_fallo = 1ms}, alto, [&] {
        const int n = ++vueltas;
        if (n == 3) tercera.set_value();
        if (n <= 2) throw std::runtime_error(n == 1 ? "sin red" : "sin disco");
        return 1h;  // the stop must cut this wait short
      });
    });
    ASSERT_EQ(tercera.get_future().wait_for(pruebas::con_carga(10s)), std::future_status::ready);
  }  // the jthread asks the stop and joins: back within the hour's wait
  std::erase(spdlog::default_logger()->sinks(), sumidero);
  EXPECT_EQ(vueltas.load(), 3);
  const auto lineas = sumidero->last_formatted();
  for (const char* esperada : {"[prueba] sin red", "[prueba] sin disco"})
    EXPECT_TRUE(std::ranges::any_of(lineas, [&](const std::string& l) {
      return l.find(esperada) != std::string::npos;
    })) << esperada;
}

TEST(BucleFondo, LaEsperaPrimeraVaAntesDeLaPrimeraVueltaYUnAltoLaCorta) {
  std::atomic<int> vueltas{0};
  {
    std::jthread hilo([&](std::stop_token alto) {
      repetir_en_fondo({.nombre = "prueba", .antes = 1h, .tras_fallo = 1ms}, alto, [&] {
        ++vueltas;
        return 1ms;
      });
    });
    std::this_thread::sleep_for(100ms);  // time enough for turns, were there no first wait
  }                                      // the stop cuts the hour short
  EXPECT_EQ(vueltas.load(), 0);
}

}  // namespace
}  // namespace velantro
