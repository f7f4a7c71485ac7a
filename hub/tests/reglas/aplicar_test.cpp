// Batches against a real store: what is written, reported, queued and rolled back.
#include "reglas/aplicar.hpp"

#include <gtest/gtest.h>

#include <string>

#include "soporte/registro_prueba.hpp"

namespace velantro {
namespace {

using namespace pruebas;

// Groups the tests that need no table of cases. The fixture gives each of them the store, the
// helpers that read and write rows directly, and `aplicar`, whose third argument asks for the
// applied operations to be queued as well.
class Aplicar : public RegistroPrueba {};

// An empty batch is a success, not an error, so a caller need not filter it out beforehand.
// Queueing is asked for here to show that even then no empty entry is left behind.
TEST_F(Aplicar, LoteVacioConfirmaSinNadaQueReportarNiEncolar) {
  auto r = aplicar({}, administrador(), true);
  ASSERT_TRUE(r.has_value()) << r.error().mensaje;
  EXPECT_TRUE(r->aplicadas.empty());
  EXPECT_TRUE(r->corregidas.empty());
  EXPECT_TRUE(cola().empty());
  // SQLite is in autocommit only while no transaction is open. A transaction left open here would
  // swallow the writes that follow on this connection.
  EXPECT_TRUE(c.en_autocommit());
}

// A row counts as corrected only when what ends up stored differs from what was sent. Here the
// document already carries its own id and no rule alters it, so the sender has nothing to learn
// back.
TEST_F(Aplicar, FilaAceptadaTalCualSeEscribeDeNuevoYNoSeCorrige) {
  guardar("mesas", "m1", R"({"id":"m1","n":1})", 5);
  auto r = aplicar({upsert("mesas", {fila("m1", R"({"id":"m1","n":2})")})}, comedor());
  ASSERT_TRUE(r.has_value()) << r.error().mensaje;
  // The canonical text puts the members in alphabetical order, so `filas` comes before `tabla`
  // here, while the queue texts checked further down keep the order in which they are written.
  EXPECT_EQ(texto_ops(r->aplicadas),
            R"([{"filas":[{"datos":{"id":"m1","n":2},"id":"m1"}],"tabla":"mesas","tipo":"upsert"}])");
  EXPECT_TRUE(r->corregidas.empty());
  // The row was stored with time 5; finding the batch's time proves that it was rewritten and not
  // just reported.
  EXPECT_EQ(entero("select actualizado from mesas where id = 'm1'"), HORA_LOTE);
}

// The members arrive in another order than the stored ones, so equality has to be judged on the
// values and not on the text. Otherwise each resend of an unchanged row would be written and
// queued again.
TEST_F(Aplicar, FilaIgualALaGuardadaNoSeEscribe) {
  guardar("mesas", "m1", R"({"id":"m1","n":1})", 5);
  auto r = aplicar({upsert("mesas", {fila("m1", R"({"n":1,"id":"m1"})")})}, comedor(), true);
  ASSERT_TRUE(r.has_value()) << r.error().mensaje;
  EXPECT_TRUE(r->aplicadas.empty());
  EXPECT_TRUE(r->corregidas.empty());
  // The time is still the 5 given by `guardar`, which shows that no write took place, not merely
  // that none was reported.
  EXPECT_EQ(entero("select actualizado from mesas where id = 'm1'"), 5);
  EXPECT_TRUE(cola().empty());
}

// The sender's own `id` member never survives: the row id is what the rules follow.
TEST_F(Aplicar, ElIdDelDocumentoEsSiempreElDeLaFila) {
  // Three situations in one batch: m1 arrives with a foreign id, m2 with none, and the settings
  // row with an `id` member of its own. The first two get the row id written into the document;
  // the settings document is treated apart and keeps the `x` it came with.
  auto r = aplicar({upsert("mesas", {fila("m1", R"({"id":"otra","n":1})"), fila("m2", R"({"n":2})")}),
                    upsert("ajustes", {fila("unico", R"({"id":"x"})")})},
                   administrador());
  ASSERT_TRUE(r.has_value()) << r.error().mensaje;
  EXPECT_EQ(texto_canonico(*leer("mesas", "m1")), R"({"id":"m1","n":1})");
  EXPECT_EQ(texto_canonico(*leer("mesas", "m2")), R"({"id":"m2","n":2})");
  // The rules add `claveSuperAdmin` as null to the settings. The stored document therefore differs
  // from the one sent, which is enough to put the row among the corrected ones below.
  EXPECT_EQ(texto_canonico(*leer("ajustes", "unico")), R"({"claveSuperAdmin":null,"id":"x"})");
  // All three rows come back, grouped by operation and in the order of the batch. m2 is included
  // although its id was only missing, not wrong: the stored document has a member that the sender
  // does not have yet.
  EXPECT_EQ(
      texto_ops(r->corregidas),
      R"([{"filas":[{"datos":{"id":"m1","n":1},"id":"m1"},{"datos":{"id":"m2","n":2},"id":"m2"}],"tabla":"mesas","tipo":"upsert"},)"
      R"({"filas":[{"datos":{"claveSuperAdmin":null,"id":"x"},"id":"unico"}],"tabla":"ajustes","tipo":"upsert"}])");
}

// `antes` is the copy on which the sender based its edit, so numbers such as stock are merged as a
// difference. For i1 that is 5 - 8 = -3, applied to the stored 10. Row i2 has an `antes` but
// nothing stored to merge with, so its 3 is kept instead of the difference of 2.
TEST_F(Aplicar, ConAntesSeFusionaYSinGuardadoSeTomaComoViene) {
  guardar("insumos", "i1", R"({"id":"i1","existencia":10,"nombre":"Limón"})");
  auto r = aplicar({upsert("insumos", {fila("i1", R"({"id":"i1","existencia":5,"nombre":"Limón"})",
                                            R"({"id":"i1","existencia":8,"nombre":"Limón"})"),
                                       fila("i2", R"({"id":"i2","existencia":3})", R"({"id":"i2","existencia":1})")})},
                   administrador());
  ASSERT_TRUE(r.has_value()) << r.error().mensaje;
  // 10 - 3 gives 7, written as 7.0 because the merge yields a floating number. The i2 row skipped
  // the merge and keeps its plain 3.
  EXPECT_EQ(texto_canonico(*leer("insumos", "i1")), R"({"existencia":7.0,"id":"i1","nombre":"Limón"})");
  EXPECT_EQ(texto_canonico(*leer("insumos", "i2")), R"({"existencia":3,"id":"i2"})");
  // The applied rows never carry `antes`.
  EXPECT_EQ(texto_ops(r->aplicadas).find("antes"), std::string::npos);
}

// The row id is built from `largo` alone; `nombre` serves only to label the test.
struct CasoId {
  const char* nombre;
  std::size_t largo;
  bool aceptado;
};

// TEST_P needs a fixture that also offers the parameter, and RegistroPrueba does not have one.
// Each parameterized suite below joins the two bases in this way.
class IdDeFila : public RegistroPrueba, public ::testing::WithParamInterface<CasoId> {};

TEST_P(IdDeFila, DeUnoADoscientosBytes) {
  // The parentheses matter: they ask for `largo` copies of the letter. With braces the compiler
  // would prefer the constructor that takes a list of characters.
  const std::string id(GetParam().largo, 'x');
  auto r = aplicar({upsert("mesas", {fila(id, "{}")})}, comedor());
  if (GetParam().aceptado) {
    ASSERT_TRUE(r.has_value()) << r.error().mensaje;
    EXPECT_TRUE(leer("mesas", id).has_value());
  } else {
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().mensaje, "fila sin id");
    // A malformed id is a plain error and not a refusal by the rules. The two kinds are told apart
    // by `es_rechazo`, so the text alone is not enough.
    EXPECT_FALSE(r.error().es_rechazo());
  }
}

// The values sit on both sides of each limit: 0 fails and 1 passes, 200 passes and 201 fails.
// GoogleTest accepts only letters, digits and underscores in the generated names, and they must
// not repeat within the suite.
INSTANTIATE_TEST_SUITE_P(Largos, IdDeFila,
                         ::testing::Values(CasoId{"vacio", 0, false}, CasoId{"uno", 1, true},
                                           CasoId{"doscientos", 200, true}, CasoId{"doscientos_uno", 201, false}),
                         [](const auto& info) { return std::string(info.param.nombre); });

// With system credentials a forbidden row is skipped and the batch goes on, so success does not
// mean that all was written. The cut comes back with its stored total of 100 in place of the 1
// that was sent. The line names an account that does not exist and has no stored row either, so
// there is nothing to return for it.
TEST_F(Aplicar, FilaSaltadaDevuelveLoGuardadoSoloSiDifiere) {
  guardar("cortes", "c1", R"({"id":"c1","total":100})");
  auto r = aplicar({upsert("cortes", {fila("c1", R"({"id":"c1","total":1})")}),
                    upsert("lineas", {fila("l1", R"({"id":"l1","cuentaId":"no-existe"})")})},
                   credenciales_sistema());
  ASSERT_TRUE(r.has_value()) << r.error().mensaje;
  EXPECT_TRUE(r->aplicadas.empty());
  EXPECT_EQ(texto_ops(r->corregidas),
            R"([{"filas":[{"datos":{"id":"c1","total":100},"id":"c1"}],"tabla":"cortes","tipo":"upsert"}])");
  EXPECT_FALSE(leer("lineas", "l1").has_value());
}

// `escrito` false means that the row is skipped while the batch still succeeds. No case of this
// table expects an error.
struct CasoSistema {
  const char* nombre;
  const char* tabla;
  const char* id;
  const char* datos;
  bool escrito;
};

// The hub's own writes pass only the guards that keep closed shifts and cuts as they are.
class GuardasDeSistema : public RegistroPrueba, public ::testing::WithParamInterface<CasoSistema> {
 protected:
  // The base must run first, because the rows below need its store. Shift t-abierto is named by
  // account cu1 but is deliberately not stored: one case creates it and another needs that no
  // shift be open. The closed shift goes in through plain SQL because the archive table has its
  // own `hora` column.
  void SetUp() override {
    RegistroPrueba::SetUp();
    guardar("cortes", "c-viejo", R"({"id":"c-viejo"})");
    guardar("cuentas", "cu1", R"({"id":"cu1","turnoId":"t-abierto"})");
    ejecutar("insert into archivo_turnos (id, hora, datos) values ('t-cerrado', 1, '{}')");
  }
};

TEST_P(GuardasDeSistema, EscribeOSalta) {
  const auto& caso = GetParam();
  // Two cases send the same ch1 row and differ only in whether a shift is open, so the shift is
  // added just for the one that must be written. Storing it in SetUp would spoil
  // `checada_sin_turno`, and `turno_nuevo` too, since it would then send a row equal to the stored
  // one and nothing would be applied.
  if (std::string(caso.tabla) == "checadas" && caso.escrito) guardar("turnos", "t-abierto", R"({"id":"t-abierto"})");
  auto r = aplicar({upsert(caso.tabla, {fila(caso.id, caso.datos)})}, credenciales_sistema());
  ASSERT_TRUE(r.has_value()) << r.error().mensaje;
  EXPECT_EQ(r->aplicadas.size(), caso.escrito ? 1u : 0u);
  auto d = leer(caso.tabla, caso.id);
  if (caso.escrito) {
    ASSERT_TRUE(d.has_value());
    EXPECT_TRUE(json_iguales(*d, J(caso.datos)));
  } else {
    // Skipped covers two outcomes: the row does not exist, or an older document is still there.
    // For c-viejo the second holds, as the stored cut lacks the `x` that was sent.
    EXPECT_TRUE(!d || !json_iguales(*d, J(caso.datos)));
  }
}

// The documents include their own id, equal to the row id, because the test compares the stored
// document with the one sent and a missing id would be filled in. Most of the tables come in pairs
// that change one fact, such as an account on t-cerrado against one on t-abierto.
INSTANTIATE_TEST_SUITE_P(
    Tablas, GuardasDeSistema,
    ::testing::Values(
        CasoSistema{"corte_existente", "cortes", "c-viejo", R"({"id":"c-viejo","x":1})", false},
        CasoSistema{"corte_nuevo", "cortes", "c-nuevo", R"({"id":"c-nuevo"})", true},
        CasoSistema{"turno_archivado", "turnos", "t-cerrado", R"({"id":"t-cerrado"})", false},
        CasoSistema{"turno_nuevo", "turnos", "t-abierto", R"({"id":"t-abierto"})", true},
        CasoSistema{"cuenta_de_turno_archivado", "cuentas", "cu2", R"({"id":"cu2","turnoId":"t-cerrado"})", false},
        CasoSistema{"cuenta_de_otro_turno", "cuentas", "cu2", R"({"id":"cu2","turnoId":"t-abierto"})", true},
        CasoSistema{"linea_sin_cuenta", "lineas", "l1", R"({"cuentaId":"nada","id":"l1"})", false},
        CasoSistema{"linea_con_cuenta", "lineas", "l1", R"({"cuentaId":"cu1","id":"l1"})", true},
        CasoSistema{"pedido_sin_cuenta", "pedidos", "p1", R"({"cuentaId":"nada","id":"p1"})", false},
        CasoSistema{"evento_sin_cuenta", "eventos", "e1", R"({"id":"e1"})", false},
        CasoSistema{"checada_sin_turno", "checadas", "ch1", R"({"id":"ch1"})", false},
        CasoSistema{"checada_con_turno", "checadas", "ch1", R"({"id":"ch1"})", true}),
    [](const auto& info) { return std::string(info.param.nombre); });

struct CasoSesion {
  const char* nombre;
  Credenciales cred;
  const char* tabla;
  bool pasa;
};

class Sesion : public RegistroPrueba, public ::testing::WithParamInterface<CasoSesion> {};

// The same row goes to each table, so a different result can come only from the credentials and
// the table. Its `estacionId` is the zone given to the station case, which lets that order
// through.
TEST_P(Sesion, SinSesionSoloLaCajaYSoloEnSusTablas) {
  const auto& caso = GetParam();
  // A document every table's own rules accept from these callers: only the session is at stake.
  auto r =
      aplicar({upsert(caso.tabla,
                      {fila("r1", R"({"tipo":"nota","hora":"2025-01-01T00:00:00.000Z","estacionId":"est-cocina"})")})},
              caso.cred);
  if (caso.pasa) {
    ASSERT_TRUE(r.has_value()) << r.error().mensaje;
    EXPECT_TRUE(leer(caso.tabla, "r1").has_value());
  } else {
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().es_rechazo());
    EXPECT_EQ(r.error().mensaje, "Tu sesión terminó: vuelve a entrar con tu código");
  }
}

