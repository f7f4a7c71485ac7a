/*
 * Fixes the exact text that JSON values are written as, what the strict and lenient readers
 * accept, when two documents count as equal, and how a value is described in error messages. The
 * canonical writer is the centre: documents go through the strict reader, are written, read again
 * and written again, and the text must no longer change. Numbers keep their class on the whole
 * way, integer or double, and both the equality and the descriptions depend on that distinction.
 * Most checks are tables of named rows run by one parameterised body per table.
 */
#include "comun/json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace velantro {
namespace {

struct CasoDouble {
  const char* nombre;
  double valor;
  const char* texto;
};

class DoubleCanonico : public ::testing::TestWithParam<CasoDouble> {};

// The number is written both directly and as a Json value, so the two routes cannot drift apart.
TEST_P(DoubleCanonico, EscribeLaFormaMasCortaConSuRango) {
  const auto& c = GetParam();
  EXPECT_EQ(texto_de_double(c.valor), c.texto);
  EXPECT_EQ(texto_canonico(Json(c.valor)), c.texto);
}

// Plain notation covers magnitudes from 0.00001 up to just below 1e16, and a whole number there
// keeps ".0" so that it reads back as a double. Outside that range an exponent is used, without a
// plus sign or a forced fraction: 0.000001 becomes "1e-6" and 1e16 stays "1e16". The digits are
// the fewest that give back the same double, which is why 0.1 + 0.2 needs seventeen. Infinities
// and NaN have no JSON form and become null.
INSTANTIATE_TEST_SUITE_P(
    Limites, DoubleCanonico,
    ::testing::Values(CasoDouble{"cero", 0.0, "0.0"}, CasoDouble{"cero_negativo", -0.0, "-0.0"},
                      CasoDouble{"entero_conserva_fraccion", 150.0, "150.0"}, CasoDouble{"fraccion_corta", 2.5, "2.5"},
                      CasoDouble{"decimo", 0.1, "0.1"}, CasoDouble{"suma_inexacta", 0.1 + 0.2, "0.30000000000000004"},
                      CasoDouble{"limite_inferior_plano", 0.00001, "0.00001"},
                      CasoDouble{"negativo_bajo_limite_inferior", -0.0000125, "-0.0000125"},
                      CasoDouble{"bajo_limite_inferior", 0.000001, "1e-6"},
                      CasoDouble{"un_diezmillonesimo", 1e-7, "1e-7"},
                      CasoDouble{"exponente_negativo_con_fraccion", 1.5e-7, "1.5e-7"},
                      CasoDouble{"mayor_plano", 9999999999999998.0, "9999999999999998.0"},
                      CasoDouble{"limite_superior", 1e16, "1e16"},
                      CasoDouble{"exponente_con_fraccion", 1.5e17, "1.5e17"},
                      CasoDouble{"mayor_que_uint64", 123456789012345680000.0, "1.2345678901234568e20"},
                      CasoDouble{"maximo", std::numeric_limits<double>::max(), "1.7976931348623157e308"},
                      CasoDouble{"subnormal_minimo", std::numeric_limits<double>::denorm_min(), "5e-324"},
                      CasoDouble{"infinito", std::numeric_limits<double>::infinity(), "null"},
                      CasoDouble{"menos_infinito", -std::numeric_limits<double>::infinity(), "null"},
                      CasoDouble{"nan", std::nan(""), "null"}),
    [](const auto& info) { return std::string(info.param.nombre); });

struct CasoTexto {
  const char* nombre;
  // std::string rather than a C string, because one row contains a zero byte.
  std::string entrada;
  std::string salida;
};

class TextoCanonico : public ::testing::TestWithParam<CasoTexto> {};

TEST_P(TextoCanonico, EscapaSoloLoNecesario) {
  const auto& c = GetParam();
  EXPECT_EQ(texto_canonico(Json(c.entrada)), c.salida);
}

INSTANTIATE_TEST_SUITE_P(Escapes, TextoCanonico,
                         ::testing::Values(CasoTexto{"diagonal_cruda", "a/b", "\"a/b\""},
                                           CasoTexto{"del_crudo", "\x7f", "\"\x7f\""},
                                           CasoTexto{"unidad_separadora", "\x1f", "\"\\u001f\""},
                                           CasoTexto{"control_bajo", std::string("\x00\x01", 2), "\"\\u0000\\u0001\""},
                                           CasoTexto{"escapes_cortos", "\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
                                           CasoTexto{"comilla_y_barra", "\"\\", "\"\\\"\\\\\""},
                                           CasoTexto{"no_ascii_crudo", "Tu sesión · 🍽", "\"Tu sesión · 🍽\""},
                                           CasoTexto{"separador_de_linea_crudo", "\u2028", "\"\u2028\""}),
                         [](const auto& info) { return std::string(info.param.nombre); });

struct CasoDocumento {
  const char* nombre;
  const char* entrada;
  const char* canonico;
};

class DocumentoCanonico : public ::testing::TestWithParam<CasoDocumento> {};

TEST_P(DocumentoCanonico, LeidoYEscritoEsEstable) {
  const auto& c = GetParam();
  // The assertion must come before the value is used, because a refused text leaves only an error
  // to look at.
  auto v = leer_json_estricto(c.entrada);
  ASSERT_TRUE(v.has_value()) << v.error().mensaje;
  const std::string texto = texto_canonico(*v);
  EXPECT_EQ(texto, c.canonico);

  // Canonical text must be a fixed point: reading it and writing it again changes nothing, and the
  // second value equals the first in class as well as content.
  auto otra_vez = leer_json_estricto(texto);
  ASSERT_TRUE(otra_vez.has_value()) << otra_vez.error().mensaje;
  EXPECT_EQ(texto_canonico(*otra_vez), texto);
  EXPECT_TRUE(json_iguales(*otra_vez, *v));
}

INSTANTIATE_TEST_SUITE_P(
    Documentos, DocumentoCanonico,
    ::testing::Values(CasoDocumento{"ordena_y_acorta", R"( {"b":1, "a":[2.50, 3]} )", R"({"a":[2.5,3],"b":1})"},
                      CasoDocumento{"ordena_por_bytes", R"({"é":1,"z":2,"Z":3,"a":4,"ab":5})",
                                    R"({"Z":3,"a":4,"ab":5,"z":2,"é":1})"},
                      CasoDocumento{"ordena_en_profundidad", R"({"x":[{"d":null,"c":true}],"w":{"b":false,"a":"t"}})",
                                    R"({"w":{"a":"t","b":false},"x":[{"c":true,"d":null}]})"},
                      CasoDocumento{"minimo_int64", "-9223372036854775808", "-9223372036854775808"},
                      CasoDocumento{"maximo_uint64", "18446744073709551615", "18446744073709551615"},
                      CasoDocumento{"sobre_uint64_es_double", "123456789012345680000", "1.2345678901234568e20"},
                      CasoDocumento{"bajo_int64_es_double", "-9223372036854775809", "-9.223372036854776e18"},
                      CasoDocumento{"exponente_es_double", "1E2", "100.0"},
                      CasoDocumento{"fraccion_cero_es_double", "5.0", "5.0"},
                      CasoDocumento{"escape_unicode_se_escribe_crudo", R"("\u00e9\/\u001F")", R"("é/\u001f")"},
                      CasoDocumento{"par_sustituto", R"("\ud83c\udf7d")", "\"🍽\""},
                      CasoDocumento{"vacios", R"({"a":{},"b":[]})", R"({"a":{},"b":[]})"}),
    [](const auto& info) { return std::string(info.param.nombre); });

// Looks at the stored class directly. The two ends of the 64-bit range must stay exact integers,
// since a double has 53 bits of precision and would round the uint64 maximum up to 2^64.
TEST(NumerosLeidos, EnterosConservanSuClase) {
  auto minimo = leer_json_estricto("-9223372036854775808");
  ASSERT_TRUE(minimo.has_value());
  EXPECT_TRUE(minimo->is_number_integer());
  EXPECT_EQ(minimo->get<std::int64_t>(), std::numeric_limits<std::int64_t>::min());

  auto maximo = leer_json_estricto("18446744073709551615");
  ASSERT_TRUE(maximo.has_value());
  EXPECT_TRUE(maximo->is_number_unsigned());
  EXPECT_EQ(maximo->get<std::uint64_t>(), std::numeric_limits<std::uint64_t>::max());

  // Above 2^64 - 1, about 1.8e19, no integer class fits, so the reader falls back to a double
  // instead of failing.
  auto grande = leer_json_estricto("123456789012345680000");
  ASSERT_TRUE(grande.has_value());
  EXPECT_TRUE(grande->is_number_float());
  EXPECT_EQ(grande->get<double>(), 123456789012345680000.0);
}

// A row with valido true is never asked about repetido, which only tells a repeated member from
// the other causes of refusal.
struct CasoEstricto {
  const char* nombre;
  std::string texto;
  bool valido;
  bool repetido;  // refused for a member given twice
};

class LectorEstricto : public ::testing::TestWithParam<CasoEstricto> {};

TEST_P(LectorEstricto, AceptaSoloUnValorSinMiembrosRepetidos) {
  const auto& c = GetParam();
  auto r = leer_json_estricto(c.texto);
  // On a mismatch the log shows either the value that was wrongly accepted or the reason for the
  // refusal.
  EXPECT_EQ(r.has_value(), c.valido) << (r ? texto_canonico(*r) : r.error().mensaje);
  if (!r) {
    EXPECT_FALSE(r.error().mensaje.empty());
    // Checked in both directions: a repeated member must be recognised as such, and a syntax error
    // must not be mistaken for one.
    EXPECT_EQ(es_miembro_repetido(r.error()), c.repetido) << r.error().mensaje;
  }
}

// A name may recur in different objects but not within one, even when nested or with another
// member in between. The bytes c3 28 are invalid because c3 needs a continuation byte from 80 to
// bf. 1e400 is beyond the largest double, about 1.8e308, and is refused rather than turned into
// infinity. Nesting of 100 levels passes and 100000 is refused with an error, so the depth limit
// lies somewhere between.
INSTANTIATE_TEST_SUITE_P(
    Casos, LectorEstricto,
    ::testing::Values(
        CasoEstricto{"blancos_alrededor", " \t\r\n{\"a\" : [1 , 2]}\n ", true, false},
        CasoEstricto{"escalar_solo", "true", true, false},
        CasoEstricto{"misma_clave_en_objetos_distintos", R"([{"a":1},{"a":2}])", true, false},
        CasoEstricto{"miembro_repetido", R"({"a":1,"a":2})", false, true},
        CasoEstricto{"miembro_repetido_anidado", R"({"x":[{"b":1,"c":2,"b":3}]})", false, true},
        CasoEstricto{"basura_detras", R"({"a":1} x)", false, false}, CasoEstricto{"dos_valores", "1 2", false, false},
        CasoEstricto{"vacio", "", false, false}, CasoEstricto{"solo_blancos", "  \n", false, false},
        CasoEstricto{"coma_final", R"({"a":1,})", false, false},
        CasoEstricto{"comillas_simples", "{'a':1}", false, false},
        CasoEstricto{"control_en_texto", "\"a\x01\"", false, false},
        CasoEstricto{"utf8_invalido", "\"\xc3\x28\"", false, false},
        CasoEstricto{"numero_desbordado", "1e400", false, false}, CasoEstricto{"nan_literal", "NaN", false, false},
        CasoEstricto{"anidado_razonable", std::string(100, '[') + std::string(100, ']'), true, false},
        CasoEstricto{"anidado_excesivo", std::string(100000, '[') + std::string(100000, ']'), false, false}),
    [](const auto& info) { return std::string(info.param.nombre); });

// The table rows above are registered under "Casos/LectorEstricto", so this plain test can use the
// bare suite name without clashing with their fixture.
TEST(LectorEstricto, MensajeDelMiembroRepetidoLoNombra) {
  auto r = leer_json_estricto(R"({"nombre":"a","nombre":"b"})");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().mensaje, "duplicate field `nombre`");
}

TEST(LectorEstricto, MensajeDeSintaxisDiceDonde) {
  // The line break after the colon puts the broken literal on the second line, which is the
  // position the message has to give.
  auto r = leer_json_estricto("{\"a\":\n tru}");
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().mensaje.find("line 2"), std::string::npos) << r.error().mensaje;
  // The JSON library starts its own messages with this bracketed tag; it must not reach the
  // caller.
  EXPECT_EQ(r.error().mensaje.find("[json.exception"), std::string::npos) << r.error().mensaje;
}

