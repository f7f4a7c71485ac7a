/*
 * Covers three text helpers: lowercasing limited to ASCII, the length of the UTF-8 sequence at the
 * start of a text, and the folding of people's names into one comparable spelling. They treat
 * non-ASCII input differently: lowercasing leaves it untouched, while name folding strips accents
 * and lowers letters.
 */
#include "comun/texto.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velantro {
namespace {

struct CasoMinusculas {
  const char* nombre;
  std::string texto;
  std::string esperado;
};

class Minusculas : public ::testing::TestWithParam<CasoMinusculas> {};

TEST_P(Minusculas, SoloLetrasAscii) { EXPECT_EQ(minusculas(GetParam().texto), GetParam().esperado); }

// "@", "[", "`" and "{" sit right beside the letter ranges, so they expose a bound that is off by
// one. In the last row the zero byte must not end the work: the final "Z" after it is still
// lowered.
INSTANTIATE_TEST_SUITE_P(Casos, Minusculas,
                         ::testing::Values(CasoMinusculas{"vacio", "", ""},
                                           CasoMinusculas{"mezcla", "Content-TYPE: X1", "content-type: x1"},
                                           CasoMinusculas{"vecinos_de_las_letras", "@AZ[`az{", "@az[`az{"},
                                           CasoMinusculas{"utf8_sin_tocar", "ÉÑé", "ÉÑé"},
                                           CasoMinusculas{"bytes_altos_y_nulo", std::string("A\0\xC3\x89Z", 5),
                                                          std::string("a\0\xC3\x89z", 5)}),
                         [](const auto& i) { return std::string(i.param.nombre); });

struct CasoUtf8 {
  const char* nombre;
  std::string texto;
  std::size_t largo;
};

class LargoUtf8 : public ::testing::TestWithParam<CasoUtf8> {};

TEST_P(LargoUtf8, SoloSecuenciasBienFormadas) { EXPECT_EQ(largo_utf8(GetParam().texto), GetParam().largo); }

// Zero means that no well-formed sequence starts the text, empty text included. Overlong forms are
// refused: E0 9F BF would be U+07FF, which fits in two bytes. So are surrogates (ED A0 80 is
// U+D800) and values past U+10FFFF, such as F4 90 80 80.
INSTANTIATE_TEST_SUITE_P(
    Casos, LargoUtf8,
    ::testing::Values(
        CasoUtf8{"vacio", "", 0}, CasoUtf8{"ascii_mira_solo_el_primero", "ab", 1}, CasoUtf8{"dos_bytes", "ñx", 2},
        CasoUtf8{"tres_bytes", "€", 3}, CasoUtf8{"cuatro_bytes", "\xF0\x9F\x98\x80", 4},
        CasoUtf8{"ultimo_punto_de_codigo", "\xF4\x8F\xBF\xBF", 4}, CasoUtf8{"continuacion_suelta", "\x80", 0},
        CasoUtf8{"dos_bytes_demasiado_largo", "\xC0\x80", 0}, CasoUtf8{"tres_bytes_demasiado_largo", "\xE0\x9F\xBF", 0},
        CasoUtf8{"sustituto", "\xED\xA0\x80", 0}, CasoUtf8{"cuatro_bytes_demasiado_largo", "\xF0\x8F\xBF\xBF", 0},
        CasoUtf8{"pasado_del_maximo", "\xF4\x90\x80\x80", 0}, CasoUtf8{"inicio_invalido", "\xF5\x80\x80\x80", 0},
        CasoUtf8{"cortado", "\xE2\x82", 0}, CasoUtf8{"continuacion_que_falta", "\xC3x", 0}),
    [](const auto& i) { return std::string(i.param.nombre); });

// Spellings of one person's name fold together; different names stay apart.
TEST(NombreNormalizado, Grafias) {
  struct Caso {
    std::string texto, esperado;
  };
  // Blanks, including tabs and U+00A0, are trimmed at the ends and collapsed to one space inside.
  // Accents go whether precomposed or written as a combining mark, so "n" plus U+0303 becomes "n",
  // and "ß" becomes "ss".
  for (const Caso& c :
       {Caso{"Mesero Dos", "mesero dos"}, Caso{"  Mesero   Dos ", "mesero dos"}, Caso{"MESERO\tDÓS", "mesero dos"},
        Caso{"Dueña Rosa", "duena rosa"}, Caso{"Dun\u0303a", "duna"}, Caso{"José\u00A0Luis", "jose luis"},
        Caso{"STRASSE", "strasse"}, Caso{"Straße", "strasse"}, Caso{"", ""}, Caso{" \n ", ""}, Caso{"Otro", "otro"}})
    EXPECT_EQ(nombre_normalizado(c.texto), c.esperado) << c.texto;
}

}  // namespace
}  // namespace velantro
