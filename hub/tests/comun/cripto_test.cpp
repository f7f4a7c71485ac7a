/*
 * Pins the hashing, random token, hex, Base64 and constant-time comparison helpers to fixed inputs
 * and outputs. Encoders and decoders are run in both directions, and the decoders must also refuse
 * text that the encoder would never write, so that a byte string has a single accepted Base64
 * spelling. Parameterised suites take their rows from tables whose first field becomes the test
 * name. Inputs that may hold zero bytes are kept as std::string with an explicit length, since a
 * plain C string would be cut at the first zero.
 */
#include "comun/cripto.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace velantro {
namespace {

// Copies the text byte for byte, embedded zeros included, into the vector form that the encoders
// take and the decoders are compared with.
std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Sha256, VectoresConocidos) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // UTF-8 bytes are hashed as given.
  EXPECT_EQ(sha256_hex("ñ"), a_hex(sha256(std::span<const std::uint8_t>(bytes("\xc3\xb1")))));
}

TEST(Token, CuarentaYOchoHexMinusculasDistintas) {
  std::set<std::string> vistos;
  for (int i = 0; i < 50; ++i) {
    const std::string t = token_aleatorio();
    // 48 hex digits stand for 24 bytes, or 192 bits. The assertion stops the test at the first
    // wrong length.
    ASSERT_EQ(t.size(), 48u);
    EXPECT_EQ(t.find_first_not_of("0123456789abcdef"), std::string::npos) << t;
    vistos.insert(t);
  }
  // The set drops duplicates, so a size of 50 means no token came up twice.
  EXPECT_EQ(vistos.size(), 50u);
}

TEST(Hex, IdaYVuelta) {
  const std::vector<std::uint8_t> datos{0x00, 0x0f, 0xa5, 0xff};
  EXPECT_EQ(a_hex(datos), "000fa5ff");
  // Decoding takes either letter case, while encoding writes lowercase only.
  EXPECT_EQ(de_hex("000FA5ff"), datos);
  EXPECT_EQ(de_hex(""), std::vector<std::uint8_t>{});
  // Three refusals: an odd number of digits, a letter outside a-f, and a trailing blank, which is
  // not skipped.
  EXPECT_FALSE(de_hex("abc").has_value());
  EXPECT_FALSE(de_hex("0g").has_value());
  EXPECT_FALSE(de_hex("0 ").has_value());
}

struct CasoBase64 {
  const char* nombre;
  std::string bytes;
  const char* texto;
};

class Base64Canonico : public ::testing::TestWithParam<CasoBase64> {};

TEST_P(Base64Canonico, CodificaYDecodifica) {
  const auto& c = GetParam();
  EXPECT_EQ(a_base64(bytes(c.bytes)), c.texto);
  EXPECT_EQ(de_base64(c.texto), bytes(c.bytes));
}

// The bytes fb ff bf split into the six-bit groups 62, 63, 62, 63, giving "+/+/", the two symbols
// in which the URL alphabet differs. Two zero bytes give three "A" and one padding sign.
INSTANTIATE_TEST_SUITE_P(Rfc4648, Base64Canonico,
                         ::testing::Values(CasoBase64{"vacio", "", ""}, CasoBase64{"uno", "f", "Zg=="},
                                           CasoBase64{"dos", "fo", "Zm8="}, CasoBase64{"tres", "foo", "Zm9v"},
                                           CasoBase64{"seis", "foobar", "Zm9vYmFy"},
                                           CasoBase64{"alfabeto_alto", "\xfb\xff\xbf", "+/+/"},
                                           CasoBase64{"ceros", std::string(2, '\0'), "AAA="}),
                         [](const auto& info) { return std::string(info.param.nombre); });

struct CasoRechazo {
  const char* nombre;
  const char* texto;
};

class Base64NoCanonico : public ::testing::TestWithParam<CasoRechazo> {};

TEST_P(Base64NoCanonico, SeRechaza) { EXPECT_FALSE(de_base64(GetParam().texto).has_value()) << GetParam().texto; }

