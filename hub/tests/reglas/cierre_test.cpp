// The shift close against a real store: the order of its checks, the totals, the seal chain,
// the archive and what is left of the shift afterwards.
#include "reglas/cierre.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "soporte/caja_prueba.hpp"

namespace velantro {
namespace {

using namespace pruebas;

// Accepted by the clock checks when no later seal exists. Cases that need a later cut use
// 17:59:30, thirty seconds after it.
constexpr const char* FECHA = "2026-03-01T17:59:00.000Z";

// The helpers are public because the lambdas in the case tables call them from outside the class.
// Each test builds a shift with them, closes it through cerrar and then reads the store to see
// what was written.
class CierreTurno : public CajaPrueba {
 public:
  void abrir_turno(const std::string& id = "t1") {
    guardar("turnos", id, Json{{"id", id}, {"horaApertura", "2026-03-01T08:00:00-06:00"}});
  }
  // The shift is free to differ from the open one, so that tests can add rows of another shift
  // that the checks must leave out.
  void cuenta(const std::string& id, const std::string& turno, const std::string& estatus, Json pagos = Json::array()) {
    guardar("cuentas", id, Json{{"id", id}, {"turnoId", turno}, {"estatus", estatus}, {"pagos", std::move(pagos)}});
  }
  // A cut that matches a shift without payments.
  static Json corte_vacio(const std::string& id = "c1") {
    // Zero accounts, zero sales and an empty method list agree with a shift that has no paid
    // accounts, so a case changes only the member it is about.
    return Json{{"id", id},        {"turnoId", "t1"},
                {"fecha", FECHA},  {"cuentasPagadas", 0},
                {"ventaTotal", 0}, {"cobradoPorMetodo", Json::array()}};
  }
  // Runs the close on the store's own connection with the test clock. encolar decides whether the
  // operations are also queued for the cloud.
  Resultado<std::vector<Operacion>> cerrar(const Json& corte, bool encolar = false) {
    return h().bd.con([&](bd::Conexion& c) { return cerrar_turno_local(c, corte, encolar, ahora.load()); });
  }
  // A close that goes through returns a marker text instead, so the comparison in the caller fails
  // readably and no error is read from a successful result.
  std::string fallo_de(const Json& corte) {
    auto r = cerrar(corte);
    EXPECT_FALSE(r.has_value());
    return r ? std::string("<cerró>") : r.error().mensaje;
  }
  // Nothing of a refused close stays: the shift is open, no cut, no archive, nothing queued.
  void nada_escrito() {
    // Expects exactly one shift, so it cannot be used after a setup that removes the open shift.
    EXPECT_EQ(entero("select count(*) from turnos"), 1);
    EXPECT_EQ(entero("select count(*) from archivo_turnos"), 0);
    EXPECT_EQ(entero("select count(*) from cola_nube"), 0);
    // Autocommit means that no transaction was left open on the connection by the refusal.
    EXPECT_TRUE(h().bd.con([](bd::Conexion& c) { return c.en_autocommit(); }));
  }
};

// ---- The checks, in their order ----

struct CasoRechazo {
  const char* nombre;
  // May be empty, for cases that need nothing beyond the open shift.
  std::function<void(CierreTurno&)> preparar;
  // Called without a check, so each case must give one, even if it does nothing.
  std::function<void(Json&)> cambiar;
  std::string mensaje;
};

class RechazoDelCierre : public CierreTurno, public ::testing::WithParamInterface<CasoRechazo> {};

TEST_P(RechazoDelCierre, DaSuMensajeYNoDejaNada) {
  abrir_turno();
  if (GetParam().preparar) GetParam().preparar(*this);
  // Counted after the setup, because some cases store a cut of their own; the refusal must leave
  // that number as it was.
  const auto cortes_antes = entero("select count(*) from cortes");
  Json corte = corte_vacio();
  GetParam().cambiar(corte);
  EXPECT_EQ(fallo_de(corte), GetParam().mensaje);
  // sin_turno has deleted its shift, so the count of one in nada_escrito would not hold. The name
  // is compared as a std::string because two char pointers would compare addresses.
  if (GetParam().nombre != std::string("sin_turno")) nada_escrito();
  EXPECT_EQ(entero("select count(*) from cortes"), cortes_antes);
}

// The second pair of numbers comes from the cut's cuentasPagadas and ventaTotal. When the count is
// missing or is not an integer, as with 0.0, it is told as -1 and so cannot match a shift with
// zero paid accounts.
const std::string TOTALES_CERO_CONTRA_UNO =
    "La caja tiene 0 cuenta(s) cobrada(s) por $0.00 y este aparato calculó 1 por $100.00: faltan cobros por "
    "llegarle. Espera unos segundos y vuelve a cerrar.";

// Cases with two faults at once fix the order: the id comes before open accounts, a repeated cut
// before its date, and the date before the totals. Dates are compared as instants when they can be
// read, so 12:06 at -06:00 is 18:06 UTC and too late. The text 31/12/2025 is refused as ahead too:
// it sorts after a date beginning with 2026, although the day it names is earlier.
INSTANTIATE_TEST_SUITE_P(
    Casos, RechazoDelCierre,
    ::testing::Values(
        CasoRechazo{"id_numerico", {}, [](Json& c) { c["id"] = 5; }, "el corte no trae id"},
        CasoRechazo{"sin_id", {}, [](Json& c) { c.erase("id"); }, "el corte no trae id"},
        CasoRechazo{"no_es_objeto", {}, [](Json& c) { c = Json::array({"c1"}); }, "el corte no trae id"},
        CasoRechazo{
            "sin_turno",
            [](CierreTurno& p) { p.h().bd.con([](bd::Conexion& c) { (void)c.ejecutar("delete from turnos"); }); },
            [](Json&) {}, "No hay turno abierto"},
        CasoRechazo{
            "otro_turno", {}, [](Json& c) { c["turnoId"] = "t0"; }, "El corte no corresponde al turno en curso"},
        CasoRechazo{
            "sin_turno_id", {}, [](Json& c) { c.erase("turnoId"); }, "El corte no corresponde al turno en curso"},
        CasoRechazo{"id_antes_que_cuentas_abiertas",
                    [](CierreTurno& p) {
                      // These open accounts would stop the close by themselves, so getting the id
                      // message shows that the id is looked at first.
                      p.cuenta("a1", "t1", "abierta");
                      p.cuenta("a2", "t1", "abierta");
                      p.cuenta("a3", "t0", "abierta");  // another shift's: not counted
                    },
                    [](Json& c) { c["id"] = 5; }, "el corte no trae id"},
        CasoRechazo{"dos_cuentas_abiertas",
                    [](CierreTurno& p) {
                      // Two open accounts in t1 and one in t0 must give a count of 2, not 3.
                      p.cuenta("a1", "t1", "abierta");
                      p.cuenta("a2", "t1", "abierta");
                      p.cuenta("a3", "t0", "abierta");
                    },
                    [](Json&) {}, "Hay 2 cuenta(s) abierta(s): cóbralas o cancélalas antes de cerrar"},
        CasoRechazo{"corte_repetido",
                    [](CierreTurno& p) {
                      // Same id as the cut from corte_vacio. The stored row has neither date nor
                      // hash, so only the id can cause the refusal.
                      p.guardar("cortes", "c1", Json{{"id", "c1"}});
                    },
                    [](Json&) {}, "Ese corte ya existe"},
        // The clock checks come after the repeat check and before the totals.
        CasoRechazo{"repetido_antes_que_la_fecha",
                    [](CierreTurno& p) {
                      // The cut is both repeated and dated years ahead; the repeat is the message
                      // that must be told.
                      p.guardar("cortes", "c1", Json{{"id", "c1"}});
                    },
                    [](Json& c) { c["fecha"] = "2030-01-01T00:00:00Z"; }, "Ese corte ya existe"},
        CasoRechazo{"fecha_adelantada",
                    {},
                    [](Json& c) { c["fecha"] = "2026-03-01T18:05:01.000Z"; },
                    "La fecha del corte va adelantada: revisa la fecha y hora de este aparato"},
        CasoRechazo{"fecha_adelantada_con_desfase",
                    {},
                    [](Json& c) { c["fecha"] = "2026-03-01T12:06:00-06:00"; },
                    "La fecha del corte va adelantada: revisa la fecha y hora de este aparato"},
        CasoRechazo{"fecha_ilegible_que_ordena_despues",
                    {},
                    [](Json& c) { c["fecha"] = "31/12/2025"; },
                    "La fecha del corte va adelantada: revisa la fecha y hora de este aparato"},
        CasoRechazo{"fecha_sin_hora_de_manana",
                    {},
                    [](Json& c) { c["fecha"] = "2026-03-02"; },
                    "La fecha del corte va adelantada: revisa la fecha y hora de este aparato"},
        CasoRechazo{
            "fecha_anterior_al_ultimo_sello",
            [](CierreTurno& p) {
              // Thirty seconds later than the 17:59:00 of the new cut. Accepting the new one would
              // put the chain out of date order, which verificar_sellos reports as broken seals.
              p.guardar("cortes", "c0", Json{{"id", "c0"}, {"fecha", "2026-03-01T17:59:30.000Z"}, {"hash", "ab"}});
            },
            [](Json&) {}, "La fecha del corte es anterior al último corte: revisa la fecha y hora de este aparato"},
        CasoRechazo{"sin_fecha_con_un_sello",
                    [](CierreTurno& p) {
                      // The stored date is well before the test clock, yet a cut without fecha is
                      // still told to be earlier: a missing date does not get past the order
                      // check.
                      p.guardar("cortes", "c0", Json{{"id", "c0"}, {"fecha", "2026-02-28"}, {"hash", "ab"}});
                    },
                    [](Json& c) { c.erase("fecha"); },
                    "La fecha del corte es anterior al último corte: revisa la fecha y hora de este aparato"},
        CasoRechazo{"fecha_adelantada_antes_que_totales",
                    {},
                    [](Json& c) {
                      // The date is hours ahead and the count is wrong as well, so the message
                      // shows which of the two is checked first.
                      c["fecha"] = "2026-03-02T00:00:00Z";
                      c["cuentasPagadas"] = 1;
                    },
                    "La fecha del corte va adelantada: revisa la fecha y hora de este aparato"},
        CasoRechazo{"aparato_cuenta_de_mas",
                    {},
                    [](Json& c) {
                      // The store has no paid account while the device counted one, so closing now
                      // would seal a cut that the store's own rows do not support.
                      c["cuentasPagadas"] = 1;
                      c["ventaTotal"] = 100;
                    },
                    TOTALES_CERO_CONTRA_UNO},
        CasoRechazo{"cuentas_pagadas_fraccionario",
                    {},
                    [](Json& c) { c["cuentasPagadas"] = 0.0; },
                    "La caja tiene 0 cuenta(s) cobrada(s) por $0.00 y este aparato calculó -1 por $0.00: faltan "
                    "cobros por llegarle. Espera unos segundos y vuelve a cerrar."},
        CasoRechazo{"sin_cuentas_pagadas",
                    {},
                    [](Json& c) { c.erase("cuentasPagadas"); },
                    "La caja tiene 0 cuenta(s) cobrada(s) por $0.00 y este aparato calculó -1 por $0.00: faltan "
                    "cobros por llegarle. Espera unos segundos y vuelve a cerrar."},
        CasoRechazo{"cobro_por_metodo",
                    [](CierreTurno& p) {
                      // The count and the 100 total agree with the cut, which leaves the
                      // comparison by method as the only one that can fail.
                      p.cuenta("p1", "t1", "pagada",
                               J(R"([{"metodo":"Efectivo","monto":60},{"metodo":"Tarjeta","monto":40}])"));
                    },
                    [](Json& c) {
                      c["cuentasPagadas"] = 1;
                      c["ventaTotal"] = 100;
                      // Tarjeta is two cents short, 39.98 against 40. Efectivo agrees and comes
                      // first in the comparison, so it must be passed over.
                      c["cobradoPorMetodo"] =
                          J(R"([{"metodo":"Efectivo","monto":60},{"metodo":"Tarjeta","monto":39.98}])");
                    },
                    "El cobro en Tarjeta no coincide con la caja: espera unos segundos y vuelve a cerrar."}),
    [](const auto& i) { return std::string(i.param.nombre); });

// ---- A merge half done ----

struct CasoJuntada {
  const char* nombre;
  const char* turno;    // of the account
  const char* estatus;  // of the account
  const char* linea;    // members of its one line besides cuentaId and precio
  // When false the close must go through, not merely fail with another message.
  bool detiene;
};

// A merge is two batches: the account turns "fusionada", then its lines move. A close between
// the two would seal the cut without those lines.
class Juntadas : public CierreTurno, public ::testing::WithParamInterface<CasoJuntada> {};

// The account is not paid in any case, so the totals stay at zero and corte_vacio matches. The 500
// line is what could be lost, and only the account's shift, its status and the line's cancelada
// decide whether it stops the close.
TEST_P(Juntadas, LasCuentasJuntadasConProductosDetienenElCorte) {
  abrir_turno();
  cuenta("j1", GetParam().turno, GetParam().estatus);
  Json l = J(GetParam().linea);
  l["cuentaId"] = "j1";
  l["precio"] = 500;
  guardar("lineas", "l1", l);
  auto r = cerrar(corte_vacio());
  if (!GetParam().detiene) {
    EXPECT_TRUE(r.has_value()) << r.error().mensaje;
    return;
  }
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().mensaje,
            "Hay cuentas juntadas que todavía tienen productos: termina de moverlos antes del corte");
  // The refusal comes before any write, or is undone with it: the shift must stay open so that the
  // lines can still be moved and the close repeated.
  nada_escrito();
  EXPECT_EQ(entero("select count(*) from cortes"), 0);
}

// cancelada counts only when it holds something: null still stops the close, while an object
// saying who cancelled lets it pass. An account of t0, or one that is cancelled and not merged,
// does not hold back t1.
INSTANTIATE_TEST_SUITE_P(
    Casos, Juntadas,
    ::testing::Values(CasoJuntada{"con_un_producto", "t1", "fusionada", "{}", true},
                      CasoJuntada{"cancelada_nula_no_es_cancelada", "t1", "fusionada", R"({"cancelada":null})", true},
                      CasoJuntada{"producto_cancelado", "t1", "fusionada", R"({"cancelada":{"por":"Ana"}})", false},
                      CasoJuntada{"de_otro_turno", "t0", "fusionada", "{}", false},
                      CasoJuntada{"cuenta_cancelada", "t1", "cancelada", "{}", false}),
    [](const auto& i) { return std::string(i.param.nombre); });

// ---- Totals ----

struct CasoTotales {
  const char* nombre;
  // A metodo that is not text is added up under the empty name, and a monto that is not a number
  // adds zero: "30" in quotes gives nothing, so with Vales 5 the total is 5.
  const char* pagos;  // of the one paid account of the shift
  double venta;
  // Read by method from the store's side: the first element with that name counts, elements that
  // are not objects are skipped, and a method that only the device lists is ignored.
  const char* por_metodo;  // the device's cobradoPorMetodo
  std::string error;       // empty: the close goes through
};

class Totales : public CierreTurno, public ::testing::WithParamInterface<CasoTotales> {};

// Calls revisar_totales directly and not the whole close, so its effect on the cut can be seen
// apart from sealing. One account of t1 is counted; the 999 of t0 would spoil the total if it
// were.
TEST_P(Totales, ComparaConLoCobradoEnLaCaja) {
  abrir_turno();
  cuenta("p1", "t1", "pagada", J(GetParam().pagos));
  cuenta("p2", "t0", "pagada", J(R"([{"metodo":"Efectivo","monto":999}])"));  // another shift's
  Json corte = corte_vacio();
  corte["cuentasPagadas"] = 1;
  corte["ventaTotal"] = GetParam().venta;
  corte["cobradoPorMetodo"] = J(GetParam().por_metodo);
  // The check receives a document it is able to change, so the original is kept for comparison.
  Json copia = corte;
  auto r = h().bd.con([&](bd::Conexion& c) { return revisar_totales(c, "t1", copia); });
  if (GetParam().error.empty()) {
    EXPECT_TRUE(r.has_value()) << r.error().mensaje;
    EXPECT_EQ(copia, corte);  // nothing declared: the cut is not changed
  } else {
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().mensaje, GetParam().error);
  }
}

