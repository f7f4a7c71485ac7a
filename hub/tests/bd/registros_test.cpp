// The batch body reader and the two written forms of operations.
#include <gtest/gtest.h>

#include "bd/operaciones.hpp"
#include "reglas/aplicar.hpp"
#include "reglas/secretos.hpp"
#include "soporte/registro_prueba.hpp"

namespace velantro {
namespace {

using pruebas::J;

// Checks how a JSON batch body becomes operations and how operations are written back out. The
// first table sends raw text through the strict reader and the record reader, then compares either
// the exact error or a one-line rendering of the result. The second starts from operations built
// in code, compares both written forms, and reads the queue form back to close the loop. The last
// tests cover the reply built from a batch result.
struct CasoLectura {
  const char* nombre;
  const char* cuerpo;
  const char* error;     // nullptr: read
  const char* esperado;  // when read: ops_a_json of the operations, then "|", then `de`
};

class LecturaOps : public ::testing::TestWithParam<CasoLectura> {};

// The body goes through the strict text reader and then the record reader, as a request does.
TEST_P(LecturaOps, LeeORechazaConElTextoExacto) {
  const auto& caso = GetParam();
  auto v = leer_json_estricto(caso.cuerpo);
  // A failure of the strict reader is carried over as the error of the Ops result, so a case can
  // expect a message from either stage.
  Resultado<Ops> ops = v ? ops_de_json(*v) : Resultado<Ops>(std::unexpected(v.error()));
  if (caso.error) {
    ASSERT_FALSE(ops.has_value());
    EXPECT_EQ(ops.error().mensaje, caso.error);
    EXPECT_FALSE(ops.error().es_rechazo());
    // Rows that expect an error have a null `esperado`, which must not reach the string comparison
    // below.
    return;
  }
  ASSERT_TRUE(ops.has_value()) << ops.error().mensaje;
  // With no `de` in the body nothing follows the bar, so an empty batch renders as "[]|".
  EXPECT_EQ(texto_canonico(ops_a_json(ops->ops)) + "|" + ops->de, caso.esperado);
}

// Null is treated by field: in `de` it is an error, in `antes`, `filas` and `ids` it reads as
// absent, and in `datos` it is kept as a value. Records may also come as arrays in field order,
// but an operation or row must then fill every position: ["mesas","upsert"] has 2 of 4 and fails.
INSTANTIATE_TEST_SUITE_P(
    Cuerpos, LecturaOps,
    ::testing::Values(
        CasoLectura{"lote_vacio", R"({"ops":[]})", nullptr, "[]|"},
        CasoLectura{"sin_ops", R"({"de":"t1"})", "missing field `ops`", nullptr},
        CasoLectura{"miembro_extra_ignorado", R"({"ops":[],"de":"t1","otro":{"x":[1,2]}})", nullptr, "[]|t1"},
        CasoLectura{"de_nulo", R"({"ops":[],"de":null})", "invalid type: null, expected a string", nullptr},
        CasoLectura{"ops_no_lista", R"({"ops":{}})", "invalid type: map, expected a sequence", nullptr},
        CasoLectura{"sin_tipo", R"({"ops":[{"tabla":"mesas"}]})", "missing field `tipo`", nullptr},
        CasoLectura{"sin_tabla", R"({"ops":[{"tipo":"upsert"}]})", "missing field `tabla`", nullptr},
        CasoLectura{"tabla_repetida", R"({"ops":[{"tabla":"mesas","tabla":"cuentas","tipo":"upsert"}]})",
                    "duplicate field `tabla`", nullptr},
        CasoLectura{"fila_sin_datos", R"({"ops":[{"tabla":"mesas","tipo":"upsert","filas":[{"id":"m1"}]}]})",
                    "missing field `datos`", nullptr},
        CasoLectura{"id_numero", R"({"ops":[{"tabla":"mesas","tipo":"upsert","filas":[{"id":5,"datos":{}}]}]})",
                    "invalid type: integer `5`, expected a string", nullptr},
        CasoLectura{"id_de_borrado_numero", R"({"ops":[{"tabla":"mesas","tipo":"delete","ids":["a",3]}]})",
                    "invalid type: integer `3`, expected a string", nullptr},
        CasoLectura{"datos_nulo_y_antes_nulo",
                    R"({"ops":[{"tabla":"mesas","tipo":"upsert","filas":[{"id":"m1","datos":null,"antes":null}]}]})",
                    nullptr, R"([{"filas":[{"datos":null,"id":"m1"}],"tabla":"mesas","tipo":"upsert"}]|)"},
        CasoLectura{"listas_nulas_ausentes", R"({"ops":[{"tabla":"mesas","tipo":"delete","filas":null,"ids":null}]})",
                    nullptr, R"([{"tabla":"mesas","tipo":"delete"}]|)"},
        CasoLectura{"filas_e_ids_juntas",
                    R"({"ops":[{"tabla":"mesas","tipo":"upsert","filas":[],"ids":["x"]}],"de":"t2"})", nullptr,
                    R"([{"filas":[],"ids":["x"],"tabla":"mesas","tipo":"upsert"}]|t2)"},
        CasoLectura{"forma_de_lista", R"([[["mesas","upsert",[["m1",{"n":1},{"n":0}]],null]],"t3"])", nullptr,
                    R"([{"filas":[{"antes":{"n":0},"datos":{"n":1},"id":"m1"}],"tabla":"mesas","tipo":"upsert"}]|t3)"},
        CasoLectura{"forma_de_lista_incompleta", R"({"ops":[["mesas","upsert"]]})",
                    "invalid length 2, expected struct Operacion with 4 elements", nullptr},
        CasoLectura{"fila_de_lista_sin_antes", R"({"ops":[["mesas","upsert",[["m1",{}]],null]]})",
                    "invalid length 2, expected struct Fila with 3 elements", nullptr},
        CasoLectura{"cuerpo_texto", R"("hola")", "invalid type: string \"hola\", expected struct Ops", nullptr}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST(LecturaOps, UnMiembroRepetidoSeDistingueDeUnCuerpoQueNoEsJson) {
  // Both arrays are empty, so the repeated name alone must cause the error, not a conflict between
  // values.
  auto repetido = leer_json_estricto(R"({"ops":[],"ops":[]})");
  ASSERT_FALSE(repetido.has_value());
  EXPECT_TRUE(es_miembro_repetido(repetido.error()));
  // Cut off inside the array: a syntax failure with no repeated member.
  auto roto = leer_json_estricto(R"({"ops":[)");
  ASSERT_FALSE(roto.has_value());
  EXPECT_FALSE(es_miembro_repetido(roto.error()));
}

// `lista` has its members in alphabetical order. `nube` has a fixed one: tabla, tipo, filas, ids,
// and within a row id, datos, antes. Both are compared as text, so a changed order fails even
// where the JSON means the same.
struct CasoForma {
  const char* nombre;
  Operacion op;
  const char* lista;  // texto_canonico(ops_a_json({op}))
  const char* nube;   // op_nube_a_json(op)
};

class FormasEscritas : public ::testing::TestWithParam<CasoForma> {};

TEST_P(FormasEscritas, ByteAByte) {
  const auto& caso = GetParam();
  EXPECT_EQ(texto_canonico(ops_a_json({caso.op})), caso.lista);
  EXPECT_EQ(op_nube_a_json(caso.op), caso.nube);
  // The queue text is JSON that reads back to the same operation.
  auto v = leer_json_estricto(op_nube_a_json(caso.op));
  ASSERT_TRUE(v.has_value()) << v.error().mensaje;
  auto leida = operacion_de_json(*v);
  ASSERT_TRUE(leida.has_value()) << leida.error().mensaje;
  EXPECT_EQ(texto_canonico(ops_a_json({*leida})), caso.lista);
}

// Members inside `datos` come out sorted in both forms. Numbers lose trailing zeros but keep their
// kind: 2.50 becomes 2.5, while 5.0 and 5 stay different. An empty list is written as [] and an
// absent one is left out. Quotes and newlines are escaped; ñ and the slash are written as they
// are.
INSTANTIATE_TEST_SUITE_P(
    Operaciones, FormasEscritas,
    ::testing::Values(
        CasoForma{"upsert_de_una_fila", pruebas::upsert("mesas", {pruebas::fila("m1", R"({"b":1,"a":[2.50,3]})")}),
                  R"([{"filas":[{"datos":{"a":[2.5,3],"b":1},"id":"m1"}],"tabla":"mesas","tipo":"upsert"}])",
                  R"({"tabla":"mesas","tipo":"upsert","filas":[{"id":"m1","datos":{"a":[2.5,3],"b":1}}]})"},
        CasoForma{
            "upsert_de_dos_filas",
            pruebas::upsert("productos",
                            {pruebas::fila("p1", R"({"precio":5.0})"), pruebas::fila("p2", R"({"precio":5})")}),
            R"([{"filas":[{"datos":{"precio":5.0},"id":"p1"},{"datos":{"precio":5},"id":"p2"}],"tabla":"productos","tipo":"upsert"}])",
            R"({"tabla":"productos","tipo":"upsert","filas":[{"id":"p1","datos":{"precio":5.0}},{"id":"p2","datos":{"precio":5}}]})"},
        CasoForma{"borrado_de_dos_ids", pruebas::borrar("productos", {"a", "b"}),
                  R"([{"ids":["a","b"],"tabla":"productos","tipo":"delete"}])",
                  R"({"tabla":"productos","tipo":"delete","ids":["a","b"]})"},
        CasoForma{
            "filas_con_antes_e_ids",
            Operacion{"insumos", "upsert", std::vector<Fila>{pruebas::fila("x", R"({"n":2.5})", R"({"n":1})")},
                      std::vector<std::string>{"y"}},
            R"([{"filas":[{"antes":{"n":1},"datos":{"n":2.5},"id":"x"}],"ids":["y"],"tabla":"insumos","tipo":"upsert"}])",
            R"({"tabla":"insumos","tipo":"upsert","filas":[{"id":"x","datos":{"n":2.5},"antes":{"n":1}}],"ids":["y"]})"},
        CasoForma{"lista_vacia_presente", pruebas::upsert("mesas", {}),
                  R"([{"filas":[],"tabla":"mesas","tipo":"upsert"}])",
                  R"({"tabla":"mesas","tipo":"upsert","filas":[]})"},
        CasoForma{"textos_escapados", pruebas::borrar("clientes", {"a\"ñ\n/"}),
                  R"([{"ids":["a\"ñ\n/"],"tabla":"clientes","tipo":"delete"}])",
                  R"({"tabla":"clientes","tipo":"delete","ids":["a\"ñ\n/"]})"}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST(RespuestaOps, LoteVacio) {
  EXPECT_EQ(texto_canonico(respuesta_ops(ResultadoLote{})), R"({"aplicadas":0,"corregidas":[],"ok":true})");
}

// The reply only counts `aplicadas` but writes out `corregidas`: with 2 applied and 1 corrected,
// the delete shows up just in the number.
TEST(RespuestaOps, CuentaLasAplicadasYOcultaLosSecretosDeLasCorregidas) {
  ResultadoLote r;
  r.aplicadas.push_back(pruebas::borrar("mesas", {"m1"}));
  r.aplicadas.push_back(
      pruebas::upsert("empleados", {pruebas::fila("e1", R"({"id":"e1","codigo":"pbkdf2$1$00$ab"})")}));
  // The same employee row sits in both lists. On the way out its `codigo` is replaced by
  // `tieneCodigo`: true, so the stored text never appears in the reply.
  r.corregidas.push_back(r.aplicadas.back());
  EXPECT_EQ(
      texto_canonico(respuesta_ops(r)),
      R"({"aplicadas":2,"corregidas":[{"filas":[{"datos":{"id":"e1","tieneCodigo":true},"id":"e1"}],"tabla":"empleados","tipo":"upsert"}],"ok":true})");
}

}  // namespace
}  // namespace velantro
