// The flood rule of a websocket's incoming messages, on a clock the test moves.
#include <gtest/gtest.h>

#include <chrono>

#include "red/ritmo_ws.hpp"

namespace velantro::red {
namespace {

using namespace std::chrono_literals;
using Instante = RitmoWs::Instante;

// `n` messages spread evenly over the second that starts at `s`; false when one was refused.
bool segundo(RitmoWs& r, Instante s, unsigned n) {
  for (unsigned i = 0; i < n; ++i)
    if (!r.contar(s + std::chrono::microseconds(999'000 * i / n))) return false;
  return true;
}

struct CasoRitmo {
  const char* nombre;
  std::vector<unsigned> por_segundo;  // messages in each consecutive second
  bool cierra;
};

class Ritmo : public ::testing::TestWithParam<CasoRitmo> {};

TEST_P(Ritmo, CierraSoloTrasCincoSegundosSeguidosSobreElRitmo) {
  RitmoWs r;  // 50 a second for 5 s
  const Instante t0{};
  bool todos = true;
  for (std::size_t s = 0; s < GetParam().por_segundo.size() && todos; ++s)
    todos = segundo(r, t0 + std::chrono::seconds(s), GetParam().por_segundo[s]);
  EXPECT_EQ(!todos, GetParam().cierra);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, Ritmo,
    ::testing::Values(CasoRitmo{"justo_50_siempre", {50, 50, 50, 50, 50, 50, 50, 50}, false},
                      CasoRitmo{"51_cinco_segundos", {51, 51, 51, 51, 51}, true},
                      CasoRitmo{"51_cuatro_segundos", {51, 51, 51, 51, 0}, false},
                      CasoRitmo{"un_segundo_tranquilo_en_medio", {51, 51, 51, 51, 50, 51, 51, 51, 51}, false},
                      CasoRitmo{"rafaga_de_un_segundo", {5000}, false},
                      CasoRitmo{"tras_una_pausa_vuelve_a_contar", {51, 51, 51, 51, 0, 0, 51, 51, 51, 51}, false}),
    [](const auto& i) { return std::string(i.param.nombre); });

TEST(Ritmo, UnSilencioLargoBorraLaRacha) {
  RitmoWs r;
  const Instante t0{};
  for (int s = 0; s < 4; ++s) ASSERT_TRUE(segundo(r, t0 + std::chrono::seconds(s), 60));
  // Nothing for 10 s: the next flood starts a new run of seconds.
  for (int s = 14; s < 18; ++s) EXPECT_TRUE(segundo(r, t0 + std::chrono::seconds(s), 60));
  EXPECT_FALSE(segundo(r, t0 + 18s, 60));
}

}  // namespace
}  // namespace velantro::red