// Without a session the till may still write to `bitacora` but not to `mesas`, and a tablet may
// write to neither. An employee with no zones gets the same message as someone with no session,
// while administrator rights make up for the lack of zones.
INSTANTIATE_TEST_SUITE_P(Casos, Sesion,
                         ::testing::Values(CasoSesion{"tableta_sin_sesion_productos", sin_sesion(), "productos", false},
                                           CasoSesion{"tableta_sin_sesion_bitacora", sin_sesion(), "bitacora", false},
                                           CasoSesion{"caja_sin_sesion_bitacora", sin_sesion(true), "bitacora", true},
                                           CasoSesion{"caja_sin_sesion_mesas", sin_sesion(true), "mesas", false},
                                           CasoSesion{"empleado_sin_zonas_ni_admin", con_zonas({}), "mesas", false},
                                           CasoSesion{"zona_de_estacion", con_zonas({"est-cocina"}), "pedidos", true},
                                           CasoSesion{"admin_sin_zonas", con_zonas({}, true), "mesas", true}),
                         [](const auto& info) { return std::string(info.param.nombre); });

// `rechazo` and `borrado` together give three outcomes: refused with a text, deleted, or, with a
// null `rechazo` and `borrado` false, passed over in silence while the batch succeeds.
struct CasoBorrado {
  const char* nombre;
  Credenciales cred;
  const char* tabla;
  const char* datos;       // the stored row "x1"
  bool con_turno_abierto;  // shift "t1" open
  const char* rechazo;     // nullptr: no refusal
  bool borrado;
};

