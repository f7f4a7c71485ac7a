// Every seed of the fuzz corpora through its harness body: the round-trip properties hold, and
// each seed's name says whether the parser must take it ("ok_...") or refuse it ("mal_...").
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>

#include "fuzz/config/probar_config.hpp"
#include "fuzz/fecha/probar_fecha.hpp"
#include "fuzz/identidad/probar_identidad.hpp"
#include "fuzz/json/probar_json.hpp"
#include "fuzz/ops/probar_ops.hpp"
#include "soporte/fuentes.hpp"

namespace velantro::fuzz {
namespace {

using pruebas::raiz_fuentes;

struct Corpus {
  const char* nombre;  // the folder under fuzz/
  Veredicto (*probar)(std::string_view);
};

void PrintTo(const Corpus& c, std::ostream* os) { *os << c.nombre; }

std::string contenido(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

class Semillas : public ::testing::TestWithParam<Corpus> {};

TEST_P(Semillas, CadaSemillaCumpleLasPropiedadesYSuNombre) {
  const auto carpeta = raiz_fuentes() / "fuzz" / GetParam().nombre / "semillas";
  ASSERT_TRUE(std::filesystem::is_directory(carpeta)) << carpeta;
  int tomadas = 0, rechazadas = 0;
  for (const auto& e : std::filesystem::directory_iterator(carpeta)) {
    const std::string nombre = e.path().filename().string();
    SCOPED_TRACE(nombre);
    const Veredicto v = GetParam().probar(contenido(e.path()));
    EXPECT_FALSE(v.falla.has_value()) << v.falla.value_or("");
    if (nombre.starts_with("ok_")) {
      EXPECT_TRUE(v.aceptado) << "the parser refused a seed it must take";
      ++tomadas;
    } else if (nombre.starts_with("mal_")) {
      EXPECT_FALSE(v.aceptado) << "the parser took a seed it must refuse";
      ++rechazadas;
    } else {
      ADD_FAILURE() << "a seed's name starts with ok_ or mal_";
    }
  }
  // Both kinds, or a parser that takes (or refuses) everything would pass.
  EXPECT_GT(tomadas, 0);
  EXPECT_GT(rechazadas, 0);
}

INSTANTIATE_TEST_SUITE_P(Corpus, Semillas,
                         ::testing::Values(Corpus{"json", probar_json}, Corpus{"config", probar_config},
                                           Corpus{"ops", probar_ops}, Corpus{"fecha", probar_fecha},
                                           Corpus{"identidad", probar_identidad}),
                         [](const auto& info) { return std::string(info.param.nombre); });

// The identity seeds that open on the target's test computer are the ones named "ok_abre_": the
// rest (another machine, another user's protection, an upper-case key, an unknown method) must
// not, or the target's opening properties would only ever see refusals.
TEST(SemillasIdentidad, AbrenEnElEquipoDePruebaSoloLasQueLoDicen) {
  int abren = 0;
  for (const auto& e : std::filesystem::directory_iterator(raiz_fuentes() / "fuzz/identidad/semillas")) {
    const std::string nombre = e.path().filename().string();
    SCOPED_TRACE(nombre);
    const bool abre = abre_en_equipo_de_prueba(contenido(e.path()));
    EXPECT_EQ(abre, nombre.starts_with("ok_abre_"));
    abren += abre;
  }
  EXPECT_GE(abren, 2);
}

}  // namespace
}  // namespace velantro::fuzz