// The tolerance lies between the first two cases: 100.005 against 100 passes and 100.02 against
// 100 does not. An empty method is a real bucket, so 30 collected under it must be listed by the
// device, or the message names a blank method. A method whose collected total is zero may be left
// out of the list. With both methods wrong, Efectivo is told although Tarjeta was paid first.
INSTANTIATE_TEST_SUITE_P(
    Casos, Totales,
    ::testing::Values(
        CasoTotales{"medio_centavo_pasa", R"([{"metodo":"Efectivo","monto":100.005}])", 100,
                    R"([{"metodo":"Efectivo","monto":100}])", ""},
        CasoTotales{"dos_centavos_no", R"([{"metodo":"Efectivo","monto":100.02}])", 100,
                    R"([{"metodo":"Efectivo","monto":100.02}])",
                    "La caja tiene 1 cuenta(s) cobrada(s) por $100.02 y este aparato calculó 1 por $100.00: faltan "
                    "cobros por llegarle. Espera unos segundos y vuelve a cerrar."},
        CasoTotales{"metodo_no_texto_cuenta_como_vacio",
                    R"([{"metodo":7,"monto":30},{"metodo":"Efectivo","monto":20}])", 50,
                    R"([{"metodo":"Efectivo","monto":20},{"metodo":"","monto":30}])", ""},
        CasoTotales{"metodo_vacio_sin_listar", R"([{"metodo":null,"monto":30}])", 30, R"([])",
                    "El cobro en  no coincide con la caja: espera unos segundos y vuelve a cerrar."},
        CasoTotales{"monto_no_numero_cuenta_cero",
                    R"([{"metodo":"Efectivo","monto":"30"},{"metodo":"Vales","monto":5}])", 5,
                    R"([{"metodo":"Vales","monto":5}])", ""},
        // Methods are compared in byte order of their names; only the first mismatch is told.
        CasoTotales{"primer_metodo_en_orden", R"([{"metodo":"Tarjeta","monto":10},{"metodo":"Efectivo","monto":10}])",
                    20, R"([{"metodo":"Tarjeta","monto":0},{"metodo":"Efectivo","monto":0}])",
                    "El cobro en Efectivo no coincide con la caja: espera unos segundos y vuelve a cerrar."},
        CasoTotales{"solo_el_aparato_lista_otro", R"([{"metodo":"Efectivo","monto":10}])", 10,
                    R"([{"metodo":"Efectivo","monto":10},{"metodo":"Dólares","monto":99}])", ""},
        CasoTotales{"primer_elemento_del_metodo", R"([{"metodo":"Efectivo","monto":10}])", 10,
                    R"([5,{"metodo":"Efectivo","monto":10},{"metodo":"Efectivo","monto":3}])", ""}),
    [](const auto& i) { return std::string(i.param.nombre); });

