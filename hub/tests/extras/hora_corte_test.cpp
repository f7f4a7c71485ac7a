// The hour rule of the automatic cut: the hour text, the due moment across dates and clock
// changes, how the moment is shown, and the whole check before a close.
#include "extras/hora_corte.hpp"

#include <date/tz.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "comun/error.hpp"
#include "comun/json.hpp"
#include "comun/tiempo.hpp"

namespace velantro {
namespace {

// One hour text and its reading; no value means the text must be refused. The name becomes part of
// the test's name, so it may hold only letters, digits and underscores and must not repeat.
struct CasoHora {
  const char* nombre;
  std::string texto;
  std::optional<HoraDelDia> hora;
};

class HoraDeCorte : public ::testing::TestWithParam<CasoHora> {};

TEST_P(HoraDeCorte, SeLeeComoDiceLaRegla) { EXPECT_EQ(leer_hora_corte(GetParam().texto), GetParam().hora); }

// The cases fix the rule. The text is split at colons and only the first two parts count, each
// with blanks around it allowed, then at most one plus sign, then plain digits. Without a colon
// the minutes are 0, but "4:" is refused because its minutes are there and empty. Hours run from 0
// to 23 and minutes from 0 to 59. 4294967296 is two to the 32nd: it must be refused and not wrap
// round to 0, which would read as midnight.
INSTANTIATE_TEST_SUITE_P(
    Casos, HoraDeCorte,
    ::testing::Values(CasoHora{"solo_horas", "4", HoraDelDia{4, 0}}, CasoHora{"con_ceros", "04:00", HoraDelDia{4, 0}},
                      CasoHora{"espacios_alrededor", " 04 : 30 ", HoraDelDia{4, 30}},
                      CasoHora{"segundos_ignorados", "04:30:59", HoraDelDia{4, 30}},
                      CasoHora{"resto_ignorado", "23:59:basura:mas", HoraDelDia{23, 59}},
                      CasoHora{"mas_al_inicio", "+4:+05", HoraDelDia{4, 5}},
                      CasoHora{"blancos_unicode",
                               "\xC2\xA0"
                               "4\xE3\x80\x80:\t00\xE2\x80\xA8",
                               HoraDelDia{4, 0}},
                      CasoHora{"medianoche", "0:0", HoraDelDia{0, 0}}, CasoHora{"hora_24", "24:00", std::nullopt},
                      CasoHora{"minuto_60", "04:60", std::nullopt}, CasoHora{"negativa", "-1:00", std::nullopt},
                      CasoHora{"sin_minutos", "4:", std::nullopt}, CasoHora{"vacia", "", std::nullopt},
                      CasoHora{"solo_mas", "+:00", std::nullopt}, CasoHora{"dos_mas", "++4:00", std::nullopt},
                      CasoHora{"digito_ancho", "\xEF\xBC\x94:00", std::nullopt},
                      CasoHora{"espacio_dentro", "0 4:00", std::nullopt},
                      CasoHora{"no_cabe_en_32_bits", "4294967296:00", std::nullopt},
                      CasoHora{"fraccion", "4.5:00", std::nullopt}),
    [](const auto& i) { return std::string(i.param.nombre); });

// The pointer belongs to the library's time zone database and must not be freed; an unknown name
// throws.
const date::time_zone* zona(const char* nombre) { return date::locate_zone(nombre); }

struct CasoMomento {
  const char* nombre;
  const char* zona;  // nullptr: UTC
  // Text with its own offset, which need not be that of the zone: only the instant counts.
  const char* apertura;
  HoraDelDia hora;
  const char* vence;  // nullptr: the local time does not exist
};

class MomentoDelCorte : public ::testing::TestWithParam<CasoMomento> {};

TEST_P(MomentoDelCorte, PrimeraHoraLocalNoAntesDeUnaHoraAbierto) {
  const auto& c = GetParam();
  const date::time_zone* z = c.zona ? zona(c.zona) : nullptr;
  // The base moment is one hour after the opening, and the result is the first time the local
  // clock shows the hour at or after it. Opened at 02:30, the base is 03:30 and 04:00 the same day
  // holds; opened at 03:00, the base is 04:00 itself, which still counts; opened at 03:30, the
  // base is 04:30 and the cut waits for the next day.
  const auto vence = momento_del_corte(ms_de_fecha(c.apertura), c.hora, z);
  if (!c.vence) {
    // The fallback of 0 only lets the failure message print something when there is no value.
    EXPECT_FALSE(vence.has_value()) << fecha_rfc3339_ms(vence.value_or(0));
  } else {
    // Asserted because the next line reads the value.
    ASSERT_TRUE(vence.has_value());
    EXPECT_EQ(fecha_rfc3339_ms(*vence), c.vence);
  }
}

// Expected moments are in UTC; Mexico City is six hours behind. In fecha_local_no_utc the base is
// 23:30 on 1 March, already 05:30 UTC on the 2nd, and 23:45 local gives 05:45 UTC. In
// hora_que_no_existe the base is midnight on 8 March, and a missing 02:30 gives no moment instead
// of moving to another time or day. In hora_repetida_ya_pasada the base is 05:50 UTC, past the
// first 01:30 at 05:30 UTC; the next day New York is five hours behind, hence 06:30 UTC.
INSTANTIATE_TEST_SUITE_P(
    Casos, MomentoDelCorte,
    ::testing::Values(
        CasoMomento{"abierto_dos_y_media",
                    "America/Mexico_City",
                    "2026-03-01T02:30:00-06:00",
                    {4, 0},
                    "2026-03-01T10:00:00.000Z"},
        CasoMomento{"abierto_a_las_tres_justo",
                    "America/Mexico_City",
                    "2026-03-01T03:00:00-06:00",
                    {4, 0},
                    "2026-03-01T10:00:00.000Z"},
        CasoMomento{"abierto_tres_y_media_al_dia_siguiente",
                    "America/Mexico_City",
                    "2026-03-01T03:30:00-06:00",
                    {4, 0},
                    "2026-03-02T10:00:00.000Z"},
        // The local date counts, not the UTC one: 23:30 local is already the next day in UTC.
        CasoMomento{"fecha_local_no_utc",
                    "America/Mexico_City",
                    "2026-03-01T22:30:00-06:00",
                    {23, 45},
                    "2026-03-02T05:45:00.000Z"},
        CasoMomento{"sin_zona_es_utc", nullptr, "2026-03-01T02:30:00Z", {4, 0}, "2026-03-01T04:00:00.000Z"},
        CasoMomento{"apertura_con_otro_desfase",
                    "America/Mexico_City",
                    "2026-03-01T09:00:00Z",
                    {4, 0},
                    "2026-03-01T10:00:00.000Z"},
        // Clock set forward at 02:00 on 8 March 2026 in New York: 02:30 does not exist that day.
        CasoMomento{"hora_que_no_existe", "America/New_York", "2026-03-07T23:00:00-05:00", {2, 30}, nullptr},
        CasoMomento{"dia_del_cambio_otra_hora",
                    "America/New_York",
                    "2026-03-07T23:00:00-05:00",
                    {4, 0},
                    "2026-03-08T08:00:00.000Z"},
        // Clock set back at 02:00 on 1 November 2026: 01:30 happens twice; the earlier counts.
        CasoMomento{"hora_repetida_la_primera",
                    "America/New_York",
                    "2026-10-31T23:00:00-04:00",
                    {1, 30},
                    "2026-11-01T05:30:00.000Z"},
        // The base moment (01:50, first pass) is after the earlier 01:30: the later 01:30 of that
        // date does not count, the hour falls due the next day.
        CasoMomento{"hora_repetida_ya_pasada",
                    "America/New_York",
                    "2026-11-01T00:50:00-04:00",
                    {1, 30},
                    "2026-11-02T06:30:00.000Z"}),
    [](const auto& i) { return std::string(i.param.nombre); });

TEST(DiaYHoraLocal, DosDigitosPorParteEnLaHoraLocal) {
  // Day before month: 10:05 UTC on 2 March is 04:05 in Mexico City, shown as 02/03 04:05.
  EXPECT_EQ(dia_y_hora_local(ms_de_fecha("2026-03-02T10:05:00Z"), zona("America/Mexico_City")), "02/03 04:05");
  // Seconds are cut off, not rounded; rounding would show the first minute of the next year.
  EXPECT_EQ(dia_y_hora_local(ms_de_fecha("2026-12-31T23:59:59.999Z"), nullptr), "31/12 23:59");
  // This is the second 01:30 of that night, after the clock went back. The text carries no offset,
  // so it reads the same as the first one, an hour earlier.
  EXPECT_EQ(dia_y_hora_local(ms_de_fecha("2026-11-01T06:30:00Z"), zona("America/New_York")), "01/11 01:30");
}

// Whether the automatic cut may close now, over the settings, the open shift and the cut sent.
struct CasoRevision {
  const char* nombre;
  Json ajustes;
  // Null when no shift is open.
  Json turno;
  Json corte;
  const char* ahora;
  std::optional<ClaseError> clase;  // none: it may close
  // Compared only when an error class is expected; rows that may close leave it empty.
  const char* mensaje;
};

// Takes any JSON value and not just text, so a row can also store a number as the hour.
Json ajustes_encendidos(Json hora = "04:00") {
  return Json{{"funciones", {{"corteAutomatico", true}}}, {"corteAuto", {{"hora", std::move(hora)}}}};
}
// With the default opening the hour of margin ends at 03:30, so a cut set for 04:00 falls due at
// 04:00 the same day.
Json turno_abierto(const char* apertura = "2026-03-01T02:30:00Z") {
  return Json{{"id", "t-1"}, {"horaApertura", apertura}};
}
// Carries the automatic mark and no declaration, the form the check accepts.
Json corte_automatico() { return Json{{"id", "c-1"}, {"automatico", true}}; }

class RevisionCorteAutomatico : public ::testing::TestWithParam<CasoRevision> {};

TEST_P(RevisionCorteAutomatico, RechazaConElTextoDeLaRegla) {
  const auto& c = GetParam();
  // The null zone means UTC, so the times in the table can be read as they are, with no offset to
  // apply.
  const auto r = revisar_corte_automatico(c.ajustes, c.turno, c.corte, ms_de_fecha(c.ahora), nullptr);
  if (!c.clase) {
    // The message is built only when the expectation fails, so the error is not read from a
    // successful result.
    EXPECT_TRUE(r.has_value()) << r.error().mensaje;
    // Nothing else to compare: a result that may close has no error to read.
    return;
  }
  ASSERT_FALSE(r.has_value());
  // The class separates two kinds of refusal: conflicto when the shift, the settings or the time
  // do not allow the cut yet, general when the cut sent is itself not acceptable.
  EXPECT_EQ(r.error().clase, *c.clase);
  EXPECT_EQ(r.error().mensaje, c.mensaje);
}

// Exactly the moment the default shift falls due. It must be accepted, while one millisecond
// earlier is refused, so the comparison includes equality.
constexpr const char* A_LA_HORA = "2026-03-01T04:00:00Z";
// Also the answer for a shift that has no opening time.
constexpr const char* SIN_TURNO = "No hay turno abierto";
// Shared by two causes: an hour setting that is text but cannot be read, and an opening time that
// cannot be read.
constexpr const char* HORA_INVALIDA = "Hora de corte no válida";
// Covers a cut with a declaration, one without the automatic mark and one that is not an object; a
// null declaration counts as none.
constexpr const char* CON_DECLARACION = "El corte automático va sin declaración";
// Only a true boolean turns the cut on: the text "true", a false value or missing settings all
// leave it off.
constexpr const char* APAGADO = "El corte automático está apagado";

// Most rows change one thing from the accepted case, so each refusal has a single cause;
// sin_turno_y_apagado changes two to fix which is told first. An hour that is missing or is not
// text falls back to 04:00, but a text such as 25:00 is refused and not replaced.
INSTANTIATE_TEST_SUITE_P(
    Casos, RevisionCorteAutomatico,
    ::testing::Values(
        CasoRevision{"a_la_hora", ajustes_encendidos(), turno_abierto(), corte_automatico(), A_LA_HORA, {}, ""},
        CasoRevision{"declarado_nulo_vale",
                     ajustes_encendidos(),
                     turno_abierto(),
                     Json{{"automatico", true}, {"declarado", nullptr}},
                     A_LA_HORA,
                     {},
                     ""},
        // Without an hour the factory's 04:00 holds.
        CasoRevision{"sin_hora_son_las_cuatro",
                     Json{{"funciones", {{"corteAutomatico", true}}}},
                     turno_abierto(),
                     corte_automatico(),
                     A_LA_HORA,
                     {},
                     ""},
        CasoRevision{"un_minuto_antes", ajustes_encendidos(), turno_abierto(), corte_automatico(),
                     "2026-03-01T03:59:59.999Z", ClaseError::conflicto,
                     "Todavía no es la hora del corte automático (01/03 04:00)"},
        CasoRevision{"sin_turno", ajustes_encendidos(), nullptr, corte_automatico(), A_LA_HORA, ClaseError::conflicto,
                     SIN_TURNO},
        // The missing shift is told before the switch: nothing to close either way.
        CasoRevision{"sin_turno_y_apagado", Json::object(), nullptr, corte_automatico(), A_LA_HORA,
                     ClaseError::conflicto, SIN_TURNO},
        CasoRevision{"apagado", Json{{"funciones", {{"corteAutomatico", false}}}}, turno_abierto(), corte_automatico(),
                     A_LA_HORA, ClaseError::conflicto, APAGADO},
        CasoRevision{"interruptor_en_texto", Json{{"funciones", {{"corteAutomatico", "true"}}}}, turno_abierto(),
                     corte_automatico(), A_LA_HORA, ClaseError::conflicto, APAGADO},
        CasoRevision{"sin_ajustes", nullptr, turno_abierto(), corte_automatico(), A_LA_HORA, ClaseError::conflicto,
                     APAGADO},
        CasoRevision{"turno_sin_apertura", ajustes_encendidos(), Json{{"id", "t-1"}}, corte_automatico(), A_LA_HORA,
                     ClaseError::conflicto, SIN_TURNO},
        CasoRevision{"apertura_ilegible", ajustes_encendidos(), turno_abierto("ayer"), corte_automatico(), A_LA_HORA,
                     ClaseError::conflicto, HORA_INVALIDA},
        CasoRevision{"hora_ilegible", ajustes_encendidos("25:00"), turno_abierto(), corte_automatico(), A_LA_HORA,
                     ClaseError::conflicto, HORA_INVALIDA},
        CasoRevision{"hora_no_texto_es_la_de_fabrica",
                     ajustes_encendidos(4),
                     turno_abierto(),
                     corte_automatico(),
                     A_LA_HORA,
                     {},
                     ""},
        CasoRevision{"corte_declarado", ajustes_encendidos(), turno_abierto(),
                     Json{{"automatico", true}, {"declarado", {{"efectivo", 100}}}}, A_LA_HORA, ClaseError::general,
                     CON_DECLARACION},
        CasoRevision{"corte_no_automatico", ajustes_encendidos(), turno_abierto(), Json{{"id", "c-1"}}, A_LA_HORA,
                     ClaseError::general, CON_DECLARACION},
        CasoRevision{"corte_no_objeto", ajustes_encendidos(), turno_abierto(), Json::array(), A_LA_HORA,
                     ClaseError::general, CON_DECLARACION}),
    [](const auto& i) { return std::string(i.param.nombre); });

}  // namespace
}  // namespace velantro