class Borrado : public RegistroPrueba, public ::testing::WithParamInterface<CasoBorrado> {};

TEST_P(Borrado, SegunLaClaseDeTablaYLosDerechos) {
  const auto& caso = GetParam();
  guardar(caso.tabla, "x1", caso.datos);
  if (caso.con_turno_abierto) guardar("turnos", "t1", R"({"id":"t1"})");
  // A second id that is not stored goes along each time. It must neither cause an error nor appear
  // among the reported ids.
  auto r = aplicar({borrar(caso.tabla, {"x1", "no-existe"})}, caso.cred, true);
  if (caso.rechazo) {
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().es_rechazo());
    EXPECT_EQ(r.error().mensaje, caso.rechazo);
    EXPECT_TRUE(leer(caso.tabla, "x1").has_value());
    // A refused batch has no value, so the checks below, which read from `r`, must not be reached.
    return;
  }
  ASSERT_TRUE(r.has_value()) << r.error().mensaje;
  EXPECT_EQ(leer(caso.tabla, "x1").has_value(), !caso.borrado);
  // A delete that was passed over is not reported as a correction, unlike a skipped upsert whose
  // stored row differs.
  EXPECT_TRUE(r->corregidas.empty());
  if (caso.borrado) {
    // Only the id actually removed is reported and queued.
    const std::string op = std::string(R"({"tabla":")") + caso.tabla + R"(","tipo":"delete","ids":["x1"]})";
    EXPECT_EQ(texto_ops(r->aplicadas), texto_canonico(ops_a_json({borrar(caso.tabla, {"x1"})})));
    // The queue is compared as exact text, so the member order `tabla`, `tipo`, `ids` counts here,
    // while the line above compares canonical forms.
    EXPECT_EQ(cola(), std::vector<std::string>{op});
  } else {
    EXPECT_TRUE(r->aplicadas.empty());
    EXPECT_TRUE(cola().empty());
  }
}