TEST(LectorIndulgente, InvalidoEsNinguno) {
  // Cut-off and empty texts yield no value, and the caller just tests for its presence.
  EXPECT_FALSE(leer_json("{\"a\":").has_value());
  EXPECT_FALSE(leer_json("").has_value());
  auto v = leer_json(R"({"a":[1,2.5]})");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(texto_canonico(*v), R"({"a":[1,2.5]})");
}

struct CasoIgualdad {
  const char* nombre;
  Json a;
  Json b;
  bool iguales;
};

class IgualdadDocumentos : public ::testing::TestWithParam<CasoIgualdad> {};

TEST_P(IgualdadDocumentos, ComparaPorClaseYValor) {
  const auto& c = GetParam();
  // Both orders are tried because a comparison that walks only one side's members would miss the
  // extra "b" in "miembro_de_mas" one way round.
  EXPECT_EQ(json_iguales(c.a, c.b), c.iguales);
  EXPECT_EQ(json_iguales(c.b, c.a), c.iguales);
}

// Signed and unsigned 5 are equal, but 5 and 5.0 are not, also deep inside a document. The -1 row
// catches a comparison that converts to unsigned first, where -1 turns into the uint64 maximum and
// would look equal. A member holding null is not the same as an absent one, and order counts in
// arrays but not in objects.
INSTANTIATE_TEST_SUITE_P(
    Casos, IgualdadDocumentos,
    ::testing::Values(CasoIgualdad{"entero_y_double", Json(5), Json(5.0), false},
                      CasoIgualdad{"int64_y_uint64", Json(std::int64_t{5}), Json(std::uint64_t{5}), true},
                      CasoIgualdad{"negativo_y_uint64_maximo", Json(std::int64_t{-1}),
                                   Json(std::numeric_limits<std::uint64_t>::max()), false},
                      CasoIgualdad{"doubles_iguales", Json(2.5), Json(2.5), true},
                      CasoIgualdad{"texto_y_numero", Json("5"), Json(5), false},
                      CasoIgualdad{"null_y_false", Json(nullptr), Json(false), false},
                      CasoIgualdad{"orden_de_miembros_no_importa", Json::parse(R"({"a":1,"b":[1,2]})"),
                                   Json::parse(R"({"b":[1,2],"a":1})"), true},
                      CasoIgualdad{"miembro_de_mas", Json::parse(R"({"a":1})"), Json::parse(R"({"a":1,"b":null})"),
                                   false},
                      CasoIgualdad{"orden_de_arreglo_importa", Json::parse("[1,2]"), Json::parse("[2,1]"), false},
                      CasoIgualdad{"clase_en_profundidad", Json::parse(R"({"a":[{"n":1}]})"),
                                   Json::parse(R"({"a":[{"n":1.0}]})"), false}),
    [](const auto& info) { return std::string(info.param.nombre); });

