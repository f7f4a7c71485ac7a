/*
 * Checks form decoding and the query reader built for it. Decoding is tested by running each text
 * under both policies for bytes that are not UTF-8, keeping or replacing them. The reader is
 * tested through a helper that collects the index and value handed to the callback, together with
 * the final result, so a test can see both what was delivered and where reading stopped. Keys are
 * compared in decoded form, and the first failure ends the reading.
 */
#include "http/consulta.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace velantro {
namespace {

struct CasoDecodificar {
  const char* nombre;
  const char* texto;
  std::string conservado;
  std::string reemplazado;
};

// Both policies are tried on the same input, so valid text must come out identical and only
// invalid bytes may differ.
class DecodificarFormulario : public ::testing::TestWithParam<CasoDecodificar> {};

TEST_P(DecodificarFormulario, ConservaOReemplazaLoQueNoEsUtf8) {
  const auto& c = GetParam();
  EXPECT_EQ(decodificar_formulario(c.texto, Utf8Invalido::conservar), c.conservado);
  EXPECT_EQ(decodificar_formulario(c.texto, Utf8Invalido::reemplazar), c.reemplazado);
}

// "%2B" stays a plus because only a literal "+" becomes a space. Incomplete escapes are kept as
// written. "%E2%82" is two bytes of an unfinished sequence and gives two U+FFFD, one for each
// byte. Literals are split after "\xFF" because a following "b" would be read as another hex
// digit.
INSTANTIATE_TEST_SUITE_P(Casos, DecodificarFormulario,
                         ::testing::Values(CasoDecodificar{"mas_es_espacio_y_cifrado_no", "a+b%2Bc", "a b+c", "a b+c"},
                                           CasoDecodificar{"hex_de_ambos_casos", "%4a%4A", "JJ", "JJ"},
                                           CasoDecodificar{"porcentaje_suelto_al_final", "50%", "50%", "50%"},
                                           CasoDecodificar{"porcentaje_con_un_digito", "%4", "%4", "%4"},
                                           CasoDecodificar{"porcentaje_sin_hex", "%zz%", "%zz%", "%zz%"},
                                           CasoDecodificar{"utf8_cifrado", "caf%C3%A9", "caf\xC3\xA9", "caf\xC3\xA9"},
                                           CasoDecodificar{"byte_invalido", "a%FFb",
                                                           "a\xFF"
                                                           "b",
                                                           "a\xEF\xBF\xBD"
                                                           "b"},
                                           CasoDecodificar{"secuencia_cortada_byte_a_byte", "%E2%82", "\xE2\x82",
                                                           "\xEF\xBF\xBD\xEF\xBF\xBD"},
                                           CasoDecodificar{"crudo_invalido_tambien", "\xC3(", "\xC3(",
                                                           "\xEF\xBF\xBD("}),
                         [](const auto& i) { return std::string(i.param.nombre); });

// The position in this array is the index the callback receives: 0 for "a", 1 for "b".
constexpr std::array<std::string_view, 2> CLAVES{"a", "b"};

struct Lectura {
  std::vector<std::pair<std::size_t, std::string>> campos;
  Hecho r;
};

// With an empty `falla_en` the callback accepts each value. A refused value returns before it is
// stored, so `campos` holds only accepted ones.
Lectura leer(std::string_view consulta, std::string_view falla_en = {}) {
  Lectura l;
  l.r = leer_consulta(consulta, CLAVES, Utf8Invalido::conservar, [&](std::size_t i, std::string v) -> Hecho {
    if (!falla_en.empty() && v == falla_en) return fallo("bad value");
    l.campos.emplace_back(i, std::move(v));
    return {};
  });
  return l;
}

// Fields arrive in query order, not key order. "b=2" gives {1, "2"}, the empty piece is skipped,
// and "%61" decodes to "a" and gives {0, "uno y dos"}. Unknown keys are ignored even when
// repeated, as "x" is.
TEST(LeerConsulta, CamposEnOrdenConClaveDecodificadaYOtrasIgnoradas) {
  auto l = leer("b=2&&x=1&x=2&%61=uno+y%20dos&c");
  ASSERT_TRUE(l.r.has_value()) << l.r.error().mensaje;
  const std::vector<std::pair<std::size_t, std::string>> esperado{{1, "2"}, {0, "uno y dos"}};
  EXPECT_EQ(l.campos, esperado);
}

TEST(LeerConsulta, ClaveSinIgualTieneValorVacio) {
  auto l = leer("a&b=");
  ASSERT_TRUE(l.r.has_value());
  const std::vector<std::pair<std::size_t, std::string>> esperado{{0, ""}, {1, ""}};
  EXPECT_EQ(l.campos, esperado);
}

TEST(LeerConsulta, LaPrimeraFallaTerminaLaLectura) {
  // A repeat is refused before its value reaches the field, and nothing after it is read.
  auto repetida = leer("a=1&%61=2&b=3");
  ASSERT_FALSE(repetida.r.has_value());
  // "%61" counts as a repeat of "a" and the message names the decoded key. Only {0, "1"} was
  // delivered before it.
  EXPECT_EQ(repetida.r.error().mensaje, "duplicate field `a`");
  EXPECT_EQ(repetida.campos.size(), 1u);

  // The field's own failure comes out as it is, ahead of a later repeat.
  auto propia = leer("a=mal&b=1&b=2", "mal");
  ASSERT_FALSE(propia.r.has_value());
  EXPECT_EQ(propia.r.error().mensaje, "bad value");
  EXPECT_TRUE(propia.campos.empty());
}

}  // namespace
}  // namespace velantro