// An expense may be deleted by the administrator when its `turnoId` is that of the open shift, or
// when it has none. With t1 open, an expense of t1 goes and one of t0 is refused; with no shift
// open, even t1 counts as closed. The system is not held to this and deletes the t0 expense.
// Accounts and the `bitacora` rows are passed over even for the system, so they get no refusal
// text.
INSTANTIATE_TEST_SUITE_P(
    Clases, Borrado,
    ::testing::Values(
        CasoBorrado{"admin_productos", administrador(), "productos", "{}", false, nullptr, true},
        CasoBorrado{"comedor_productos", comedor(), "productos", "{}", false, "Solo Administración puede borrar eso",
                    false},
        CasoBorrado{"sistema_productos", credenciales_sistema(), "productos", "{}", false, nullptr, true},
        CasoBorrado{"comedor_mesas", comedor(), "mesas", "{}", false, "Solo Administración puede borrar eso", false},
        CasoBorrado{"admin_cuentas_se_pasa", administrador(), "cuentas", "{}", false, nullptr, false},
        CasoBorrado{"sistema_cuentas_se_pasa", credenciales_sistema(), "cuentas", "{}", false, nullptr, false},
        CasoBorrado{"sistema_bitacora_se_pasa", credenciales_sistema(), "bitacora", "{}", false, nullptr, false},
        CasoBorrado{"comedor_empleados_se_pasa", comedor(), "empleados", "{}", false, nullptr, false},
        CasoBorrado{"comedor_gastos", comedor(), "gastos", R"({"turnoId":"t1"})", true,
                    "Los gastos se manejan en Administración", false},
        CasoBorrado{"admin_gasto_del_turno_abierto", administrador(), "gastos", R"({"turnoId":"t1"})", true, nullptr,
                    true},
        CasoBorrado{"admin_gasto_de_otro_turno", administrador(), "gastos", R"({"turnoId":"t0"})", true,
                    "Ese gasto es de un turno cerrado: ya no se borra", false},
        CasoBorrado{"admin_gasto_sin_turno_abierto", administrador(), "gastos", R"({"turnoId":"t1"})", false,
                    "Ese gasto es de un turno cerrado: ya no se borra", false},
        CasoBorrado{"admin_gasto_sin_turno", administrador(), "gastos", R"({"monto":5})", false, nullptr, true},
        CasoBorrado{"sistema_gasto_de_otro_turno", credenciales_sistema(), "gastos", R"({"turnoId":"t0"})", true,
                    nullptr, true}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST_F(Aplicar, BorradoSinNingunaFilaNoReportaNiEncola) {
  auto r = aplicar({borrar("productos", {"a", "b"})}, administrador(), true);
  ASSERT_TRUE(r.has_value()) << r.error().mensaje;
  EXPECT_TRUE(r->aplicadas.empty());
  EXPECT_TRUE(cola().empty());
}

// The queue follows what was applied, not what was sent. Four operations go in and three come out:
// the third only repeats a stored row and vanishes whole. The unchanged row inside the first
// operation is dropped too, and so is p2, which was never stored.
TEST_F(Aplicar, UnaFilaDeColaPorOperacionAplicadaEnSuOrden) {
  guardar("productos", "p1", R"({"id":"p1"})");
  guardar("mesas", "igual", R"({"id":"igual"})");
  const std::vector<Operacion> ops{
      upsert("mesas", {fila("m1", R"({"n":1})"), fila("igual", R"({"id":"igual"})")}),
      borrar("productos", {"p1", "p2"}),
      upsert("mesas", {fila("igual", R"({"id":"igual"})")}),  // nothing written: not applied
      upsert("clientes", {fila("k1", R"({"nombre":"Ana"})")}),
  };
  auto r = aplicar(ops, administrador(), true);
  ASSERT_TRUE(r.has_value()) << r.error().mensaje;
  ASSERT_EQ(r->aplicadas.size(), 3u);
  std::vector<std::string> esperada;
  for (const auto& op : r->aplicadas) esperada.push_back(op_nube_a_json(op));
  // This compares the queue with the result of the same call, so an error common to both would
  // pass. The two literal texts below fix the actual content.
  EXPECT_EQ(cola(), esperada);
  EXPECT_EQ(esperada[0], R"({"tabla":"mesas","tipo":"upsert","filas":[{"id":"m1","datos":{"id":"m1","n":1}}]})");
  EXPECT_EQ(esperada[1], R"({"tabla":"productos","tipo":"delete","ids":["p1"]})");
}

// Leaving the queue alone must not change the rest: both operations are still applied and
// reported.
TEST_F(Aplicar, SinEncolarNoEscribeEnLaCola) {
  guardar("productos", "p1", R"({"id":"p1"})");
  auto r = aplicar({upsert("mesas", {fila("m1", R"({"n":1})")}), borrar("productos", {"p1"})}, administrador(), false);
  ASSERT_TRUE(r.has_value()) << r.error().mensaje;
  EXPECT_EQ(r->aplicadas.size(), 2u);
  EXPECT_TRUE(cola().empty());
}

// Here `rechazo` is a flag for the kind of error, not its text as in CasoBorrado; the text is in
// `mensaje`.
struct CasoFallido {
  const char* nombre;
  std::vector<Operacion> ops;
  Credenciales cred;
  const char* mensaje;
  bool rechazo;
};

// Whatever fails, nothing of the batch remains: not the earlier operations, not the queue.
class LoteFallido : public RegistroPrueba, public ::testing::WithParamInterface<CasoFallido> {};

TEST_P(LoteFallido, NoDejaRastro) {
  const auto& caso = GetParam();
  guardar("productos", "p1", R"({"id":"p1"})");
  guardar("mesas", "m0", R"({"id":"m0","n":0})");
  // The snapshot has to be taken after the two rows are stored and before the batch runs, or it
  // would not describe the state to return to. The checks on p1 and m0 further down look at those
  // documents directly.
  const auto antes = filas_de_todo();
  auto r = aplicar(caso.ops, caso.cred, true);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().mensaje, caso.mensaje);
  EXPECT_EQ(r.error().es_rechazo(), caso.rechazo);
  EXPECT_EQ(filas_de_todo(), antes);
  EXPECT_TRUE(leer("productos", "p1").has_value());
  EXPECT_EQ(texto_canonico(*leer("mesas", "m0")), R"({"id":"m0","n":0})");
  EXPECT_TRUE(cola().empty());
  // After the failure no transaction may remain open, or the next batch on this connection could
  // not begin its own.
  EXPECT_TRUE(c.en_autocommit());
}

// These operations give the rollback one of each kind to undo: m0 changes from 0 to 5, m1 is new
// and p1 is deleted. They need administrator credentials, since the dining room may not delete
// products and would fail before the last operation is reached.
const std::vector<Operacion> PRIMERAS{upsert("mesas", {fila("m0", R"({"n":5})"), fila("m1", R"({"n":1})")}),
                                      borrar("productos", {"p1"})};

// The list is taken by value, so the shared PRIMERAS is copied and stays the same for each case
// that extends it.
std::vector<Operacion> con(std::vector<Operacion> ops, Operacion ultima) {
  ops.push_back(std::move(ultima));
  return ops;
}

// Malformed input gives a plain error and a broken rule gives a refusal. Table names are case
// sensitive, so `Mesas` is unknown, and `borrar` is not an operation although the helper has that
// name; the type it produces is `delete`. The refusals run as the dining room and start with a
// write to `mesas` that it is allowed to make, so there is something to undo.
INSTANTIATE_TEST_SUITE_P(
    Causas, LoteFallido,
    ::testing::Values(
        CasoFallido{"tabla_desconocida", con(PRIMERAS, upsert("Mesas", {fila("m2", "{}")})), administrador(),
                    "tabla desconocida: Mesas", false},
        CasoFallido{"operacion_desconocida", con(PRIMERAS, Operacion{"mesas", "borrar", std::nullopt, std::nullopt}),
                    administrador(), "operación desconocida", false},
        CasoFallido{"fila_sin_id", con(PRIMERAS, upsert("mesas", {fila("", "{}")})), administrador(), "fila sin id",
                    false},
        CasoFallido{"rechazo_de_borrado",
                    {upsert("mesas", {fila("m1", "{}")}), borrar("productos", {"p1"})},
                    comedor(),
                    "Solo Administración puede borrar eso",
                    true},
        CasoFallido{"rechazo_de_regla",
                    {upsert("mesas", {fila("m1", "{}")}), upsert("empleados", {fila("e1", R"({"codigo":""})")})},
                    comedor(),
                    "Solo Administración puede cambiar eso",
                    true}),
    [](const auto& info) { return std::string(info.param.nombre); });

// A store failure mid-batch (here a write the schema refuses) is a plain error with SQLite's
// message, and it too takes the queue rows and the earlier writes with it.
TEST_F(Aplicar, ErrorDelAlmacenDeshaceTodo) {
  // In SQLite, raise(abort) undoes only the failing statement and leaves the transaction open, so
  // the earlier write to `mesas` disappears only if the batch itself rolls back. A temporary
  // trigger belongs to one connection and leaves the stored schema as it is.
  ejecutar(
      "create temp trigger sin_clientes before insert on clientes begin select raise(abort, 'falla simulada'); end");
  auto r =
      aplicar({upsert("mesas", {fila("m1", "{}")}), upsert("clientes", {fila("k1", "{}")})}, administrador(), true);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().mensaje, "falla simulada");
  EXPECT_FALSE(r.error().es_rechazo());
  EXPECT_FALSE(leer("mesas", "m1").has_value());
  EXPECT_TRUE(cola().empty());
}

