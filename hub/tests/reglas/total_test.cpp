// What an account owes: the table of cases the page's tests read too (config/casos/total_cuenta.json).
#include "reglas/total.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "soporte/fuentes.hpp"

namespace velantro {
namespace {

// Reads a shared table of accounts, lines and promotions and checks that total_cuenta gives the
// total written for each. casos() turns the table into parameters for one test per case, and a
// last test reads it again to check the names. A table that gives no cases becomes one case that
// fails.
struct CasoTotal {
  std::string nombre;
  Json cuenta, lineas, promos, total;
};

// GoogleTest finds this by argument lookup and prints the name in place of the raw bytes.
void PrintTo(const CasoTotal& c, std::ostream* os) { *os << c.nombre; }

std::vector<CasoTotal> casos() {
  std::vector<CasoTotal> salida;
  const Json datos = pruebas::json_de_fuentes("config/casos/total_cuenta.json");
  // A field absent from a case is left null here and fails later, under that case's own name.
  if (const auto it = datos.is_object() ? datos.find("casos") : datos.end(); it != datos.end() && it->is_array())
    for (const Json& c : *it)
      salida.push_back({c.value("nombre", ""), c.value("cuenta", Json()), c.value("lineas", Json()),
                        c.value("promos", Json()), c.value("total", Json())});
  // An unreadable table is one failing case, never an empty (and so passing) suite.
  if (salida.empty()) salida.push_back({"tabla_ilegible", {}, {}, {}, {}});
  return salida;
}

class TotalCuenta : public ::testing::TestWithParam<CasoTotal> {};

TEST_P(TotalCuenta, AlCentavo) {
  const auto& caso = GetParam();
  // The tabla_ilegible case, all nulls, stops here.
  ASSERT_TRUE(caso.lineas.is_array() && caso.promos.is_array() && caso.total.is_number()) << "caso mal escrito";
  const std::vector<Json> l(caso.lineas.begin(), caso.lineas.end()), p(caso.promos.begin(), caso.promos.end());
  EXPECT_DOUBLE_EQ(total_cuenta(caso.cuenta, l, p), caso.total.get<double>());
}

INSTANTIATE_TEST_SUITE_P(Casos, TotalCuenta, ::testing::ValuesIn(casos()),
                         [](const auto& info) { return info.param.nombre; });

TEST(TotalCuentaTabla, NombresUnicosYLosCasosDeSiempre) {
  const auto todos = casos();
  std::set<std::string> nombres;
  for (const auto& c : todos) nombres.insert(c.nombre);
  // A repeated name would make the set smaller than the list.
  EXPECT_EQ(nombres.size(), todos.size());
  for (const char* n : {"dos_lineas", "promo_sin_precio", "grupo_numerico_ni_grupo_ni_descuento", "descuentos_y_cargos",
                        "cargo_redondeado", "tercios", "valores_que_no_son_numeros", "vacio"})
    EXPECT_TRUE(nombres.contains(n)) << n;
}

}  // namespace
}  // namespace velantro
