// What an account owes.
#include <gtest/gtest.h>

#include <vector>

#include "reglas/total.hpp"
#include "registro_prueba.hpp"

namespace velantro {
namespace {

using pruebas::J;

// One row of the table. The account, its lines and the promos are JSON text so that a row can hold
// malformed values too; the test body parses them, and the literals outlive every row that points
// at them.
struct CasoTotal {
  // Becomes the last part of the test's name, so GoogleTest needs it unique, not empty and made of
  // ASCII letters, digits and underscores.
  const char* nombre;
  const char* cuenta;
  // A price written as text and an element that is not an object both count for nothing: "10", 20
  // and "x" total 20.
  const char* lineas;  // a JSON list
  // Consulted by promoId or promoNombre when the group's lines carry no promoPrecio. A promo found
  // without a precio makes the group 0, while a name that is not in the list leaves the plain sum,
  // 50 + 50 = 100.
  const char* promos;  // a JSON list
  // The total rounded to the cent: 99.99 with a 15% charge is 114.9885, expected as 114.99, and
  // three lines of 33.333 add up to 99.999, expected as 100.
  double total;
};

class TotalCuenta : public ::testing::TestWithParam<CasoTotal> {};

TEST_P(TotalCuenta, AlCentavo) {
  const auto& caso = GetParam();
  const Json lineas = J(caso.lineas), promos = J(caso.promos);
  // Elements are copied as they come, objects or not, so total_cuenta itself has to skip the odd
  // ones.
  const std::vector<Json> l(lineas.begin(), lineas.end()), p(promos.begin(), promos.end());
  EXPECT_DOUBLE_EQ(total_cuenta(J(caso.cuenta), l, p), caso.total);
}

// A group is charged once, at the promo price plus its extras: 50 + 10 = 60, whichever line
// carries the price, and no more than its lines add up to, so a promo of 80 over a line of 50
// stays 50. A line discount stops at 0 and is ignored inside a group. Account discounts run in
// list order: 200 less 10% less 20 is 160, but 200 less 20 less 10% is 162. Charges come after
// them: 162 + 16.20 + 5 = 183.20. An account discounted to 0 takes no fixed charge.
INSTANTIATE_TEST_SUITE_P(
    Casos, TotalCuenta,
    ::testing::Values(
        CasoTotal{"dos_lineas", "{}", R"([{"precio":50},{"precio":30}])", "[]", 80},
        CasoTotal{"grupo_con_precio_en_la_primera", "{}",
                  R"([{"precio":50,"promoGrupo":"g","promoPrecio":50},{"precio":50,"promoGrupo":"g"}])", "[]", 50},
        CasoTotal{"grupo_con_extra_precio_en_la_primera", "{}",
                  R"([{"precio":60,"promoGrupo":"g","promoPrecio":50,"extras":[{"monto":10}]},{"precio":50,"promoGrupo":"g"}])",
                  "[]", 60},
        CasoTotal{"grupo_con_extra_precio_en_la_segunda", "{}",
                  R"([{"precio":60,"promoGrupo":"g","extras":[{"monto":10},"x"]},{"precio":50,"promoGrupo":"g","promoPrecio":50}])",
                  "[]", 60},
        CasoTotal{"promo_por_nombre", "{}",
                  R"([{"precio":50,"promoGrupo":"g","promoNombre":"2x1"},{"precio":50,"promoGrupo":"g","promoNombre":"2x1"}])",
                  R"([{"nombre":"3x2","precio":10},{"nombre":"2x1","precio":50}])", 50},
        CasoTotal{"promo_sin_precio", "{}",
                  R"([{"precio":50,"promoGrupo":"g","promoNombre":"2x1"},{"precio":50,"promoGrupo":"g","promoNombre":"2x1"}])",
                  R"([{"nombre":"2x1"}])", 0},
        CasoTotal{"promo_inexistente", "{}",
                  R"([{"precio":50,"promoGrupo":"g","promoNombre":"2x1"},{"precio":50,"promoGrupo":"g","promoNombre":"2x1"}])",
                  R"([{"nombre":"3x2","precio":10}])", 100},
        CasoTotal{"promo_por_id", "{}", R"([{"precio":40,"promoGrupo":"g","promoId":"p2"}])",
                  R"([{"id":"p1","nombre":"x","precio":1},{"id":"p2","nombre":"y","precio":30}])", 30},
        CasoTotal{"grupos_distintos", "{}",
                  R"([{"precio":50,"promoGrupo":"a","promoPrecio":40},{"precio":50,"promoGrupo":"b","promoPrecio":45}])",
                  "[]", 85},
        CasoTotal{"promo_mas_cara_no_suma", "{}", R"([{"precio":50,"promoGrupo":"g","promoPrecio":80}])", "[]", 50},
        CasoTotal{"descuento_de_linea_porcentaje", "{}", R"([{"precio":200,"descuento":{"tipo":"porcentaje","valor":10}}])",
                  "[]", 180},
        CasoTotal{"descuento_de_linea_monto_mayor", "{}", R"([{"precio":200,"descuento":{"tipo":"monto","valor":250}}])",
                  "[]", 0},
        CasoTotal{"descuento_de_linea_porcentaje_de_mas", "{}",
                  R"([{"precio":200,"descuento":{"tipo":"porcentaje","valor":150}}])", "[]", 0},
        CasoTotal{"linea_de_grupo_sin_descuento", "{}",
                  R"([{"precio":100,"promoGrupo":"g","promoPrecio":100,"descuento":{"tipo":"porcentaje","valor":50}}])",
                  "[]", 100},
        CasoTotal{"grupo_numerico_ni_grupo_ni_descuento", "{}",
                  R"([{"precio":100,"promoGrupo":7,"promoPrecio":10,"descuento":{"tipo":"monto","valor":30}}])", "[]", 100},
        CasoTotal{"descuentos_porcentaje_luego_monto", R"({"descuentos":[{"tipo":"porcentaje","valor":10},{"tipo":"monto","valor":20}]})",
                  R"([{"precio":200}])", "[]", 160},
        CasoTotal{"descuentos_monto_luego_porcentaje", R"({"descuentos":[{"tipo":"monto","valor":20},{"tipo":"porcentaje","valor":10}]})",
                  R"([{"precio":200}])", "[]", 162},
        CasoTotal{"descuentos_y_cargos",
                  R"({"descuentos":[{"tipo":"monto","valor":20},{"tipo":"porcentaje","valor":10}],"cargos":[{"tipo":"porcentaje","valor":10},{"tipo":"monto","valor":5}]})",
                  R"([{"precio":200}])", "[]", 183.2},
        CasoTotal{"todo_descontado_sin_cargo_fijo",
                  R"({"descuentos":[{"tipo":"porcentaje","valor":100}],"cargos":[{"tipo":"monto","valor":5}]})",
                  R"([{"precio":200}])", "[]", 0},
        CasoTotal{"cargo_redondeado", R"({"cargos":[{"tipo":"porcentaje","valor":15}]})", R"([{"precio":99.99}])", "[]",
                  114.99},
        CasoTotal{"tercios", "{}", R"([{"precio":33.333},{"precio":33.333},{"precio":33.333}])", "[]", 100},
        CasoTotal{"valores_que_no_son_numeros", R"({"descuentos":[5,{"tipo":"monto","valor":"20"}],"cargos":"x"})",
                  R"([{"precio":"10"},{"precio":20},"x"])", "[]", 20},
        CasoTotal{"vacio", "{}", "[]", "[]", 0}),
    [](const auto& info) { return std::string(info.param.nombre); });

}  // namespace
}  // namespace velantro
