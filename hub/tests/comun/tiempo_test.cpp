/*
 * Pins the conversions between RFC 3339 text and milliseconds since 1970, and the clock reading
 * that supplies such milliseconds. The parser runs against tables of accepted and refused texts,
 * and a refused text must give 0. Both writers are checked against exact text, which then goes
 * back through the parser, so a change in how either side treats fractions or times before 1970
 * shows up here. The tests share only two constants and need no order.
 */
#include "comun/tiempo.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace velantro {
namespace {

// Falls on a whole second, so BASE / 1000 is exact and BASE + 123 reads directly as the fraction
// .123.
constexpr std::int64_t BASE = 1710074096000;  // 2024-03-10T12:34:56Z
constexpr std::int64_t HORA = 3600000;

// An expected ms of 0 means the text is refused, except in the "origen" row, where 0 is the real
// instant.
struct CasoFecha {
  const char* nombre;
  std::string texto;
  std::int64_t ms;
};

class LecturaDeFecha : public ::testing::TestWithParam<CasoFecha> {};

TEST_P(LecturaDeFecha, DaElInstanteOCero) {
  const auto& c = GetParam();
  // The parser has one return value for two outcomes: 0 is both the refusal and
  // 1970-01-01T00:00:00Z, while -1 is an ordinary result one millisecond earlier.
  EXPECT_EQ(ms_de_fecha(c.texto), c.ms) << c.texto;
}

// An offset is taken away to reach UTC: 12:34:56+01:00 is 11:34:56Z, and -05:30 adds 19,800,000
// ms. Extra fraction digits are cut, not rounded, so .987654321 gives 987. Second 60 runs over
// into the next minute, here 2017-01-01T00:00:00Z. The 59 days in the year 2000 row are January's
// 31 plus 28 of February.
INSTANTIATE_TEST_SUITE_P(
    Validas, LecturaDeFecha,
    ::testing::Values(CasoFecha{"zulu", "2024-03-10T12:34:56Z", BASE},
                      CasoFecha{"minusculas", "2024-03-10t12:34:56z", BASE},
                      CasoFecha{"espacio_en_lugar_de_t", "2024-03-10 12:34:56Z", BASE},
                      CasoFecha{"desfase_cero", "2024-03-10T12:34:56+00:00", BASE},
                      CasoFecha{"desfase_positivo", "2024-03-10T12:34:56+01:00", BASE - HORA},
                      CasoFecha{"desfase_negativo", "2024-03-10T12:34:56-05:30", BASE + 5 * HORA + 30 * 60000},
                      CasoFecha{"signo_menos_unicode", "2024-03-10T12:34:56\u221205:30", BASE + 5 * HORA + 30 * 60000},
                      CasoFecha{"tres_digitos", "2024-03-10T12:34:56.123Z", BASE + 123},
                      CasoFecha{"un_digito", "2024-03-10T12:34:56.1Z", BASE + 100},
                      CasoFecha{"nueve_digitos_se_truncan", "2024-03-10T12:34:56.987654321Z", BASE + 987},
                      CasoFecha{"fraccion_con_desfase", "2024-03-10T13:34:56.5+01:00", BASE + 500},
                      CasoFecha{"segundo_intercalar", "2016-12-31T23:59:60Z", 1483228800000},
                      CasoFecha{"29_febrero_bisiesto", "2024-02-29T00:00:00Z", 1709164800000},
                      CasoFecha{"2000_es_bisiesto", "2000-02-29T00:00:00Z", 946684800000 + 59 * 24 * HORA},
                      CasoFecha{"antes_de_1970", "1969-12-31T23:59:59.999Z", -1},
                      CasoFecha{"origen", "1970-01-01T00:00:00Z", 0}),
    [](const auto& info) { return std::string(info.param.nombre); });

// These rows mark the limits next to the accepted ones: second 61 fails though 60 passes, and 1900
// has no 29 February because it divides by 100 but not by 400. An offset is required and needs its
// colon and both halves.
INSTANTIATE_TEST_SUITE_P(
    Invalidas, LecturaDeFecha,
    ::testing::Values(
        CasoFecha{"vacio", "", 0}, CasoFecha{"30_febrero", "2024-02-30T12:00:00Z", 0},
        CasoFecha{"29_febrero_no_bisiesto", "2023-02-29T12:00:00Z", 0},
        CasoFecha{"1900_no_es_bisiesto", "1900-02-29T12:00:00Z", 0}, CasoFecha{"31_abril", "2024-04-31T12:00:00Z", 0},
        CasoFecha{"mes_13", "2024-13-01T12:00:00Z", 0}, CasoFecha{"dia_cero", "2024-03-00T12:00:00Z", 0},
        CasoFecha{"hora_24", "2024-03-10T24:00:00Z", 0}, CasoFecha{"segundo_61", "2024-03-10T12:00:61Z", 0},
        CasoFecha{"sin_desfase", "2024-03-10T12:34:56", 0}, CasoFecha{"blanco_detras", "2024-03-10T12:34:56Z ", 0},
        CasoFecha{"blanco_delante", " 2024-03-10T12:34:56Z", 0}, CasoFecha{"solo_fecha", "2024-03-10", 0},
        CasoFecha{"punto_sin_digitos", "2024-03-10T12:34:56.Z", 0},
        CasoFecha{"desfase_sin_dos_puntos", "2024-03-10T12:34:56+0100", 0},
        CasoFecha{"desfase_corto", "2024-03-10T12:34:56+01", 0},
        CasoFecha{"desfase_minutos_60", "2024-03-10T12:34:56+01:60", 0},
        CasoFecha{"dos_espacios", "2024-03-10  12:34:56Z", 0}, CasoFecha{"anio_corto", "24-03-10T12:34:56Z", 0},
        CasoFecha{"digito_no_ascii", "2024-03-1\u0661T12:34:56Z", 0}),
    [](const auto& info) { return std::string(info.param.nombre); });

struct CasoEscritura {
  const char* nombre;
  std::int64_t ms;
  const char* texto;
};

class FechaConMilisegundos : public ::testing::TestWithParam<CasoEscritura> {};

TEST_P(FechaConMilisegundos, EscribeTresDigitosYZ) {
  const auto& c = GetParam();
  EXPECT_EQ(fecha_rfc3339_ms(c.ms), c.texto);
  // Reading the text back must return the same number, so no millisecond is lost in either
  // direction.
  EXPECT_EQ(ms_de_fecha(c.texto), c.ms);
}

// For -1 the division into seconds has to round down, giving second -1 and 999 ms; rounding
// towards zero would leave a fraction of -1.
INSTANTIATE_TEST_SUITE_P(Casos, FechaConMilisegundos,
                         ::testing::Values(CasoEscritura{"origen", 0, "1970-01-01T00:00:00.000Z"},
                                           CasoEscritura{"antes_del_origen", -1, "1969-12-31T23:59:59.999Z"},
                                           CasoEscritura{"con_milisegundos", BASE + 7, "2024-03-10T12:34:56.007Z"},
                                           CasoEscritura{"fin_de_bisiesto", 1709251199999, "2024-02-29T23:59:59.999Z"}),
                         [](const auto& info) { return std::string(info.param.nombre); });

// The nanoseconds count forward from segundos even before 1970: -86400 with 10000000 is ten
// milliseconds after that day began.
struct CasoDesfase {
  const char* nombre;
  std::int64_t segundos;
  std::uint32_t nanos;
  const char* texto;
};

class FechaConDesfase : public ::testing::TestWithParam<CasoDesfase> {};

TEST_P(FechaConDesfase, EscribeLosDigitosQueHacenFalta) {
  const auto& c = GetParam();
  // The fraction grows in groups of three digits: none for 0, .500 for 500000000, .123456 for
  // 123456000, and nine digits for a single nanosecond.
  EXPECT_EQ(fecha_rfc3339_offset(c.segundos, c.nanos), c.texto);
  // Reading keeps milliseconds only, so the row with 1 nanosecond comes back as plain BASE.
  EXPECT_EQ(ms_de_fecha(c.texto), c.segundos * 1000 + c.nanos / 1000000);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, FechaConDesfase,
    ::testing::Values(CasoDesfase{"sin_fraccion", BASE / 1000, 0, "2024-03-10T12:34:56+00:00"},
                      CasoDesfase{"milisegundos", BASE / 1000, 500000000, "2024-03-10T12:34:56.500+00:00"},
                      CasoDesfase{"microsegundos", BASE / 1000, 123456000, "2024-03-10T12:34:56.123456+00:00"},
                      CasoDesfase{"nanosegundos", BASE / 1000, 1, "2024-03-10T12:34:56.000000001+00:00"},
                      CasoDesfase{"antes_del_origen", -86400, 10000000, "1969-12-31T00:00:00.010+00:00"}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST(Reloj, AhoraEnMilisegundos) {
  // Whole seconds are rounded down, so the clock may already be up to 999 ms past this value; the
  // 2000 ms limit leaves at least a second for delay.
  const std::int64_t antes = static_cast<std::int64_t>(std::time(nullptr)) * 1000;
  const std::int64_t ahora = ahora_ms();
  EXPECT_GE(ahora, antes);
  EXPECT_LT(ahora, antes + 2000);
}

}  // namespace
}  // namespace velantro
