// The register's write paths on a started hub, over HTTP: a close while a merge is half done,
// amounts that would overflow the sums, a store another connection holds, a batch id sent again
// with other content.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "comun/cripto.hpp"
#include "soporte/caja_prueba.hpp"
#include "soporte/carga.hpp"
#include "soporte/documentos.hpp"
#include "soporte/hub_prueba.hpp"

namespace velantro {
namespace {

using namespace pruebas;
using namespace std::chrono_literals;

constexpr std::int64_t RELOJ_REGLAS = AHORA_PRUEBA;
constexpr std::string_view TOKEN_ADMIN_REGLAS = "sesion-de-ana";
constexpr const char* FECHA = "2026-03-01T17:59:00.000Z";

Json upsert(const std::string& tabla, const std::string& id, const Json& datos) {
  return Json{{"tabla", tabla}, {"tipo", "upsert"}, {"filas", Json::array({Json{{"id", id}, {"datos", datos}}})}};
}
Json lote(std::initializer_list<Json> ops) {
  Json lista = Json::array();
  for (const auto& op : ops) lista.push_back(op);
  return Json{{"ops", std::move(lista)}, {"de", "tableta-1"}};
}
// `base` with the members of `mas` put in.
Json con(Json base, const Json& mas) {
  base.update(mas);
  return base;
}

class ReglasHttp : public ::testing::Test {
 public:
  ReglasHttp() : caja([](OpcionesHub& o) { o.reloj = [] { return RELOJ_REGLAS; }; }) {
    caja.estado().sesiones.con([](auto& t) {
      t[sha256_hex(TOKEN_ADMIN_REGLAS)] = SesionEmp{"e-ana", "Ana", {"admin"}, true, RELOJ_REGLAS + 3'600'000};
    });
    caja.guardar("turnos", "t1", Json{{"id", "t1"}, {"horaApertura", "2026-03-01T08:00:00-06:00"}});
  }
  RespuestaHttp post(const std::string& ruta, const Json& cuerpo) {
    auto r = caja.pedir("POST", ruta, cuerpo.dump(),
                        {{"content-type", "application/json"}, {"x-sesion", std::string(TOKEN_ADMIN_REGLAS)}});
    EXPECT_TRUE(r.has_value()) << ruta << " sin respuesta";
    return r.value_or(RespuestaHttp{});
  }
  std::int64_t contar(std::string_view tabla) {
    return caja.estado().bd.con([&](bd::Conexion& c) -> std::int64_t {
      auto s = c.preparar("select count(*) from " + std::string(tabla));
      if (!s) return -1;
      auto f = s->paso();
      return f && *f ? s->columna_entero(0) : -1;
    });
  }

  static Json cuenta(const std::string& id, const std::string& estatus, Json pagos = Json::array()) {
    return Json{
        {"id", id}, {"turnoId", "t1"}, {"nombre", "Mesa " + id}, {"estatus", estatus}, {"pagos", std::move(pagos)}};
  }
  static Json linea(const std::string& id, const std::string& cuenta, const Json& precio) {
    return Json{{"id", id}, {"cuentaId", cuenta}, {"nombreProducto", "Taco"}, {"precio", precio}};
  }
  static Json efectivo(const Json& monto) { return Json::array({Json{{"metodo", "Efectivo"}, {"monto", monto}}}); }
  static Json cierre(const std::string& id, int pagadas, double venta) {
    return Json{{"corte",
                 {{"id", id},
                  {"turnoId", "t1"},
                  {"fecha", FECHA},
                  {"cuentasPagadas", pagadas},
                  {"ventaTotal", venta},
                  {"cobradoPorMetodo", Json::array({Json{{"metodo", "Efectivo"}, {"monto", venta}}})}}},
                {"de", "caja"}};
  }

