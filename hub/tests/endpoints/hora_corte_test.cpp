// The hour rule of the automatic cut: the hour text, the due moment across dates and clock
// changes, and how the moment is shown.
#include <gtest/gtest.h>

#include <date/tz.h>

#include <optional>
#include <string>

#include "comun/tiempo.hpp"
#include "extras/hora_corte.hpp"

namespace velantro {
namespace {

struct CasoHora {
  const char* nombre;
  std::string texto;
  std::optional<HoraDelDia> hora;
};

class HoraDeCorte : public ::testing::TestWithParam<CasoHora> {};

TEST_P(HoraDeCorte, SeLeeComoDiceLaRegla) { EXPECT_EQ(leer_hora_corte(GetParam().texto), GetParam().hora); }

INSTANTIATE_TEST_SUITE_P(
    Casos, HoraDeCorte,
    ::testing::Values(CasoHora{"solo_horas", "4", HoraDelDia{4, 0}},
                      CasoHora{"con_ceros", "04:00", HoraDelDia{4, 0}},
                      CasoHora{"espacios_alrededor", " 04 : 30 ", HoraDelDia{4, 30}},
                      CasoHora{"segundos_ignorados", "04:30:59", HoraDelDia{4, 30}},
                      CasoHora{"resto_ignorado", "23:59:basura:mas", HoraDelDia{23, 59}},
                      CasoHora{"mas_al_inicio", "+4:+05", HoraDelDia{4, 5}},
                      CasoHora{"blancos_unicode", "\xC2\xA0" "4\xE3\x80\x80:\t00\xE2\x80\xA8", HoraDelDia{4, 0}},
                      CasoHora{"medianoche", "0:0", HoraDelDia{0, 0}},
                      CasoHora{"hora_24", "24:00", std::nullopt},
                      CasoHora{"minuto_60", "04:60", std::nullopt},
                      CasoHora{"negativa", "-1:00", std::nullopt},
                      CasoHora{"sin_minutos", "4:", std::nullopt},
                      CasoHora{"vacia", "", std::nullopt},
                      CasoHora{"solo_mas", "+:00", std::nullopt},
                      CasoHora{"dos_mas", "++4:00", std::nullopt},
                      CasoHora{"digito_ancho", "\xEF\xBC\x94:00", std::nullopt},
                      CasoHora{"espacio_dentro", "0 4:00", std::nullopt},
                      CasoHora{"no_cabe_en_32_bits", "4294967296:00", std::nullopt},
                      CasoHora{"fraccion", "4.5:00", std::nullopt}),
    [](const auto& i) { return std::string(i.param.nombre); });

const date::time_zone* zona(const char* nombre) { return date::locate_zone(nombre); }

struct CasoMomento {
  const char* nombre;
  const char* zona;  // nullptr: UTC
  const char* apertura;
  HoraDelDia hora;
  const char* vence;  // nullptr: the local time does not exist
};

class MomentoDelCorte : public ::testing::TestWithParam<CasoMomento> {};

TEST_P(MomentoDelCorte, PrimeraHoraLocalNoAntesDeUnaHoraAbierto) {
  const auto& c = GetParam();
  const date::time_zone* z = c.zona ? zona(c.zona) : nullptr;
  const auto vence = momento_del_corte(ms_de_fecha(c.apertura), c.hora, z);
  if (!c.vence) {
    EXPECT_FALSE(vence.has_value()) << fecha_rfc3339_ms(vence.value_or(0));
  } else {
    ASSERT_TRUE(vence.has_value());
    EXPECT_EQ(fecha_rfc3339_ms(*vence), c.vence);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Casos, MomentoDelCorte,
    ::testing::Values(
        CasoMomento{"abierto_dos_y_media", "America/Mexico_City", "2026-03-01T02:30:00-06:00", {4, 0},
                    "2026-03-01T10:00:00.000Z"},
        CasoMomento{"abierto_a_las_tres_justo", "America/Mexico_City", "2026-03-01T03:00:00-06:00", {4, 0},
                    "2026-03-01T10:00:00.000Z"},
        CasoMomento{"abierto_tres_y_media_al_dia_siguiente", "America/Mexico_City", "2026-03-01T03:30:00-06:00",
                    {4, 0}, "2026-03-02T10:00:00.000Z"},
        // The local date counts, not the UTC one: 23:30 local is already the next day in UTC.
        CasoMomento{"fecha_local_no_utc", "America/Mexico_City", "2026-03-01T22:30:00-06:00", {23, 45},
                    "2026-03-02T05:45:00.000Z"},
        CasoMomento{"sin_zona_es_utc", nullptr, "2026-03-01T02:30:00Z", {4, 0}, "2026-03-01T04:00:00.000Z"},
        CasoMomento{"apertura_con_otro_desfase", "America/Mexico_City", "2026-03-01T09:00:00Z", {4, 0},
                    "2026-03-01T10:00:00.000Z"},
        // Clock set forward at 02:00 on 8 March 2026 in New York: 02:30 does not exist that day.
        CasoMomento{"hora_que_no_existe", "America/New_York", "2026-03-07T23:00:00-05:00", {2, 30}, nullptr},
        CasoMomento{"dia_del_cambio_otra_hora", "America/New_York", "2026-03-07T23:00:00-05:00", {4, 0},
                    "2026-03-08T08:00:00.000Z"},
        // Clock set back at 02:00 on 1 November 2026: 01:30 happens twice; the earlier counts.
        CasoMomento{"hora_repetida_la_primera", "America/New_York", "2026-10-31T23:00:00-04:00", {1, 30},
                    "2026-11-01T05:30:00.000Z"},
        // The base moment (01:50, first pass) is after the earlier 01:30: the later 01:30 of that
        // date does not count, the hour falls due the next day.
        CasoMomento{"hora_repetida_ya_pasada", "America/New_York", "2026-11-01T00:50:00-04:00", {1, 30},
                    "2026-11-02T06:30:00.000Z"}),
    [](const auto& i) { return std::string(i.param.nombre); });

TEST(DiaYHoraLocal, DosDigitosPorParteEnLaHoraLocal) {
  EXPECT_EQ(dia_y_hora_local(ms_de_fecha("2026-03-02T10:05:00Z"), zona("America/Mexico_City")), "02/03 04:05");
  EXPECT_EQ(dia_y_hora_local(ms_de_fecha("2026-12-31T23:59:59.999Z"), nullptr), "31/12 23:59");
  EXPECT_EQ(dia_y_hora_local(ms_de_fecha("2026-11-01T06:30:00Z"), zona("America/New_York")), "01/11 01:30");
}

}  // namespace
}  // namespace velantro