struct CasoDescripcion {
  const char* nombre;
  Json valor;
  const char* texto;
};

class DescripcionDeValor : public ::testing::TestWithParam<CasoDescripcion> {};

TEST_P(DescripcionDeValor, NombraClaseYValor) {
  const auto& c = GetParam();
  EXPECT_EQ(describir_valor(c.valor), c.texto);
  // The error text embeds the description as it is, so 5.0 gives "invalid type: floating point
  // `5.0`, expected a string".
  EXPECT_EQ(tipo_invalido(c.valor, "a string").error().mensaje,
            std::string("invalid type: ") + c.texto + ", expected a string");
}

INSTANTIATE_TEST_SUITE_P(
    Clases, DescripcionDeValor,
    ::testing::Values(CasoDescripcion{"nulo", Json(nullptr), "null"},
                      CasoDescripcion{"verdadero", Json(true), "boolean `true`"},
                      CasoDescripcion{"falso", Json(false), "boolean `false`"},
                      CasoDescripcion{"entero_negativo", Json(std::numeric_limits<std::int64_t>::min()),
                                      "integer `-9223372036854775808`"},
                      CasoDescripcion{"uint64_maximo", Json(std::numeric_limits<std::uint64_t>::max()),
                                      "integer `18446744073709551615`"},
                      CasoDescripcion{"double_entero", Json(5.0), "floating point `5.0`"},
                      CasoDescripcion{"double_exponente", Json(1.5e-7), "floating point `1.5e-7`"},
                      CasoDescripcion{"texto_escapado", Json("a\"b\\\n\x01"), R"(string "a\"b\\\n\u0001")"},
                      CasoDescripcion{"texto_utf8_crudo", Json("café"), "string \"café\""},
                      CasoDescripcion{"arreglo", Json::array({1}), "sequence"},
                      CasoDescripcion{"objeto", Json::object(), "map"}),
    [](const auto& info) { return std::string(info.param.nombre); });

}  // namespace
}  // namespace velantro