  HubPrueba caja;
};

// ---- a merge half done ----

// The merge's first batch made A "fusionada"; its line never moved. The cut would be sealed
// without those 500 pesos: it is refused until the line sits on an account the close counts.
TEST_F(ReglasHttp, ElCorteEsperaALasCuentasJuntadasQueTodaviaTienenProductos) {
  caja.guardar("cuentas", "A", cuenta("A", "abierta"));
  caja.guardar("cuentas", "B", cuenta("B", "abierta"));
  caja.guardar("lineas", "la", linea("la", "A", 500));
  caja.guardar("lineas", "la-cancelada", con(linea("la-cancelada", "A", 80), Json{{"cancelada", {{"por", "Ana"}}}}));
  caja.guardar("lineas", "lb", linea("lb", "B", 100));
  ASSERT_EQ(post("/api/ops", lote({upsert("cuentas", "A", cuenta("A", "fusionada"))})).estado, 200u);
  ASSERT_EQ(post("/api/ops", lote({upsert("cuentas", "B", cuenta("B", "pagada", efectivo(100)))})).estado, 200u);

  const RespuestaHttp rechazado = post("/api/cerrar-turno", cierre("c1", 1, 100));
  EXPECT_EQ(rechazado.estado, 400u);
  EXPECT_EQ(J(rechazado.cuerpo),
            error_de("Hay cuentas juntadas que todavía tienen productos: termina de moverlos antes del corte"));
  EXPECT_EQ(contar("turnos"), 1);
  EXPECT_EQ(contar("cortes"), 0);
  EXPECT_EQ(contar("archivo_turnos"), 0);

  // The merge's second batch: the line moves to an open account, which is then paid. The
  // cancelled line may stay behind: it counts nowhere.
  caja.guardar("cuentas", "D", cuenta("D", "abierta"));
  ASSERT_EQ(post("/api/ops", lote({upsert("lineas", "la", linea("la", "D", 500))})).estado, 200u);
  ASSERT_EQ(post("/api/ops", lote({upsert("cuentas", "D", cuenta("D", "pagada", efectivo(500)))})).estado, 200u);
  const RespuestaHttp cerrado = post("/api/cerrar-turno", cierre("c1", 2, 600));
  EXPECT_EQ(cerrado.estado, 200u) << cerrado.cuerpo;
  EXPECT_EQ(contar("cortes"), 1);
  EXPECT_EQ(contar("turnos"), 0);
}

// ---- amounts ----

struct CasoImporte {
  const char* nombre;
  std::function<Json(const Json& monto)> lote;  // the batch carrying the amount
};

class Importes : public ReglasHttp, public ::testing::WithParamInterface<CasoImporte> {
 public:
  void SetUp() override {
    caja.guardar("cuentas", "A", cuenta("A", "abierta"));
    caja.guardar("cuentas", "B", cuenta("B", "abierta"));
    caja.guardar("lineas", "lb", linea("lb", "B", 100));
  }
};

// Two payments of 1.7e308 each pass "finite and not negative" but sum to infinity, and then no
// close of the shift could ever balance. Up to 1e12 an amount is taken.
TEST_P(Importes, MasDeUnBillonSeRechazaUnBillonEntra) {
  const RespuestaHttp grande = post("/api/ops", GetParam().lote(1.7e308));
  EXPECT_EQ(grande.estado, 409u);
  EXPECT_EQ(J(grande.cuerpo), J(R"({"error":"El importe no es válido","rechazo":true})"));
  const RespuestaHttp justo = post("/api/ops", GetParam().lote(1e12));
  EXPECT_EQ(justo.estado, 200u) << justo.cuerpo;
  EXPECT_EQ(J(post("/api/ops", GetParam().lote(1.000001e12)).cuerpo)["error"], "El importe no es válido");
}

INSTANTIATE_TEST_SUITE_P(
    Casos, Importes,
    ::testing::Values(
        CasoImporte{"pago",
                    [](const Json& m) {
                      return lote(
                          {upsert("cuentas", "B",
                                  ReglasHttp::cuenta("B", "pagada",
                                                     Json::array({Json{{"metodo", "Efectivo"}, {"monto", m}},
                                                                  Json{{"metodo", "Tarjeta"}, {"monto", m}}})))});
                    }},
        CasoImporte{"propina",
                    [](const Json& m) {
                      return lote({upsert("cuentas", "B",
                                          con(ReglasHttp::cuenta("B", "pagada", ReglasHttp::efectivo(100)),
                                              Json{{"propinaTarjeta", m}}))});
                    }},
        CasoImporte{"precio_de_linea",
                    [](const Json& m) { return lote({upsert("lineas", "l1", ReglasHttp::linea("l1", "A", m))}); }},
        CasoImporte{"extra_de_linea",
                    [](const Json& m) {
                      return lote(
                          {upsert("lineas", "l2",
                                  con(ReglasHttp::linea("l2", "A", 50),
                                      Json{{"extras", Json::array({Json{{"nombre", "Queso"}, {"monto", m}}})}}))});
                    }},
        CasoImporte{"gasto",
                    [](const Json& m) {
                      return lote({upsert("gastos", "g1", Json{{"turnoId", "t1"}, {"concepto", "Gas"}, {"monto", m}})});
                    }}),
    [](const auto& i) { return std::string(i.param.nombre); });

// ---- a store held by another connection ----

// A batch begins by taking the write lock, so it waits (up to the store's 5 s) for another
// connection to let go, instead of failing at once with "database is locked".
TEST_F(ReglasHttp, UnLoteEsperaAQueOtraConexionSuelteLaBase) {
  auto otra = bd::Conexion::abrir(caja.datos() / "registro.db");
  ASSERT_TRUE(otra.has_value()) << otra.error().mensaje;
  // The hub may be in one of its own writes (on a slow machine, still its start-up's): this connection
  // waits for it as the hub's own do, instead of failing at once with "database is locked".
  ASSERT_TRUE(otra->ejecutar("PRAGMA busy_timeout = 5000").has_value());
  const auto empezo = otra->ejecutar("BEGIN IMMEDIATE");
  ASSERT_TRUE(empezo.has_value()) << empezo.error().mensaje;
  ASSERT_TRUE(otra->ejecutar("insert into meta (k, v) values ('otra', 'conexion')").has_value());
  std::thread soltar([&] {
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(otra->ejecutar("COMMIT").has_value());
  });
  const auto inicio = std::chrono::steady_clock::now();
  const RespuestaHttp r =
      post("/api/ops", lote({upsert("insumos", "i1", Json{{"nombre", "Limón"}, {"existencia", 4}})}));
  const auto tardo = std::chrono::steady_clock::now() - inicio;
  soltar.join();
  EXPECT_EQ(r.estado, 200u) << r.cuerpo;
  EXPECT_GE(tardo, 800ms);
  EXPECT_LT(tardo, 1s + pruebas::con_carga(3s));
  ASSERT_TRUE(caja.leer("insumos", "i1").has_value());
  EXPECT_EQ((*caja.leer("insumos", "i1"))["existencia"], 4);
}

// ---- a batch id ----

TEST_F(ReglasHttp, UnIdLoteConOtrosCambiosSeRechazaYConLosMismosEsRepetido) {
  auto con_id = [](double existencia) {
    Json l = lote({upsert("insumos", "i1", Json{{"nombre", "Limón"}, {"existencia", existencia}})});
    l["idLote"] = "L-7";
    return l;
  };
  ASSERT_EQ(post("/api/ops", con_id(5)).estado, 200u);
  const RespuestaHttp otro = post("/api/ops", con_id(7));
  EXPECT_EQ(otro.estado, 409u);
  EXPECT_EQ(J(otro.cuerpo), error_de("Ese idLote ya se usó para otros cambios"));
  EXPECT_EQ((*caja.leer("insumos", "i1"))["existencia"], 5);
  const RespuestaHttp mismo = post("/api/ops", con_id(5));
  EXPECT_EQ(mismo.estado, 200u);
  EXPECT_EQ(J(mismo.cuerpo), J(R"({"aplicadas":0,"corregidas":[],"ok":true,"repetida":true})"));
  // The sender does not count: the same operations from another device are the same batch.
  Json de_otro = con_id(5);
  de_otro["de"] = "tableta-2";
  EXPECT_EQ(J(post("/api/ops", de_otro).cuerpo)["repetida"], true);
}

}  // namespace
}  // namespace velantro