struct CasoDiferencia {
  const char* nombre;
  // Its members replace those of corte_vacio with the same name and add the rest.
  const char* extra;     // members merged into the cut
  const char* esperado;  // the stored diferenciaEfectivo as canonical text
};

class Diferencia : public CierreTurno, public ::testing::WithParamInterface<CasoDiferencia> {};

// The difference is declared cash minus expected cash, in cents: 100.125 - 100 = 0.125 gives 0.13,
// and 99.875 - 100 = -0.125 gives -0.13. The value is read back from the store because the seal
// depends on its exact text.
TEST_P(Diferencia, SeRedondeaLejosDeCeroYQuedaComoDouble) {
  abrir_turno();
  Json corte = corte_vacio();
  corte.update(J(GetParam().extra));
  auto r = cerrar(corte);
  ASSERT_TRUE(r.has_value()) << r.error().mensaje;
  const Json guardado = *leer("cortes", "c1");
  // The marker keeps a missing member apart from one stored as null, which is the expected result
  // of one case.
  EXPECT_EQ(texto_canonico(guardado.value("diferenciaEfectivo", Json("<falta>"))), GetParam().esperado);
  // The returned operation must carry the stored document exactly, since a copy that differed
  // would no longer agree with its own hash.
  EXPECT_EQ(r->front().filas->front().datos, guardado);
}

