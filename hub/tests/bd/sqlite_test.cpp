// The SQLite wrapper against a real in-memory database: transactions, binds, column reads.
#include "bd/sqlite.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace velantro::bd {
namespace {

// Exercises the SQLite wrapper on fresh in-memory databases, so no test sees another's rows. The
// transaction table runs a callback inside an open transaction, lets the transaction object die,
// then checks the connection's autocommit state and the rows left. The remaining tests cover error
// class and message, moved connections, parameter binding and which stored types read as text. The
// insert helper needs a table `t` with an `id` column, which the test must create first.
Conexion en_memoria() {
  auto c = Conexion::abrir(":memory:");
  EXPECT_TRUE(c.has_value()) << (c ? "" : c.error().mensaje);
  return std::move(*c);
}

// The query must yield a row, which count(*) does even on an empty table. EXPECT is used because
// gtest's ASSERT macros return without a value, which a function returning int64_t cannot do.
int64_t contar(Conexion& c, std::string_view sql) {
  auto s = c.preparar(sql);
  EXPECT_TRUE(s.has_value()) << (s ? "" : s.error().mensaje);
  auto fila = s->paso();
  EXPECT_TRUE(fila.has_value() && *fila);
  return s->columna_entero(0);
}

// Opens no transaction: the row joins the one in progress, or is committed on its own in
// autocommit. A failed ASSERT ends only this helper, and the calling test carries on.
void escribir(Conexion& c, std::string_view id) {
  auto s = c.preparar("insert into t (id) values (?1)");
  ASSERT_TRUE(s.has_value()) << s.error().mensaje;
  s->texto(1, id);
  ASSERT_TRUE(s->ejecutar().has_value());
}

// ---- Transactions ----

struct CasoTransaccion {
  std::string nombre;
  // Runs inside a fresh transaction with table t empty; the transaction object then goes out
  // of scope.
  std::function<void(Conexion&, Transaccion&)> trabajo;
  // Counted after the transaction object is gone, so it includes rows the case wrote outside the
  // transaction.
  int64_t filas_al_final;
};

class Transacciones : public ::testing::TestWithParam<CasoTransaccion> {};

TEST_P(Transacciones, DejaLasFilasEsperadas) {
  Conexion c = en_memoria();
  // Created before the transaction starts; a rollback would otherwise take the table away and the
  // final count could not run.
  ASSERT_TRUE(c.ejecutar("create table t (id text primary key)").has_value());
  {
    auto tx = Transaccion::iniciar(c);
    ASSERT_TRUE(tx.has_value()) << tx.error().mensaje;
    EXPECT_FALSE(c.en_autocommit());
    GetParam().trabajo(c, *tx);
  }
  // Whatever happened, the connection is left with no transaction open.
  EXPECT_TRUE(c.en_autocommit());
  EXPECT_EQ(contar(c, "select count(*) from t"), GetParam().filas_al_final);
}

INSTANTIATE_TEST_SUITE_P(Casos, Transacciones,
                         ::testing::Values(CasoTransaccion{"SinConfirmarSeDeshace",
                                                           [](Conexion& c, Transaccion&) {
                                                             // Neither confirmar nor abandonar is called, so the
                                                             // destructor has to undo both rows.
                                                             escribir(c, "a");
                                                             escribir(c, "b");
                                                           },
                                                           0},
                                           CasoTransaccion{"ConfirmadaSeConserva",
                                                           [](Conexion& c, Transaccion& tx) {
                                                             escribir(c, "a");
                                                             escribir(c, "b");
                                                             ASSERT_TRUE(tx.confirmar().has_value());
                                                           },
                                                           2},
                                           CasoTransaccion{"AbandonarDeshaceEnElActo",
                                                           [](Conexion& c, Transaccion& tx) {
                                                             escribir(c, "a");
                                                             // Rolls back at once, not at the end of the scope:
                                                             // `a` is lost here and `b`, written later, is the 1
                                                             // row left.
                                                             tx.abandonar();
                                                             EXPECT_TRUE(c.en_autocommit());
                                                             // Written after abandoning, in autocommit: the destructor
                                                             // must not touch it.
                                                             escribir(c, "b");
                                                           },
                                                           1},
                                           CasoTransaccion{"TerminadaPorSqliteEsInofensiva",
                                                           [](Conexion& c, Transaccion& tx) {
                                                             escribir(c, "a");
                                                             // Ends the transaction without telling `tx`, which
                                                             // is left standing for one that no longer exists.
                                                             ASSERT_TRUE(c.ejecutar("ROLLBACK").has_value());
                                                             escribir(c, "b");
                                                             // With nothing open, both calls must do nothing. `b`
                                                             // was already committed in autocommit, so 1 row
                                                             // remains.
                                                             tx.abandonar();
                                                             tx.abandonar();
                                                           },
                                                           1},
                                           CasoTransaccion{"ConfirmadaNoDeshaceUnaPosterior",
                                                           [](Conexion& c, Transaccion& tx) {
                                                             escribir(c, "a");
                                                             ASSERT_TRUE(tx.confirmar().has_value());
                                                             // Someone else's transaction, still open when tx is
                                                             // destroyed.
                                                             ASSERT_TRUE(c.ejecutar("BEGIN").has_value());
                                                             escribir(c, "b");
                                                             // `tx` is already confirmed, so this must not roll
                                                             // back the transaction opened by hand above.
                                                             tx.abandonar();
                                                             EXPECT_FALSE(c.en_autocommit());
                                                             ASSERT_TRUE(c.ejecutar("COMMIT").has_value());
                                                           },
                                                           2}),
                         [](const auto& info) { return info.param.nombre; });

TEST(Transaccion, CommitFallidoQuedaAbiertoYElDestructorDeshace) {
  Conexion c = en_memoria();
  ASSERT_TRUE(c.ejecutar("pragma foreign_keys=on;"
                         "create table padre (id text primary key);"
                         "create table t (id text primary key references padre(id) deferrable initially deferred);")
                  .has_value());
  {
    auto tx = Transaccion::iniciar(c);
    ASSERT_TRUE(tx.has_value());
    escribir(c, "huerfano");  // the deferred key check only fails at COMMIT
    auto r = tx->confirmar();
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().clase, ClaseError::almacen);
    EXPECT_EQ(r.error().mensaje, "FOREIGN KEY constraint failed");
    // SQLite keeps the transaction open when a deferred key check refuses the commit. The object
    // must therefore still count as unfinished, or its destructor would leave the connection stuck
    // inside it.
    EXPECT_FALSE(c.en_autocommit());
  }
  EXPECT_TRUE(c.en_autocommit());
  EXPECT_EQ(contar(c, "select count(*) from t"), 0);
}

