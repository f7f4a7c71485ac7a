// Service-ticket signatures: the RFC 8032 test vectors through the verifier, the checks every
// vendor key passes when the table is loaded, and the ticket record's reader.
#include "identidad/boleto.hpp"

#include <gtest/gtest.h>

#include <string>

#include "comun/cripto.hpp"
#include "identidad/identidad.hpp"

namespace velantro {
namespace {

// Checks firma_valida, verificar_boleto, the LlavesBoleto table and leer_boleto_servicio against
// fixed inputs. The first helpers turn hex or text into the byte forms those calls take; a
// mistyped hex constant makes value() throw, which fails the test. The entries of VECTORES first
// test the bare signature check and then, for the messages that are not empty, the whole ticket
// check, with message and signature as two base64url parts joined by a dot. Their public keys
// serve again as good entries in the table tests.
std::vector<std::uint8_t> bytes(std::string_view hex) { return de_hex(hex).value(); }
// The span points into the caller's text without copying it, so it is valid while that text lives.
std::span<const std::uint8_t> de_texto(std::string_view t) {
  return {reinterpret_cast<const std::uint8_t*>(t.data()), t.size()};
}

// Takes exactly 64 hex digits, that is 32 bytes. The copy runs for as many bytes as the text
// gives, so a longer constant must not be passed.
LlavePublica llave(std::string_view hex) {
  LlavePublica l{};
  auto b = bytes(hex);
  std::copy(b.begin(), b.end(), l.begin());
  return l;
}

// The last three fields are hex: a 32-byte key, a message that may be empty and a 64-byte
// signature.
struct Vector {
  const char* nombre;
  const char* publica;
  const char* mensaje;
  const char* firma;
};

// RFC 8032 section 7.1, tests 1 to 3.
const Vector VECTORES[] = {
    {"vacio", "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe246"
     "55141438e7a100b"},
    {"un_byte", "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb"
     "00d291612bb0c00"},
    {"dos_bytes", "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc"
     "027beceea1ec40a"},
};

TEST(VerificarFirma, VectoresDelRfc8032) {
  for (const auto& v : VECTORES) {
    SCOPED_TRACE(v.nombre);
    const auto firma = bytes(v.firma);
    const auto mensaje = bytes(v.mensaje);
    EXPECT_TRUE(llave_publica_valida(llave(v.publica)));
    EXPECT_TRUE(firma_valida(llave(v.publica), mensaje, firma));
    auto otra = firma;
    // One flipped bit in the first half of the signature is enough to make it invalid.
    otra[0] ^= 1;
    EXPECT_FALSE(firma_valida(llave(v.publica), mensaje, otra));
    // 63 of the 64 bytes: a short signature must give false, not an error.
    EXPECT_FALSE(firma_valida(llave(v.publica), mensaje, std::span(firma).first(63)));
    auto mas = mensaje;
    mas.push_back(0);
    EXPECT_FALSE(firma_valida(llave(v.publica), mas, firma));
    // Through the ticket form: the message as payload (not JSON, so no kid: "k1").
    if (!mensaje.empty()) {
      // The position in the list is the key's name: the first is k1, the second k2. With the same
      // key in second place the ticket below finds no k1 and is refused, though its signature is
      // right.
      LlavesBoleto tabla({v.publica, "", ""});
      const std::string texto = a_base64url(mensaje) + "." + a_base64url(firma);
      // The result is the payload as decoded bytes. For the one-byte message 72 the first part of
      // the ticket starts with "cg", and the byte 72 comes back.
      EXPECT_EQ(verificar_boleto(texto, tabla), mensaje);
      EXPECT_FALSE(verificar_boleto(texto, LlavesBoleto({"", v.publica, ""})).has_value()) << "k2 is not asked for";
    }
  }
}

// The neutral point of the curve written as a 32-byte key: y = 1, lowest byte first.
const char* const IDENTIDAD = "0100000000000000000000000000000000000000000000000000000000000000";

TEST(LlavesBoleto, CadaLlaveSeRevisaAlCargar) {
  const std::string buena = VECTORES[1].publica;
  std::string mayusculas = buena;
  for (char& c : mayusculas) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Caso {
    const char* nombre;
    std::string hex;
    bool valida;
  };
  // The first cases are about the text: either letter case is taken, while 0, 62 or 66 digits and
  // non-hex characters are refused. The later ones have the right length but name points no vendor
  // key may be. p_mas_1 writes y = 1 as p + 1, so comparing bytes with the identity would not
  // catch it.
  const std::vector<Caso> casos = {
      {"buena", buena, true},
      {"mayusculas", mayusculas, true},
      {"vacia", "", false},
      {"corta", buena.substr(0, 62), false},
      {"larga", buena + "00", false},
      {"no_hex", "zz" + buena.substr(2), false},
      {"identidad", IDENTIDAD, false},
      {"identidad_con_signo", "0100000000000000000000000000000000000000000000000000000000000080", false},
      {"cero_orden_4", std::string(64, '0'), false},
      {"orden_2", "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", false},
      {"orden_8", "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05", false},
      {"orden_8_con_signo", "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac03fa", false},
      {"p_mas_1", "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    LlavesBoleto t({"", "", c.hex});
    // A refused key leaves its place empty and does not stop the table from being built. The key
    // under test goes in the third place, and the empty first place must stay empty beside it.
    EXPECT_EQ(t.llave(2).has_value(), c.valida);
    EXPECT_FALSE(t.llave(0).has_value());
  }
}

TEST(LlavesBoleto, UnaLlaveDeOrdenPequenoNoVerificaNada) {
  // Under the identity point, R = identity and S = 0 pass OpenSSL's check for any message: the
  // reason such a key is refused when the table is loaded.
  std::vector<std::uint8_t> firma = bytes(IDENTIDAD);
  // The 32 bytes of the point are R; growing to 64 appends the 32 zero bytes of S.
  firma.resize(64, 0);
  const std::string payload = R"({"hasta":1,"instalacion":"x","tipo":"servicio"})";
  // This has to hold for the test to mean something: since the bare check accepts the signature,
  // the refusal below must come from the table.
  EXPECT_TRUE(firma_valida(llave(IDENTIDAD), de_texto(payload), firma)) << "OpenSSL takes it";
  const std::string texto = a_base64url(de_texto(payload)) + "." + a_base64url(firma);
  EXPECT_FALSE(verificar_boleto(texto, LlavesBoleto({IDENTIDAD, "", ""})).has_value());
}

TEST(LlavesBoleto, NombreDeLlave) {
  LlavesBoleto t({VECTORES[0].publica, VECTORES[1].publica, ""});
  // Addresses are compared because there are two kinds of "no key": a pointer to an empty place is
  // a known name without a key, as k3 here, and a null pointer is an unknown name. A ticket
  // without a name gets k1.
  EXPECT_EQ(llave_proveedor(t, std::nullopt), &t.llave(0));
  EXPECT_EQ(llave_proveedor(t, "k2"), &t.llave(1));
  EXPECT_EQ(llave_proveedor(t, "k3"), &t.llave(2));
  EXPECT_FALSE(llave_proveedor(t, "k3")->has_value());
  // Names match exactly: letter case and a trailing space count.
  for (const char* otro : {"K1", "k4", "", "k1 ", "k"}) EXPECT_EQ(llave_proveedor(t, otro), nullptr) << otro;
}

TEST(LlavesBoleto, LasDeLaCompilacionSinValoresNoVerificanNada) {
  // The repository's config/proveedor.json leaves every key empty.
  const auto& t = llaves_boleto_proveedor();
  for (std::size_t i = 0; i < 3; ++i) EXPECT_FALSE(t.llave(i).has_value());
}

TEST(BoletoServicio, LecturaDelRegistro) {
  struct Caso {
    const char* texto;
    std::optional<std::int64_t> hasta;
  };
  // An empty hasta means that the whole record must be refused. The value must be written as an
  // integer that fits in 64 bits: 9223372036854775807 passes, one more does not, and
  // 1772388000000.0 is refused although it equals a whole number. Unknown members are ignored,
  // even a kid of the wrong type, but a repeated one is not. The array form needs exactly three
  // items.
  const std::vector<Caso> casos = {
      {R"({"tipo":"servicio","instalacion":"VL-1","hasta":1772388000000})", 1772388000000},
      {R"({"kid":5,"tipo":"servicio","instalacion":"VL-1","hasta":9223372036854775807,"otro":[1]})", INT64_MAX},
      {R"(["servicio","VL-1",1772388000000])", 1772388000000},
      {R"({"tipo":"servicio","instalacion":"VL-1","hasta":9223372036854775808})", std::nullopt},
      {R"({"tipo":"servicio","instalacion":"VL-1","hasta":1.772388e12})", std::nullopt},
      {R"({"tipo":"servicio","instalacion":"VL-1","hasta":1772388000000.0})", std::nullopt},
      {R"({"tipo":"servicio","instalacion":"VL-1","hasta":"1772388000000"})", std::nullopt},
      {R"({"tipo":"servicio","instalacion":"VL-1"})", std::nullopt},
      {R"({"tipo":"servicio","instalacion":"VL-1","hasta":1,"hasta":2})", std::nullopt},
      {R"({"tipo":1,"instalacion":"VL-1","hasta":1})", std::nullopt},
      {R"(["servicio","VL-1"])", std::nullopt},
      {R"(["servicio","VL-1",1,4])", std::nullopt},
      {R"("servicio")", std::nullopt},
  };
  for (const auto& c : casos) {
    auto b = leer_boleto_servicio(de_texto(c.texto));
    EXPECT_EQ(b.has_value(), c.hasta.has_value()) << c.texto;
    // EXPECT_EQ above does not stop the test, so both values are checked before they are read.
    if (b && c.hasta) {
      EXPECT_EQ(b->hasta, *c.hasta);
      EXPECT_EQ(b->tipo, "servicio");
      EXPECT_EQ(b->instalacion, "VL-1");
    }
  }
}

}  // namespace
}  // namespace velantro