// 250 - 200 is kept as 50.0, not 50, because the two give different canonical text and so a
// different hash. Without a declared amount, or with an expected amount that is text, nothing is
// computed and the device's own 7 or 1 stays. 1e308 minus -1e308 overflows to infinity, which JSON
// cannot hold, so null is stored.
INSTANTIATE_TEST_SUITE_P(
    Casos, Diferencia,
    ::testing::Values(
        CasoDiferencia{"sobra_medio_centavo", R"({"declarado":{"efectivoEnCaja":100.125},"efectivoEsperado":100})",
                       "0.13"},
        CasoDiferencia{"falta_medio_centavo", R"({"declarado":{"efectivoEnCaja":99.875},"efectivoEsperado":100})",
                       "-0.13"},
        CasoDiferencia{"entero_queda_double", R"({"declarado":{"efectivoEnCaja":250},"efectivoEsperado":200})", "50.0"},
        CasoDiferencia{"sin_declarado_queda_el_del_aparato", R"({"diferenciaEfectivo":7,"efectivoEsperado":200})", "7"},
        CasoDiferencia{"esperado_no_numero",
                       R"({"declarado":{"efectivoEnCaja":250},"efectivoEsperado":"200","diferenciaEfectivo":1})", "1"},
        CasoDiferencia{"no_finito_es_null", R"({"declarado":{"efectivoEnCaja":1e308},"efectivoEsperado":-1e308})",
                       "null"}),
    [](const auto& i) { return std::string(i.param.nombre); });