TEST(Transaccion, NoSeIniciaDentroDeOtra) {
  Conexion c = en_memoria();
  auto primera = Transaccion::iniciar(c);
  ASSERT_TRUE(primera.has_value());
  auto segunda = Transaccion::iniciar(c);
  ASSERT_FALSE(segunda.has_value());
  EXPECT_EQ(segunda.error().clase, ClaseError::almacen);
  EXPECT_EQ(segunda.error().mensaje, "cannot start a transaction within a transaction");
}

// ---- Errors carry SQLite's message ----

TEST(Conexion, ErroresConElMensajeDeSqlite) {
  Conexion c = en_memoria();
  auto s = c.preparar("select * from nada");
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().clase, ClaseError::almacen);
  EXPECT_EQ(s.error().mensaje, "no such table: nada");

  // Statements in one text run in order: the table and the first row succeed, and the second 'a'
  // breaks the primary key.
  auto e = c.ejecutar("create table t (id text primary key); insert into t values ('a'); insert into t values ('a');");
  ASSERT_FALSE(e.has_value());
  EXPECT_EQ(e.error().clase, ClaseError::almacen);
  EXPECT_EQ(e.error().mensaje, "UNIQUE constraint failed: t.id");

  // SQLite reports no error for a text that holds only a comment and just returns no statement, so
  // preparar has to make a failure of it.
  EXPECT_FALSE(c.preparar("  -- nada que correr").has_value());
}

TEST(Conexion, CarpetaInexistenteFallaAlAbrir) {
  auto c = Conexion::abrir("/no/existe/esta/carpeta/registro.db");
  ASSERT_FALSE(c.has_value());
  EXPECT_EQ(c.error().clase, ClaseError::almacen);
  EXPECT_EQ(c.error().mensaje, "unable to open database file");
}

TEST(Conexion, MoverCierraLaAnterior) {
  Conexion a = en_memoria();
  ASSERT_TRUE(a.ejecutar("create table t (id text primary key)").has_value());
  Conexion b = std::move(a);
  EXPECT_FALSE(a.abierta());
  EXPECT_TRUE(b.abierta());
  // A moved-from connection can still be called and must answer with an error.
  EXPECT_FALSE(a.ejecutar("select 1").has_value());
  escribir(b, "x");
  b = en_memoria();  // the old database is closed and gone
  // The new database has no `t`; finding it would mean that `b` still used the old one.
  EXPECT_FALSE(b.preparar("select * from t").has_value());
}

// ---- Binds ----

TEST(Sentencia, TextoTemporalSeCopia) {
  Conexion c = en_memoria();
  ASSERT_TRUE(c.ejecutar("create table t (id text primary key, v text not null)").has_value());
  auto s = c.preparar("insert into t (id, v) values (?1, ?2)");
  ASSERT_TRUE(s.has_value());
  // Both temporaries are destroyed before the statement runs.
  s->texto(1, std::string(40, 'i')).texto(2, std::string(100, 'v'));
  // Same length as the freed text, so it may land in the same memory. A statement that had kept
  // only a pointer could then store x instead of v.
  std::string sobrescribe(100, 'x');
  ASSERT_TRUE(s->ejecutar().has_value());

  auto l = c.preparar("select id, v from t");
  ASSERT_TRUE(l.has_value() && *l->paso());
  EXPECT_EQ(l->columna_texto(0), std::string(40, 'i'));
  EXPECT_EQ(l->columna_texto(1), std::string(100, 'v'));
}

