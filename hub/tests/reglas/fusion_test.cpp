// Three-way merge, counters and the value tests the table rules share.
#include "reglas/fusion.hpp"

#include <gtest/gtest.h>

#include "reglas/ayudas.hpp"
#include "soporte/registro_prueba.hpp"

namespace velantro {
namespace {

using pruebas::J;

// A member counts as the sender's change when entrante differs from antes; otherwise the stored
// one stays. With guardado {"a":5,"b":2}, antes {"a":1,"b":2} and entrante {"a":1,"b":3}, a keeps
// the stored 5 and b takes the sent 3.
struct CasoFusion {
  const char* nombre;
  const char* guardado;
  const char* antes;
  const char* entrante;
  const char* esperado;  // canonical text
};

class Fusion : public ::testing::TestWithParam<CasoFusion> {};

TEST_P(Fusion, TresVias) {
  const auto& caso = GetParam();
  Json s = J(caso.guardado), a = J(caso.antes), i = J(caso.entrante);
  Json d = fusionar_tres(s, a, i);
  // Runs on the merged result, so it has to come second. The merge alone leaves existencia at the
  // sender's 5; this step adds the sender's difference to the stored number instead: 10 + (5 - 8)
  // = 7.0.
  ajustar_contadores(d, s, a, i);
  // Comparing text rather than values tells 7 from 7.0: an adjusted counter comes out as a double
  // even when its three inputs are integers. Members are expected in sorted order, whatever order
  // the inputs had.
  EXPECT_EQ(texto_canonico(d), caso.esperado);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, Fusion,
    ::testing::Values(
        CasoFusion{"cada_quien_su_miembro", R"({"a":5,"b":2})", R"({"a":1,"b":2})", R"({"a":1,"b":3})",
                   R"({"a":5,"b":3})"},
        CasoFusion{"quitado_sin_conflicto", R"({"x":5,"y":2})", R"({"x":1,"y":2})", R"({"x":1})", R"({"x":5})"},
        CasoFusion{"quitado_con_conflicto_queda_nulo", R"({"x":5,"y":3})", R"({"x":1,"y":2})", R"({"x":1})",
                   R"({"x":5,"y":null})"},
        CasoFusion{"agregado_por_la_caja", R"({"x":5,"w":1})", R"({"x":1})", R"({"x":2})", R"({"w":1,"x":2})"},
        CasoFusion{"sin_cambios_del_remitente", R"({"x":5,"z":[1]})", R"({"x":1})", R"({"x":1})", R"({"x":5,"z":[1]})"},
        CasoFusion{"nadie_mas_cambio", R"({"x":1})", R"({"x":1})", R"({"x":2,"n":null})", R"({"n":null,"x":2})"},
        CasoFusion{"a_fondo_en_objetos", R"({"m":{"a":1,"b":1}})", R"({"m":{"a":0,"b":1}})", R"({"m":{"a":0,"b":2}})",
                   R"({"m":{"a":1,"b":2}})"},
        CasoFusion{"listas_no_se_mezclan", R"({"l":[1,2]})", R"({"l":[1]})", R"({"l":[1,3]})", R"({"l":[1,3]})"},
        // 5 and 5.0 differ: the sender's 5.0 is a change.
        CasoFusion{"entero_y_doble_difieren", R"({"p":7})", R"({"p":5})", R"({"p":5.0})", R"({"p":5.0})"},
        CasoFusion{"no_objetos_gana_el_remitente", R"([1])", R"([2])", R"("x")", R"("x")"},
        CasoFusion{"existencia_suma_la_diferencia", R"({"existencia":10})", R"({"existencia":8})",
                   R"({"existencia":5})", R"({"existencia":7.0})"},
        CasoFusion{"contadores_de_orden", R"({"ordenSiguiente":12,"ordenRapidoSiguiente":3})",
                   R"({"ordenSiguiente":10,"ordenRapidoSiguiente":3})",
                   R"({"ordenSiguiente":11,"ordenRapidoSiguiente":4})",
                   R"({"ordenRapidoSiguiente":4.0,"ordenSiguiente":13.0})"},
        CasoFusion{"redondeo_a_nueve_decimales", R"({"existencia":0.1})", R"({"existencia":0})",
                   R"({"existencia":0.2})", R"({"existencia":0.3})"},
        // Below 1e-12 the merged value (here the sender's) stays.
        CasoFusion{"cambio_minimo_sin_ajuste", R"({"existencia":10})", R"({"existencia":5})",
                   R"({"existencia":5.0000000000001})", R"({"existencia":5.0000000000001})"},
        CasoFusion{"contador_de_texto_no_se_ajusta", R"({"existencia":"10"})", R"({"existencia":8})",
                   R"({"existencia":5})", R"({"existencia":5})"}),
    [](const auto& info) { return std::string(info.param.nombre); });

struct CasoValor {
  const char* valor;
  // Both flags are filled by position in the table below, so swapping these two fields would still
  // compile and silently exchange the expectations.
  bool no_negativo;
  bool descuento_valido;
};

TEST(Ayudas, NoNegativoYDescuentoValido) {
  // Null passes both tests, since it means no price or no discount. The limit of 100 holds for
  // porcentaje but not for monto, where 250 is fine. A missing or text valor is accepted, a
  // negative number is not, and the tipo must be one of the two known ones.
  const CasoValor casos[] = {
      {"null", true, true},
      {"0", true, false},
      {"-0.0", true, false},
      {"5.5", true, false},
      {"-1", false, false},
      {"\"5\"", false, false},
      {"true", false, false},
      {R"({"tipo":"porcentaje","valor":100})", false, true},
      {R"({"tipo":"porcentaje","valor":100.5})", false, false},
      {R"({"tipo":"monto","valor":250})", false, true},
      {R"({"tipo":"monto"})", false, true},
      {R"({"tipo":"monto","valor":"3"})", false, true},
      {R"({"tipo":"monto","valor":-0.01})", false, false},
      {R"({"tipo":"otro","valor":1})", false, false},
      {R"({"valor":1})", false, false},
  };
  for (const auto& caso : casos) {
    // One test walks the whole table, so the streamed value is what identifies the failing row.
    EXPECT_EQ(no_negativo(J(caso.valor)), caso.no_negativo) << caso.valor;
    EXPECT_EQ(descuento_valido(J(caso.valor)), caso.descuento_valido) << caso.valor;
  }
}

TEST(Ayudas, NormalizarQuitaNulosYObjetosVaciosPeroNoEnListas) {
  // Emptiness is judged after the children are cleaned: c loses d and e, becomes {} and goes too.
  // Zero and empty text are real values and stay, and f keeps its elements because removing them
  // would shift positions.
  EXPECT_EQ(
      texto_canonico(normalizar_documento(J(R"({"a":null,"b":{},"c":{"d":null,"e":{}},"f":[null,{}],"g":0,"h":""})"))),
      R"({"f":[null,{}],"g":0,"h":""})");
  EXPECT_EQ(texto_canonico(normalizar_documento(J("[null]"))), "[null]");
}

TEST(Ayudas, PideAutorizacionSoloConTrueVerdadero) {
  // 1 and "true" look like a yes but must not count as one; only the JSON literal true turns the
  // requirement on.
  const Json ajustes = J(R"({"seguridad":{"pide":{"cancelar":true,"descuento":1,"juntar":"true"}}})");
  EXPECT_TRUE(pide_autorizacion(ajustes, "cancelar"));
  EXPECT_FALSE(pide_autorizacion(ajustes, "descuento"));
  EXPECT_FALSE(pide_autorizacion(ajustes, "juntar"));
  EXPECT_FALSE(pide_autorizacion(ajustes, "reabrir"));
  // Settings with nothing in them mean no code is asked for, the same answer as for the absent
  // reabrir.
  EXPECT_FALSE(pide_autorizacion(Json(), "cancelar"));
}

TEST(Ayudas, TextoDe) {
  EXPECT_EQ(texto_de(J(R"({"a":"x","b":5})"), "a"), "x");
  // A number is not converted to text: the answer is empty, as for a missing member or a value
  // that is not an object.
  EXPECT_EQ(texto_de(J(R"({"a":"x","b":5})"), "b"), "");
  EXPECT_EQ(texto_de(J(R"({"a":"x"})"), "c"), "");
  EXPECT_EQ(texto_de(J(R"(["a"])"), "a"), "");
}

}  // namespace
}  // namespace velantro