// ---- A whole close ----

TEST_F(CierreTurno, SellaArchivaVaciaYLiberaLasMesas) {
  // The store gets at least one row in each working table, plus rows that must outlive the shift,
  // so that one close shows what is archived, deleted, freed and left alone.
  abrir_turno();
  cuenta("p1", "t1", "pagada", J(R"([{"metodo":"Efectivo","monto":250}])"));
  cuenta("x1", "t0", "cancelada");  // another shift's row: archived and deleted too
  guardar("lineas", "l1", Json{{"cuentaId", "p1"}, {"precio", 250}});
  guardar("pedidos", "o1", Json{{"estado", "listo"}});
  guardar("eventos", "v1", Json{{"tipo", "x"}});
  guardar("checadas", "k1", Json{{"empleadoId", "e1"}});
  guardar("lineas", "roto", Json{});
  // guardar takes a Json value, so the row is stored first and then damaged through SQL. The close
  // must not fail on it: the row is left out of the archive and still deleted.
  h().bd.con([](bd::Conexion& c) { (void)c.ejecutar("update lineas set datos = 'no es json' where id = 'roto'"); });
  guardar("mesas", "m1", Json{{"guardada", false}, {"abiertaPor", "Ana"}});                 // removed though occupied
  guardar("mesas", "m2", Json{{"guardada", true}, {"abiertaPor", "Luis"}});                 // freed
  guardar("mesas", "m3", Json{{"abiertaPor", nullptr}});                                    // already free: untouched
  // There is no guardada member here: only an explicit false removes a table. abiertaPor may also
  // be an object, and the other members, such as nombre, must survive the freeing.
  guardar("mesas", "m4", Json{{"nombre", "Terraza"}, {"abiertaPor", Json{{"id", "e1"}}}});  // kept, freed
  guardar("gastos", "g1", Json{{"turnoId", "t1"}});  // not a working table of the shift

  // The device sends its own hash and hashAnterior to show that neither is kept. Declared 250
  // against expected 200 adds a diferenciaEfectivo of 50.0 before the seal is computed.
  const Json corte = J(R"({"id":"c1","turnoId":"t1","fecha":"2026-03-01T17:59:00.000Z","cuentasPagadas":1,
    "ventaTotal":250,"cobradoPorMetodo":[{"metodo":"Efectivo","monto":250}],
    "declarado":{"efectivoEnCaja":250,"nota":"Cajón ñ"},"efectivoEsperado":200,"cajero":"José Núñez",
    "hash":"puesto-por-el-aparato","hashAnterior":"tambien"})");
  auto r = cerrar(corte);
  ASSERT_TRUE(r.has_value()) << r.error().mensaje;

  // The seal, from the canonical text written out by hand: sorted members, 50.0 kept a double,
  // UTF-8 as is, and the empty previous hash before the bar.
  const std::string sellado =
      R"({"cajero":"José Núñez","cobradoPorMetodo":[{"metodo":"Efectivo","monto":250}],"cuentasPagadas":1,)"
      R"("declarado":{"efectivoEnCaja":250,"nota":"Cajón ñ"},"diferenciaEfectivo":50.0,"efectivoEsperado":200,)"
      R"("fecha":"2026-03-01T17:59:00.000Z","hashAnterior":"","id":"c1","turnoId":"t1","ventaTotal":250})";
  // The hash covers the previous hash, a bar and the canonical text, which includes hashAnterior
  // but not hash itself. For the first cut the previous hash is empty, so the input starts with
  // the bar.
  const std::string hash = sha256_hex("|" + sellado);
  const Json guardado = *leer("cortes", "c1");
  EXPECT_EQ(guardado["hash"], hash);
  EXPECT_EQ(guardado["hashAnterior"], "");
  // Taking out hash gives back the text that was sealed, which is how anyone can check a stored
  // cut later.
  Json sin_hash = guardado;
  sin_hash.erase("hash");
  EXPECT_EQ(texto_canonico(sin_hash), sellado);
  // The row's time comes from the clock passed to the close, not from the fecha the device wrote.
  EXPECT_EQ(entero("select actualizado from cortes where id = 'c1'"), AHORA_PRUEBA);

  // The result: the cut, then the freed tables, then the removed ones.
  ASSERT_EQ(r->size(), 3u);
  // m3 is missing because it was already free and nothing about it changed. The freed rows carry
  // their whole document, not just the changed member.
  EXPECT_EQ(texto_canonico(ops_a_json(*r)),
            R"([{"filas":[{"datos":)" + texto_canonico(guardado) +
                R"(,"id":"c1"}],"tabla":"cortes","tipo":"upsert"},)"
                R"({"filas":[{"datos":{"abiertaPor":null,"guardada":true},"id":"m2"},)"
                R"({"datos":{"abiertaPor":null,"nombre":"Terraza"},"id":"m4"}],"tabla":"mesas","tipo":"upsert"},)"
                R"({"ids":["m1"],"tabla":"mesas","tipo":"delete"}])");
  EXPECT_EQ(textos("select id from mesas order by id"), (std::vector<std::string>{"m2", "m3", "m4"}));
  EXPECT_EQ(*leer("mesas", "m3"), J(R"({"abiertaPor":null})"));

  // The archive holds every working row (unreadable ones left out) and the shift document.
  EXPECT_EQ(textos("select id from archivo_turnos"), std::vector<std::string>{"t1"});
  EXPECT_EQ(entero("select hora from archivo_turnos"), AHORA_PRUEBA);
  // The archive row keeps the shift as one JSON text, with the shift document under turno and one
  // array for each working table.
  const Json archivo = J(textos("select datos from archivo_turnos").at(0));
  EXPECT_EQ(archivo["turno"], J(R"({"id":"t1","horaApertura":"2026-03-01T08:00:00-06:00"})"));
  // Two accounts, p1 of t1 and x1 of t0: archiving takes the whole working table and does not
  // filter by shift.
  EXPECT_EQ(archivo["cuentas"].size(), 2u);
  // Only l1 appears, since the damaged row cannot be parsed.
  EXPECT_EQ(archivo["lineas"], J(R"([{"cuentaId":"p1","precio":250}])"));
  EXPECT_EQ(archivo["pedidos"].size(), 1u);
  EXPECT_EQ(archivo["eventos"].size(), 1u);
  EXPECT_EQ(archivo["checadas"].size(), 1u);
  // The count for lineas includes the damaged row, so deletion must not depend on a row being
  // readable.
  for (auto t : {"turnos", "pedidos", "lineas", "cuentas", "eventos", "checadas"})
    EXPECT_EQ(entero("select count(*) from " + std::string(t)), 0) << t;
  EXPECT_EQ(entero("select count(*) from gastos"), 1);
  EXPECT_EQ(entero("select count(*) from cola_nube"), 0);  // no cloud: nothing queued
}