TEST(Sentencia, TextoVacioNoEsNulo) {
  Conexion c = en_memoria();
  ASSERT_TRUE(c.ejecutar("create table t (v text not null)").has_value());
  auto s = c.preparar("insert into t (v) values (?1)");
  ASSERT_TRUE(s.has_value());
  // This view has a null data pointer, which SQLite would bind as NULL. The not null column would
  // turn that into a failed insert.
  s->texto(1, std::string_view{});
  ASSERT_TRUE(s->ejecutar().has_value());
  auto l = c.preparar("select v from t");
  ASSERT_TRUE(l.has_value() && *l->paso());
  EXPECT_EQ(l->columna_texto(0), std::string());
}

TEST(Sentencia, EnlaceFallidoSeReportaAlCorrer) {
  Conexion c = en_memoria();
  ASSERT_TRUE(c.ejecutar("create table t (id text, v text)").has_value());
  auto s = c.preparar("insert into t (id, v) values (?1, ?2)");
  ASSERT_TRUE(s.has_value());
  // The statement has two parameters, so index 3 fails. The valid bind after it must not hide that
  // error, which surfaces in ejecutar.
  s->texto(1, "a").texto(3, "fuera de rango").texto(2, "b");
  auto r = s->ejecutar();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().clase, ClaseError::almacen);
  // The insert must not have run with just the values that did bind.
  EXPECT_EQ(contar(c, "select count(*) from t"), 0);

  // After a reset the statement is usable again.
  s->reiniciar();
  s->texto(1, "a").texto(2, "b");
  EXPECT_TRUE(s->ejecutar().has_value());
  EXPECT_EQ(contar(c, "select count(*) from t"), 1);
}

TEST(Sentencia, EjecutarDosVecesConReinicio) {
  Conexion c = en_memoria();
  ASSERT_TRUE(c.ejecutar("create table t (id text primary key, n integer)").has_value());
  auto s = c.preparar("insert into t (id, n) values (?1, ?2)");
  ASSERT_TRUE(s.has_value());
  for (int64_t n : {INT64_MIN, int64_t{0}, INT64_MAX}) {
    // SQLite refuses binds on a statement stepped since its last reset, so the reset comes before
    // the new values. The first turn also shows that resetting an unused statement does no harm.
    s->reiniciar();
    // The decimal text of the number is the key, which keeps the three ids distinct.
    s->texto(1, std::to_string(n)).entero(2, n);
    ASSERT_TRUE(s->ejecutar().has_value());
  }
  auto l = c.preparar("select n from t order by n");
  ASSERT_TRUE(l.has_value());
  std::vector<int64_t> leidos;
  while (*l->paso()) leidos.push_back(l->columna_entero(0));
  EXPECT_EQ(leidos, (std::vector<int64_t>{INT64_MIN, 0, INT64_MAX}));
}

// ---- Column reads: only text storage reads as text ----

struct CasoColumna {
  std::string nombre;
  std::string expresion;
  std::optional<std::string> texto;
  // Kept apart from `texto` because a number or a blob also reads as nullopt without being null.
  bool nula;
};

class Columnas : public ::testing::TestWithParam<CasoColumna> {};

TEST_P(Columnas, LeeSoloTexto) {
  Conexion c = en_memoria();
  // The expression is pasted into the SQL instead of bound, so SQLite itself decides the storage
  // type from the literal.
  auto s = c.preparar("select " + GetParam().expresion);
  ASSERT_TRUE(s.has_value()) << s.error().mensaje;
  ASSERT_TRUE(*s->paso());
  EXPECT_EQ(s->columna_texto(0), GetParam().texto);
  EXPECT_EQ(s->columna_nula(0), GetParam().nula);
}

// The text with a zero byte is built with an explicit length of 3; otherwise the expected string
// would stop at that byte and hold only "a". Empty text reads as an empty string, not as nullopt,
// and 5 is not converted to "5".
INSTANTIATE_TEST_SUITE_P(
    Casos, Columnas,
    ::testing::Values(CasoColumna{"Texto", "'{\"a\":1}'", "{\"a\":1}", false},
                      CasoColumna{"TextoVacio", "''", "", false},
                      CasoColumna{"ConNulIntermedio", "'a' || char(0) || 'b'", std::string("a\0b", 3), false},
                      CasoColumna{"Nulo", "null", std::nullopt, true}, CasoColumna{"Entero", "5", std::nullopt, false},
                      CasoColumna{"Real", "2.5", std::nullopt, false},
                      CasoColumna{"Blob", "x'7b7d'", std::nullopt, false}),
    [](const auto& info) { return info.param.nombre; });

}  // namespace
}  // namespace velantro::bd