// "Zg==" is the one spelling of "f". In "Zh==" the second symbol is 33 instead of 32, so its four
// unused low bits are not zero; "Zm9=" likewise leaves a set bit among its two unused ones. A
// lenient decoder would drop those bits and accept several texts for the same bytes.
INSTANTIATE_TEST_SUITE_P(
    Casos, Base64NoCanonico,
    ::testing::Values(CasoRechazo{"sin_relleno", "Zg"}, CasoRechazo{"relleno_corto", "Zg="},
                      CasoRechazo{"bits_sobrantes_dos", "Zh=="}, CasoRechazo{"bits_sobrantes_uno", "Zm9="},
                      CasoRechazo{"relleno_triple", "Z==="}, CasoRechazo{"relleno_de_mas", "Zm9v===="},
                      CasoRechazo{"relleno_en_medio", "Zg==Zg=="}, CasoRechazo{"relleno_al_inicio", "=Zg="},
                      CasoRechazo{"salto_de_linea", "Zm9v\n"}, CasoRechazo{"espacio", "Zm 9v"},
                      CasoRechazo{"alfabeto_url", "-_-_"}),
    [](const auto& info) { return std::string(info.param.nombre); });

// Base64url without padding: one text per byte string.
TEST(Base64Url, CodificaYDecodifica) {
  // The same bytes as in the padded table, now with "-" and "_" for 62 and 63 and no "=" at the
  // end.
  for (const auto& [b, t] : std::vector<std::pair<std::string, std::string>>{{"", ""},
                                                                             {"f", "Zg"},
                                                                             {"fo", "Zm8"},
                                                                             {"foo", "Zm9v"},
                                                                             {"\xfb\xff\xbf", "-_-_"},
                                                                             {std::string(2, '\0'), "AAA"}}) {
    EXPECT_EQ(a_base64url(bytes(b)), t);
    EXPECT_EQ(de_base64url(t), bytes(b)) << t;
  }
}

TEST(Base64Url, SeRechaza) {
  // Refused here are padding, the standard alphabet even when mixed with the URL one, unused bits
  // that are not zero ("Zh", "Zm9"), and lengths of 4n+1 ("Z", "Zm9vY"), whose last symbol carries
  // only six bits and cannot complete a byte.
  for (const char* t : {"Zg==", "Zm8=", "+/+/", "-_+/", "Zh", "Zm9", "Z", "Zm9vY", "Zm 9v", "Zm9v\n", "Zm9v.", "Zg=x"})
    EXPECT_FALSE(de_base64url(t).has_value()) << t;
}

struct CasoComparacion {
  const char* nombre;
  std::string a;
  std::string b;
  bool iguales;
};

class ComparacionConstante : public ::testing::TestWithParam<CasoComparacion> {};

TEST_P(ComparacionConstante, DaLaIgualdad) {
  const auto& c = GetParam();
  // Run in both orders so that, for unequal lengths, the shorter text is tried on either side.
  EXPECT_EQ(iguales_tiempo_constante(c.a, c.b), c.iguales);
  EXPECT_EQ(iguales_tiempo_constante(c.b, c.a), c.iguales);
}

// "prefijo" fails if only the common length is compared, and "nulo_interior" fails if the
// comparison stops at the zero byte, since its texts differ only after it.
INSTANTIATE_TEST_SUITE_P(
    Casos, ComparacionConstante,
    ::testing::Values(CasoComparacion{"iguales", "abc123", "abc123", true}, CasoComparacion{"vacios", "", "", true},
                      CasoComparacion{"difiere_el_primero", "xbc123", "abc123", false},
                      CasoComparacion{"difiere_el_ultimo", "abc124", "abc123", false},
                      CasoComparacion{"prefijo", "abc", "abc123", false},
                      CasoComparacion{"vacio_contra_texto", "", "a", false},
                      CasoComparacion{"nulo_interior", std::string("a\0b", 3), std::string("a\0c", 3), false}),
    [](const auto& info) { return std::string(info.param.nombre); });

}  // namespace
}  // namespace velantro