TEST_F(CierreTurno, ConNubeEncolaElCierreYLasMesas) {
  abrir_turno();
  guardar("mesas", "m1", Json{{"guardada", false}});
  guardar("mesas", "m2", Json{{"abiertaPor", "Ana"}});
  auto r = cerrar(corte_vacio(), true);
  ASSERT_TRUE(r.has_value()) << r.error().mensaje;
  // Ordered by n, the order in which they were queued: the cut goes first, then the freed tables,
  // then the removed ones.
  const auto cola = textos("select op from cola_nube order by n");
  ASSERT_EQ(cola.size(), 3u);
  // The cut is queued as a call that closes the shift, not as a plain upsert like the one in the
  // returned operations. It carries the sealed document, hash included.
  EXPECT_EQ(cola[0],
            R"({"corte":)" + texto_canonico(*leer("cortes", "c1")) + R"(,"tabla":"__cerrar_turno","tipo":"rpc"})");
  // Compared as text, so the member order is part of the expectation; unlike the entry before it,
  // this one is not in sorted order.
  EXPECT_EQ(cola[1], R"({"tabla":"mesas","tipo":"upsert","filas":[{"id":"m2","datos":{"abiertaPor":null}}]})");
  EXPECT_EQ(cola[2], R"({"tabla":"mesas","tipo":"delete","ids":["m1"]})");
  EXPECT_EQ(entero("select count(*) from cola_nube where hora = " + std::to_string(AHORA_PRUEBA)), 3);
}

