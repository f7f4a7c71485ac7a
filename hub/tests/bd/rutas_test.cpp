// The JSON path helpers of the store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bd/almacen.hpp"

namespace velantro::bd {
namespace {

// Checks reading and writing a value at a path of member names inside a JSON document. Both tables
// compare parsed values, so spacing and member order do not count. Reading gives null when a step
// cannot be followed, while writing creates or replaces objects on the way down, provided the root
// is an object or null.
struct CasoValor {
  std::string nombre;
  std::string valor;
  std::vector<std::string_view> ruta;
  std::string esperado;
};

class ValorEnRuta : public ::testing::TestWithParam<CasoValor> {};

TEST_P(ValorEnRuta, Caso) {
  Json v = Json::parse(GetParam().valor);
  EXPECT_EQ(valor_en_ruta(v, Ruta(GetParam().ruta)), Json::parse(GetParam().esperado));
}

// Arrays are not searched, so a, b over {"a":[{"b":1}]} gives null. A missing member and one that
// holds null give the same answer, and a caller cannot tell them apart by value.
INSTANTIATE_TEST_SUITE_P(Casos, ValorEnRuta,
                         ::testing::Values(CasoValor{"Anidado", R"({"a":{"b":1}})", {"a", "b"}, "1"},
                                           CasoValor{"MasAllaDeUnNumero", R"({"a":{"b":1}})", {"a", "b", "c"}, "null"},
                                           CasoValor{"MiembroQueFalta", R"({"a":{"b":1}})", {"x"}, "null"},
                                           CasoValor{"RutaVacia", R"({"a":{"b":1}})", {}, R"({"a":{"b":1}})"},
                                           CasoValor{"DentroDeUnArreglo", R"({"a":[{"b":1}]})", {"a", "b"}, "null"},
                                           CasoValor{"RaizNoObjeto", R"("a")", {"a"}, "null"},
                                           CasoValor{"MiembroNulo", R"({"a":null})", {"a"}, "null"},
                                           CasoValor{
                                               "Subobjeto", R"({"a":{"b":{"c":[1]}}})", {"a", "b"}, R"({"c":[1]})"}),
                         [](const auto& info) { return info.param.nombre; });

TEST(ValorEnRuta, DevuelveElMiembroMismo) {
  Json v = Json::parse(R"({"a":{"b":[1,2]}})");
  // Addresses are compared, so returning an equal copy would fail.
  EXPECT_EQ(&valor_en_ruta(v, {"a", "b"}), &v["a"]["b"]);
}

struct CasoPoner {
  std::string nombre;
  std::string antes;
  std::vector<std::string_view> ruta;
  std::string nuevo;
  std::string despues;
};

class PonerEnRuta : public ::testing::TestWithParam<CasoPoner> {};

TEST_P(PonerEnRuta, Caso) {
  Json v = Json::parse(GetParam().antes);
  poner_en_ruta(v, Ruta(GetParam().ruta), Json::parse(GetParam().nuevo));
  EXPECT_EQ(v, Json::parse(GetParam().despues));
}

// A number or array met below the root gives way to an object: {"a":3} with path a, b and value
// true becomes {"a":{"b":true}}. Members beside the path survive. An array, text or number at the
// root is left untouched, and an empty path changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Casos, PonerEnRuta,
    ::testing::Values(
        CasoPoner{"ReemplazaUnNumeroIntermedio", R"({"a":3})", {"a", "b"}, "true", R"({"a":{"b":true}})"},
        CasoPoner{"RaizNula", "null", {"x"}, "1", R"({"x":1})"},
        CasoPoner{"RaizNulaProfunda", "null", {"x", "y"}, "1", R"({"x":{"y":1}})"},
        CasoPoner{
            "ConservaLosHermanos", R"({"a":{"b":1,"c":2},"d":4})", {"a", "b"}, "[9]", R"({"a":{"b":[9],"c":2},"d":4})"},
        CasoPoner{"ReemplazaArregloYNulo", R"({"a":[1],"b":null})", {"a", "x"}, "1", R"({"a":{"x":1},"b":null})"},
        CasoPoner{"ReemplazaUnObjetoFinal", R"({"a":{"b":{"c":1}}})", {"a", "b"}, "2", R"({"a":{"b":2}})"},
        CasoPoner{"CreaIntermedios", "{}", {"a", "b", "c"}, R"("t")", R"({"a":{"b":{"c":"t"}}})"},
        CasoPoner{"RutaVaciaNoCambia", R"({"a":1})", {}, "2", R"({"a":1})"},
        CasoPoner{"RaizArregloNoCambia", "[1,2]", {"a"}, "2", "[1,2]"},
        CasoPoner{"RaizTextoNoCambia", R"("hola")", {"a", "b"}, "2", R"("hola")"},
        CasoPoner{"RaizNumeroNoCambia", "7", {"a"}, "2", "7"}),
    [](const auto& info) { return info.param.nombre; });

}  // namespace
}  // namespace velantro::bd