// A dropped statement after which SQLite has left the transaction: the batch fails whole
// instead of committing what comes after it one statement at a time.
TEST_F(Aplicar, TransaccionTerminadaAntesDeUnaSentenciaDescartableFallaElLote) {
  guardar("productos", "p1", R"({"id":"p1"})");
  // An edit of a stored line makes the batch read the account statuses first, a dropped statement.
  guardar("lineas", "l1", R"({"id":"l1","cuentaId":"c1","precio":25})");
  // After this ROLLBACK the connection is back in autocommit, so any later write would be
  // committed on its own, outside the batch.
  antes_de_descartable = [](bd::Conexion& con) { ASSERT_TRUE(con.ejecutar("ROLLBACK").has_value()); };
  auto r = aplicar({upsert("mesas", {fila("m1", "{}")}), borrar("productos", {"p1"}),
                    upsert("lineas", {fila("l1", R"({"id":"l1","cuentaId":"c1","precio":25})")})},
                   administrador(), true);
  ASSERT_FALSE(r.has_value());
  EXPECT_FALSE(r.error().es_rechazo());
  // The ROLLBACK had already undone the new m1 and the deletion of p1. Had the batch gone on and
  // reported success, the sender would take both as saved.
  EXPECT_FALSE(leer("mesas", "m1").has_value());
  EXPECT_TRUE(leer("productos", "p1").has_value());
  EXPECT_TRUE(cola().empty());
}

}  // namespace
}  // namespace velantro