// The first close empties turnos, so t2 can be opened as the only shift and closed over the seal
// that t1 left behind.
TEST_F(CierreTurno, ElSegundoCorteSeEncadenaAlPrimero) {
  abrir_turno("t1");
  ASSERT_TRUE(cerrar(corte_vacio("c1")).has_value());
  const std::string primero = leer("cortes", "c1")->at("hash");
  abrir_turno("t2");
  Json segundo = corte_vacio("c2");
  segundo["turnoId"] = "t2";
  // Must not be earlier than the first cut's 17:59:00, or the date check would refuse it before
  // any chaining.
  segundo["fecha"] = "2026-03-01T17:59:30.000Z";
  auto r = cerrar(segundo);
  ASSERT_TRUE(r.has_value()) << r.error().mensaje;
  const Json guardado = *leer("cortes", "c2");
  EXPECT_EQ(guardado["hashAnterior"], primero);
  Json sin_hash = guardado;
  sin_hash.erase("hash");
  // The previous hash counts twice, before the bar and as hashAnterior inside the text, so a
  // change in the first cut's hash would show in the second.
  EXPECT_EQ(guardado["hash"], sha256_hex(primero + "|" + texto_canonico(sin_hash)));
  // The outer result tells whether the query worked; the inner optional would be empty if no cut
  // were sealed.
  auto ultimo = h().bd.con([](bd::Conexion& c) { return ultimo_sello(c); });
  ASSERT_TRUE(ultimo.has_value());
  EXPECT_EQ(*ultimo, std::optional<std::string>(guardado["hash"].get<std::string>()));
}

TEST_F(CierreTurno, UnTurnoYaArchivadoNoSeCierraDosVeces) {
  abrir_turno("t1");
  ASSERT_TRUE(cerrar(corte_vacio("c1")).has_value());
  abrir_turno("t1");  // the same shift id, back in turnos
  // c2 is a new id, so the repeated-cut check does not apply. The refusal comes from the store,
  // whose archive already holds t1, and the counts below show that the cut and the emptying were
  // undone together.
  auto r = cerrar(corte_vacio("c2"));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().clase, ClaseError::almacen);
  EXPECT_EQ(entero("select count(*) from cortes"), 1);
  EXPECT_EQ(entero("select count(*) from turnos"), 1);
}

TEST_F(CierreTurno, UnCorteConIdVacioSeAcepta) {
  abrir_turno();
  // The id has to be a text, and an empty one is a text; the refused cases are a number, a missing
  // member and a cut that is not an object.
  auto r = cerrar(corte_vacio(""));
  ASSERT_TRUE(r.has_value()) << r.error().mensaje;
  EXPECT_TRUE(leer("cortes", "").has_value());
}

// ---- The chain check ----

// A sealed cut as the close leaves it, chained to `anterior`.
Json sellado(const std::string& fecha, const std::string& anterior, double venta = 10) {
  Json c{{"id", "c-" + fecha}, {"fecha", fecha}, {"ventaTotal", venta}};
  // Must come last: it adds hash and hashAnterior from the members present at that moment, so a
  // later change to the cut breaks its seal.
  sellar_corte(c, anterior);
  return c;
}

struct CasoSellos {
  const char* nombre;
  // A function, so that each case can seal, link and then alter its cuts step by step. The lists
  // are given in date order.
  std::function<std::vector<Json>()> cortes;
  // The fecha of each broken cut, in list order.
  std::vector<std::string> rotos;
  // Counts the sealed cuts that hold, without the broken ones.
  std::int64_t sellados;
};

