// The register snapshot: what it holds and in which order, the log read apart, and the route
// that serves it to devices.
#include "api/registro.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "bd/registro.hpp"
#include "estado/compartido.hpp"
#include "reglas/secretos.hpp"
#include "soporte/caja_prueba.hpp"

namespace velantro {
namespace {

using namespace pruebas;

// Both sorting suites take their cases from this struct. The name becomes part of the generated
// test's name, so it must be unique within its suite and hold just letters, digits and
// underscores, as GoogleTest demands.
struct CasoOrden {
  const char* nombre;
  const char* documentos;  // a JSON list, in read order
  const char* orden;       // the expected order, as the documents' "n"
};

class OrdenDeMesas : public ::testing::TestWithParam<CasoOrden> {};

// Joins the "n" of the documents into one string, so a single comparison checks order and count
// together. A document without "n" shows as "?" instead of vanishing; an "n" that isn't text would
// throw.
std::string enes(const std::vector<Json>& docs) {
  std::string r;
  for (const auto& d : docs) r += d.is_object() && d.contains("n") ? d["n"].get<std::string>() : std::string("?");
  return r;
}

// The sort works in place on the vector as read, so the input order of each case stands for the
// read order that ties must keep.
TEST_P(OrdenDeMesas, AscendentePorOrdenEnteroYEstable) {
  std::vector<Json> mesas = J(GetParam().documentos).get<std::vector<Json>>();
  ordenar_mesas(mesas);
  EXPECT_EQ(enes(mesas), GetParam().orden);
}

// An "orden" that is absent, text, a double or beyond a signed 64-bit integer counts as 0. In the
// fraction case 2.0 is a double too, so b and c both count 0, keep their read order and go before
// a, which has 1: "bca". The lowest 64-bit integer is still in range, so in the negatives case b
// precedes a (-1), and c, with none, comes last as 0.
INSTANTIATE_TEST_SUITE_P(
    Casos, OrdenDeMesas,
    ::testing::Values(CasoOrden{"sin_orden_cuenta_cero", R"([{"n":"a","orden":2},{"n":"b"},{"n":"c","orden":1}])",
                                "bca"},
                      CasoOrden{"iguales_conservan_lectura",
                                R"([{"n":"a","orden":1},{"n":"b","orden":0},{"n":"c","orden":1}])", "bac"},
                      CasoOrden{"fraccion_y_double_cuentan_cero",
                                R"([{"n":"a","orden":1},{"n":"b","orden":1.5},{"n":"c","orden":2.0}])", "bca"},
                      CasoOrden{"fuera_de_rango_cuenta_cero",
                                R"([{"n":"a","orden":1},{"n":"b","orden":18446744073709551615}])", "ba"},
                      CasoOrden{"negativos_primero",
                                R"([{"n":"a","orden":-1},{"n":"b","orden":-9223372036854775808},{"n":"c"}])", "bac"},
                      CasoOrden{"texto_cuenta_cero", R"([{"n":"a","orden":3},{"n":"b","orden":"1"}])", "ba"}),
    [](const auto& i) { return std::string(i.param.nombre); });

class OrdenDeCortes : public ::testing::TestWithParam<CasoOrden> {};

// Dates are compared as text and not parsed, which puts ISO times of one format and zone in time
// order.
TEST_P(OrdenDeCortes, DescendentePorFechaComoTexto) {
  std::vector<Json> cortes = J(GetParam().documentos).get<std::vector<Json>>();
  ordenar_cortes(cortes);
  EXPECT_EQ(enes(cortes), GetParam().orden);
}

// A missing date and a numeric one rank below any text, and tie with each other: b has a date and
// leads, then a and c as read, "bac". "2025-03" is a prefix of "2025-03-01" and so the smaller,
// which places it second in descending order.
INSTANTIATE_TEST_SUITE_P(
    Casos, OrdenDeCortes,
    ::testing::Values(
        CasoOrden{"mas_nuevo_primero",
                  R"([{"n":"a","fecha":"2025-03-01T23:00:00Z"},{"n":"b","fecha":"2025-03-02T10:00:00Z"}])", "ba"},
        CasoOrden{"sin_fecha_al_final", R"([{"n":"a"},{"n":"b","fecha":"2025"},{"n":"c","fecha":5}])", "bac"},
        CasoOrden{"prefijo_es_menor", R"([{"n":"a","fecha":"2025-03"},{"n":"b","fecha":"2025-03-01"}])", "ba"},
        CasoOrden{"iguales_conservan_lectura", R"([{"n":"a","fecha":"x"},{"n":"b","fecha":"x"},{"n":"c","fecha":"y"}])",
                  "cab"}),
    [](const auto& i) { return std::string(i.param.nombre); });

// Tests that build the snapshot directly and tests that go through the route share this fixture,
// so both see the same stored rows.
class Registro : public CajaPrueba {
 public:
  // The lock is passed as a temporary, so the test holds nothing once this returns. The result has
  // two layers: an error means the store failed, while an empty optional means there is no
  // register yet.
  Resultado<std::optional<Json>> armar() { return registro_con_candado(h().bd.bloquear()); }
  // Whether the database lock can be taken from another thread within a second.
  bool candado_libre() {
    // The attempt needs a thread of its own, since the question is whether somebody else can get
    // the lock. With a deferred launch the task would not start by itself and wait_for would never
    // report ready.
    auto f = std::async(std::launch::async, [this] { h().bd.con([](bd::Conexion&) {}); });
    return f.wait_for(std::chrono::seconds(1)) == std::future_status::ready;
  }
};

// Settings alone decide whether a register exists: an employee and a shift are stored here and the
// answer is still none.
TEST_F(Registro, SinAjustesNoHayRegistro) {
  guardar("empleados", "e1", Json{{"nombre", "Ana"}});
  guardar("turnos", "t1", Json{{"id", "t1"}});
  auto r = armar();
  ASSERT_TRUE(r.has_value()) << r.error().mensaje;
  // No register is a successful read with nothing in it, which the route turns into a 200 with the
  // JSON text null, not into an error.
  EXPECT_FALSE(r->has_value());
  auto p = peticion("GET", "/api/registro");
  const Respuesta a = api_registro(hub(), p);
  EXPECT_EQ(a.estado, 200u);
  EXPECT_EQ(a.cuerpo, "null");
}

TEST_F(Registro, TodasLasListasElTurnoYLosCortesSinBitacora) {
  guardar("ajustes", "unico", Json{{"negocio", {{"nombre", "La Fonda"}}}});
  guardar("productos", "p1", Json{{"nombre", "Taco"}});
  guardar("mesas", "m1", Json{{"orden", 2}});
  guardar("mesas", "m2", Json{{"orden", 1}});
  // The older cut is written first, so the newest-first list expected below can't come from read
  // order alone.
  guardar("cortes", "c1", Json{{"fecha", "2025-03-01T23:00:00Z"}});
  guardar("cortes", "c2", Json{{"fecha", "2025-03-02T10:00:00Z"}});
  guardar("bitacora", "b1", Json{{"hora", "2025-03-01T00:00:00.000Z"}});
  auto r = armar();
  ASSERT_TRUE(r.has_value()) << r.error().mensaje;
  ASSERT_TRUE(r->has_value());
  const Json& g = **r;
  EXPECT_EQ(g["rev"], 1);
  EXPECT_EQ(g["ajustes"], J(R"({"negocio":{"nombre":"La Fonda"}})"));
  // With no shift open the member is present and null; the table's own name, "turnos", never
  // appears as a list.
  EXPECT_EQ(g["turno"], nullptr);
  EXPECT_FALSE(g.contains("bitacora"));
  EXPECT_FALSE(g.contains("turnos"));
  EXPECT_EQ(g.size(), 28u);  // rev, ajustes, the 24 lists, turno, cortes
  // A table without rows must still give an empty array, so a reader can walk each list without
  // testing for it.
  for (auto t : bd::TABLAS_REGISTRO) EXPECT_TRUE(g[std::string(t)].is_array()) << t;
  EXPECT_EQ(g["productos"], J(R"([{"nombre":"Taco"}])"));
  EXPECT_EQ(g["mesas"], J(R"([{"orden":1},{"orden":2}])"));
  EXPECT_EQ(g["cortes"], J(R"([{"fecha":"2025-03-02T10:00:00Z"},{"fecha":"2025-03-01T23:00:00Z"}])"));
  EXPECT_TRUE(g["clientes"].empty());
  EXPECT_TRUE(candado_libre());
}

// The ids are written in reverse alphabetical order, so picking by id would give "a" and "t1" and
// fail.
TEST_F(Registro, ConVariosTomaElPrimeroEnOrdenDeLectura) {
  guardar("ajustes", "b", Json{{"n", "b"}});
  guardar("ajustes", "a", Json{{"n", "a"}});
  guardar("turnos", "t2", Json{{"id", "t2"}});
  guardar("turnos", "t1", Json{{"id", "t1"}});
  auto r = armar();
  ASSERT_TRUE(r.has_value() && r->has_value());
  // The store reads a table in the order its rows were first written.
  EXPECT_EQ((**r)["ajustes"], J(R"({"n":"b"})"));
  EXPECT_EQ((**r)["turno"], J(R"({"id":"t2"})"));
}

// The log grows forever: a snapshot never reads it, so even a log that cannot be read leaves
// the snapshot whole.
TEST_F(Registro, NoLeeLaBitacora) {
  guardar("ajustes", "unico", Json::object());
  // ASSERT_TRUE returns from the lambda only, which is why the lambda must return void; a failed
  // drop still marks the test as failed.
  h().bd.con([](bd::Conexion& c) { ASSERT_TRUE(c.ejecutar("drop table bitacora").has_value()); });
  auto r = armar();
  ASSERT_TRUE(r.has_value()) << r.error().mensaje;
  EXPECT_TRUE(r->has_value());
}

// One unreadable table fails the whole snapshot: no partial register is returned. The lock must be
// free on this path as well, or the next request would wait on it.
TEST_F(Registro, FallaDelAlmacenEs500YSueltaElCandado) {
  guardar("ajustes", "unico", Json::object());
  h().bd.con([](bd::Conexion& c) { ASSERT_TRUE(c.ejecutar("drop table cortes").has_value()); });
  auto r = armar();
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(candado_libre());
  auto p = peticion("GET", "/api/registro", {}, IP_TABLETA);
  const Respuesta a = api_registro(hub(), p);
  EXPECT_EQ(a.estado, 500u);
  // The store's own message reaches the body unchanged.
  EXPECT_EQ(cuerpo_de(a), error_de("no such table: cortes"));
}

TEST_F(Registro, LaRutaOcultaLosSecretos) {
  const Json ajustes = J(R"({"seguridad":{"codigoAutorizacion":"pbkdf2$60000$aa$bb"},
    "codigoPanelVentas":"pbkdf2$60000$cc$dd","negocio":{"nombre":"La Fonda"}})");
  const Json empleado = J(R"({"id":"e1","nombre":"Ana","codigo":"pbkdf2$60000$ee$ff"})");
  guardar("ajustes", "unico", ajustes);
  guardar("empleados", "e1", empleado);
  auto p = peticion("GET", "/api/registro", {}, IP_TABLETA);
  const Respuesta a = api_registro(hub(), p);
  ASSERT_EQ(a.estado, 200u);
  // Searching the raw body for the prefix shared by the three stored codes finds one at any depth,
  // including under members the comparisons below don't look at.
  EXPECT_EQ(a.cuerpo.find("pbkdf2$"), std::string::npos) << a.cuerpo;
  const Json g = cuerpo_de(a);
  EXPECT_EQ(g["ajustes"], ocultar_secretos("ajustes", ajustes));
  EXPECT_EQ(g["empleados"], Json::array({ocultar_secretos("empleados", empleado)}));
  // The comparisons above use the same hiding function as their expected value, so this one checks
  // against a literal that ordinary settings come through intact.
  EXPECT_EQ(g["ajustes"]["negocio"], J(R"({"nombre":"La Fonda"})"));
}

// Rows are written with the middle hour first, then the earliest, then the latest, so the expected
// 2, 1, 3 differs from write order.
TEST_F(Registro, BitacoraCompletaEnOrdenDeHora) {
  guardar("bitacora", "b1", Json{{"hora", "2025-03-02T00:00:00.000Z"}, {"n", 1}});
  guardar("bitacora", "b2", Json{{"hora", "2025-03-01T00:00:00.000Z"}, {"n", 2}});
  guardar("bitacora", "b3", Json{{"hora", "2025-03-03T00:00:00.000Z"}, {"n", 3}});
  auto r = bitacora_completa(h().bd.bloquear());
  ASSERT_TRUE(r.has_value()) << r.error().mensaje;
  ASSERT_EQ(r->size(), 3u);
  EXPECT_EQ((*r)[0]["n"], 2);
  EXPECT_EQ((*r)[1]["n"], 1);
  EXPECT_EQ((*r)[2]["n"], 3);
  EXPECT_TRUE(candado_libre());
}

TEST_F(Registro, LecturasCortasDelEstado) {
  EXPECT_EQ(leer_ajustes(h()), nullptr);
  EXPECT_TRUE(leer_empleados(h()).empty());
  EXPECT_FALSE(nube_configurada(h()));
  // An empty store answers true, and one settings row is enough to turn the answer to false.
  EXPECT_EQ(registro_vacio(h().bd.bloquear()), true);
  EXPECT_TRUE(candado_libre());
  guardar("ajustes", "unico", Json{{"n", 1}});
  EXPECT_EQ(registro_vacio(h().bd.bloquear()), false);
  guardar("empleados", "e2", Json{{"nombre", "Luis"}});
  guardar("empleados", "e1", Json{{"nombre", "Ana"}});
  // The employees are read alone: a log that cannot be read does not matter.
  h().bd.con([](bd::Conexion& c) { ASSERT_TRUE(c.ejecutar("drop table bitacora").has_value()); });
  EXPECT_EQ(leer_ajustes(h()), J(R"({"n":1})"));
  // Luis comes first because his row was written first, although his id, e2, sorts after e1.
  EXPECT_EQ(leer_empleados(h()), (std::vector<Json>{J(R"({"nombre":"Luis"})"), J(R"({"nombre":"Ana"})")}));
  h().config.con([](Config& c) { c.nube = ConfigNube{"https://nube", "llave", "a@b.mx", "x"}; });
  EXPECT_TRUE(nube_configurada(h()));
  EXPECT_TRUE(candado_libre());
  // A store that cannot answer says so, and the hold is released all the same.
  h().bd.con([](bd::Conexion& c) { ASSERT_TRUE(c.ejecutar("drop table ajustes").has_value()); });
  auto vacio = registro_vacio(h().bd.bloquear());
  ASSERT_FALSE(vacio.has_value());
  EXPECT_EQ(vacio.error().mensaje, "no such table: ajustes");
  EXPECT_TRUE(candado_libre());
  // The empty text keeps its place in the list and the accented one is unchanged.
  EXPECT_EQ(lista_textos({"Ana", "", "Ñoño"}), J(R"(["Ana","","Ñoño"])"));
}

}  // namespace
}  // namespace velantro
