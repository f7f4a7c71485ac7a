// Key pair, signatures, installation identifier and the "equipo" mask.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "comun/cripto.hpp"
#include "identidad/identidad.hpp"

namespace velantro {
namespace {

// A malformed literal is recorded as a non-fatal failure and yields an empty vector, so the
// calling test goes on and reports its own mismatch as well.
std::vector<std::uint8_t> hex(std::string_view t) {
  auto b = de_hex(t);
  EXPECT_TRUE(b.has_value()) << t;
  return b.value_or(std::vector<std::uint8_t>{});
}

// The copy is bounded by the shorter of the two sizes: a short literal leaves zeros at the end of
// the array and a long one is cut, and in both cases the size check marks the test as failed.
std::array<std::uint8_t, 32> hex32(std::string_view t) {
  const auto b = hex(t);
  std::array<std::uint8_t, 32> a{};
  EXPECT_EQ(b.size(), a.size()) << t;
  std::copy_n(b.begin(), std::min(b.size(), a.size()), a.begin());
  return a;
}

// The id is captured by copy because the callback outlives this function's parameter; a reference
// would dangle as soon as p is returned.
PlataformaIdentidad en_equipo_llave(std::string id) {
  PlataformaIdentidad p;
  p.id_equipo = [id] { return id; };
  return p;
}

struct CasoId {
  const char* nombre;
  const char* publica;
  const char* esperado;
};

// GoogleTest finds this overload through the namespace of CasoId and prints the case name in
// failures, instead of dumping the bytes of three pointers.
void PrintTo(const CasoId& c, std::ostream* os) { *os << c.nombre; }

class IdInstalacion : public ::testing::TestWithParam<CasoId> {};

TEST_P(IdInstalacion, DaElIdentificadorConocido) {
  EXPECT_EQ(calcular_id_instalacion(hex32(GetParam().publica)), GetParam().esperado);
}

INSTANTIATE_TEST_SUITE_P(
    Ejemplos, IdInstalacion,
    ::testing::Values(CasoId{"ceros", "0000000000000000000000000000000000000000000000000000000000000000",
                             "VL-N3WH-XMR2-NL8Z-Q5ER"},
                      CasoId{"rfc8032_prueba1", "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a",
                             "VL-EH9D-DZ7B-LUTG-C2VM"}),
    [](const auto& info) { return std::string(info.param.nombre); });

// Every symbol of the alphabet turns up and nothing else does: an off-by-one in the bit
// slicing would leave some symbol out or read past the alphabet.
TEST(IdInstalacionForma, SoloSimbolosDelAlfabetoYTodosAparecen) {
  // The class holds 8 letters A-H, 5 J-N, 11 P-Z and 8 digits 2-9, which makes 32 symbols; I, O, 0
  // and 1 are left out. One symbol therefore carries five bits.
  const std::regex forma("VL-[A-HJ-NP-Z2-9]{4}-[A-HJ-NP-Z2-9]{4}-[A-HJ-NP-Z2-9]{4}-[A-HJ-NP-Z2-9]{4}");
  std::set<char> vistos;
  // Each identifier gives 16 symbols, so 300 rounds give 4800 draws over 32 symbols, about 150 of
  // each if they are evenly spread. A symbol missing by pure chance is practically impossible.
  for (int i = 0; i < 300; ++i) {
    std::array<std::uint8_t, 32> p{};
    bytes_aleatorios(p);
    const auto id = calcular_id_instalacion(p);
    // Three characters of prefix, four groups of four and three hyphens between them: 3 + 16 + 3 =
    // 22.
    ASSERT_EQ(id.size(), 22u);
    ASSERT_TRUE(std::regex_match(id, forma)) << id;
    // The prefix is skipped so that its fixed V and L don't count as symbols produced from the
    // key.
    for (char c : id.substr(3)) {
      if (c != '-') vistos.insert(c);
    }
  }
  EXPECT_EQ(vistos.size(), 32u);
}

// All fields but the name are hex text: 32 bytes for the seed, 32 for the public key and 64 for
// the signature. The message may have any length, including none.
struct CasoEd25519 {
  const char* nombre;
  const char* semilla;
  const char* publica;
  const char* mensaje;
  const char* firma;
};

void PrintTo(const CasoEd25519& c, std::ostream* os) { *os << c.nombre; }

class Ed25519 : public ::testing::TestWithParam<CasoEd25519> {};

TEST_P(Ed25519, DerivaLaPublicaYFirmaComoElVectorDePrueba) {
  const auto& c = GetParam();
  LlaveFirma llave;
  llave.semilla = hex32(c.semilla);
  // The public half is filled in before signing because an Ed25519 signature depends on the public
  // key as well as on the seed.
  llave.publica = publica_de_semilla(llave.semilla);
  EXPECT_EQ(a_hex(llave.publica), c.publica);
  EXPECT_EQ(a_hex(llave.firmar(hex(c.mensaje))), c.firma);
}

INSTANTIATE_TEST_SUITE_P(
    Rfc8032, Ed25519,
    ::testing::Values(
        CasoEd25519{"prueba1_mensaje_vacio", "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
                    "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
                    "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9"
                    "b46bd25bf5f0595bbe24655141438e7a100b"},
        CasoEd25519{"prueba2_un_byte", "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
                    "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
                    "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f1"
                    "1d8c387b2eaeb4302aeeb00d291612bb0c00"}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST(MascaraEquipo, AplicadaDosVecesDevuelveLaEntrada) {
  const auto p = en_equipo_llave("4f1c0a9e7d2b4c6a8e0f1d3b5a7c9e21");
  std::array<std::uint8_t, 32> aleatorio{};
  bytes_aleatorios(aleatorio);
  std::array<std::uint8_t, 32> unos{};
  unos.fill(0xff);
  // All zeros and all ones are the extremes where a mask that only sets or only clears bits would
  // leave one input unchanged; the random value covers mixed bits.
  for (const auto& b : {std::array<std::uint8_t, 32>{}, unos, aleatorio}) {
    const auto una = mascara_equipo(b, p);
    EXPECT_NE(una, b);
    EXPECT_EQ(mascara_equipo(una, p), b);
  }
}

TEST(MascaraEquipo, DependeDelIdentificadorDelEquipo) {
  std::array<std::uint8_t, 32> b{};
  bytes_aleatorios(b);
  EXPECT_EQ(mascara_equipo(b, en_equipo_llave("equipo-a")), mascara_equipo(b, en_equipo_llave("equipo-a")));
  EXPECT_NE(mascara_equipo(b, en_equipo_llave("equipo-a")), mascara_equipo(b, en_equipo_llave("equipo-b")));
  // The trailing blank must change the mask: the identifier is used as it comes, without trimming.
  EXPECT_NE(mascara_equipo(b, en_equipo_llave("equipo-a")), mascara_equipo(b, en_equipo_llave("equipo-a ")));
}

// The identifier is asked for at every call, so a mask never outlives the computer it was
// computed on.
TEST(MascaraEquipo, PreguntaElIdentificadorCadaVez) {
  int llamadas = 0;
  PlataformaIdentidad p;
  // The callback answers "equipo-1" the first time and "equipo-2" the second, so a cached
  // identifier would show up both in the counter and in the result.
  p.id_equipo = [&llamadas] { return "equipo-" + std::to_string(++llamadas); };
  std::array<std::uint8_t, 32> b{};
  bytes_aleatorios(b);
  // The inner call masks with "equipo-1" and the outer one with "equipo-2". Two different masks
  // don't cancel out, so the input must not come back.
  const auto dos_veces = mascara_equipo(mascara_equipo(b, p), p);
  EXPECT_EQ(llamadas, 2);
  EXPECT_NE(dos_veces, b);
}

}  // namespace
}  // namespace velantro