// Needs no store: verificar_sellos works on the documents alone.
class Sellos : public ::testing::TestWithParam<CasoSellos> {};

TEST_P(Sellos, CuentaLosQueSostienenYNombraLosRotos) {
  const auto v = verificar_sellos(GetParam().cortes());
  EXPECT_EQ(v.rotos, GetParam().rotos);
  EXPECT_EQ(v.sellados, GetParam().sellados);
}

// A cut holds when its own hash can be recomputed and its hashAnterior is the hash of the sealed
// cut before it. The first sealed cut has nothing before it, so "xyz" is accepted there and the
// list may start in the middle of a chain.
INSTANTIATE_TEST_SUITE_P(
    Casos, Sellos,
    ::testing::Values(CasoSellos{"ninguno", [] { return std::vector<Json>{}; }, {}, 0},
                      CasoSellos{"solo_sin_sellar",
                                 [] {
                                   // No hash, or a hash that is not text, means unsealed: such
                                   // cuts count neither as holding nor as broken.
                                   return std::vector<Json>{J(R"({"fecha":"a"})"), J(R"({"fecha":"b","hash":5})")};
                                 },
                                 {},
                                 0},
                      CasoSellos{"cadena_intacta",
                                 [] {
                                   Json a = sellado("2026-01-01", "");
                                   Json b = sellado("2026-01-02", a["hash"].get<std::string>());
                                   Json c = sellado("2026-01-03", b["hash"].get<std::string>());
                                   // The unsealed cut between a and b is skipped, so b is still
                                   // compared with a and all three seals hold.
                                   return std::vector<Json>{a, J(R"({"fecha":"2026-01-02T12"})"), b, c};
                                 },
                                 {},
                                 3},
                      CasoSellos{"el_primero_vale_con_cualquier_anterior",
                                 [] { return std::vector<Json>{sellado("2026-01-01", "xyz")}; },
                                 {},
                                 1},
                      CasoSellos{"venta_editada_despues",
                                 [] {
                                   Json a = sellado("2026-01-01", "");
                                   Json b = sellado("2026-01-02", a["hash"].get<std::string>());
                                   Json c = sellado("2026-01-03", b["hash"].get<std::string>());
                                   // Only b is named. Its content no longer gives its hash, but
                                   // the stored hash is unchanged, so c still links to it and two
                                   // seals hold.
                                   b["ventaTotal"] = 1;
                                   return std::vector<Json>{a, b, c};
                                 },
                                 {"2026-01-02"},
                                 2},
                      CasoSellos{"editado_y_resellado_rompe_el_siguiente",
                                 [] {
                                   Json a = sellado("2026-01-01", "");
                                   Json b = sellado("2026-01-02", a["hash"].get<std::string>());
                                   Json c = sellado("2026-01-03", b["hash"].get<std::string>());
                                   b["ventaTotal"] = 1;
                                   // Sealing again makes b valid by itself but gives it a new
                                   // hash. c still names the old one, so the break shows one cut
                                   // later than the edit.
                                   sellar_corte(b, a["hash"].get<std::string>());
                                   return std::vector<Json>{a, b, c};
                                 },
                                 {"2026-01-03"},
                                 2},
                      CasoSellos{"anterior_que_no_es_texto",
                                 [] {
                                   Json a = sellado("2026-01-01", "");
                                   Json b = sellado("2026-01-02", a["hash"].get<std::string>());
                                   // A number cannot match the hash of a, and the change also
                                   // alters the text that b was sealed with.
                                   b["hashAnterior"] = 1;
                                   return std::vector<Json>{a, b};
                                 },
                                 {"2026-01-02"},
                                 1},
                      // Closed with a date before the newest sealed cut: it chained to that one, so in date
                      // order both it and the cut after it break.
                      CasoSellos{"fecha_fuera_de_orden",
                                 [] {
                                   Json a = sellado("2026-01-01", "");
                                   Json c = sellado("2026-01-03", a["hash"].get<std::string>());
                                   // In date order b follows a but names the hash of c, and c
                                   // follows b but names the hash of a, so only a holds.
                                   Json b = sellado("2026-01-02", c["hash"].get<std::string>());
                                   return std::vector<Json>{a, b, c};
                                 },
                                 {"2026-01-02", "2026-01-03"},
                                 1},
                      CasoSellos{"sin_fecha_se_nombra_vacio",
                                 [] {
                                   Json a = sellado("2026-01-01", "");
                                   Json b = sellado("x", "otro");
                                   // Without a date the broken cut is reported as an empty text,
                                   // so it still appears in the list and is not silently passed
                                   // over.
                                   b.erase("fecha");
                                   return std::vector<Json>{a, b};
                                 },
                                 {""},
                                 1}),
    [](const auto& i) { return std::string(i.param.nombre); });

}  // namespace
}  // namespace velantro
