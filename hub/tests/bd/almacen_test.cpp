// The document store on a real registro.db in a temporary folder.
#include "bd/almacen.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "soporte/carpeta_temporal.hpp"

namespace velantro::bd {
namespace {

namespace fs = std::filesystem;

using pruebas::CarpetaTemporal;

// Each test starts with a fresh folder and an open registro.db in it. Tests change the store
// through `c`, either with the real statements or with raw SQL when they need rows or damage that
// the normal path would not produce.
class Almacen : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(carpeta.ruta().empty());
    abrir();
  }
  // Also called by tests to imitate a restart. The old connection is dropped first; otherwise the
  // new one would open while the old still held the file, and what survives a close would not be
  // tested.
  void abrir() {
    c = Conexion();
    auto r = abrir_registro(carpeta.ruta());
    ASSERT_TRUE(r.has_value()) << r.error().mensaje;
    c = std::move(*r);
  }
  // Writes a raw datos text through the generic upsert, as the batch path does.
  void guardar(std::string_view tabla, std::string_view id, std::string_view datos) {
    // The table name goes into the statement text, since SQL cannot bind it, while the values are
    // bound. The datos text is not checked, which is how tests store unreadable rows such as "{".
    auto s = preparar_de_tabla(c, SQL_GUARDAR_DOCUMENTO, tabla);
    ASSERT_TRUE(s.has_value()) << s.error().mensaje;
    s->texto(1, id).texto(2, datos).entero(3, 1700000000000);
    auto r = s->ejecutar();
    ASSERT_TRUE(r.has_value()) << r.error().mensaje;
  }
  // The first column of every row, as text. Numbers come out as "<no texto>", so queries cast
  // them.
  std::vector<std::string> textos(std::string_view sql) {
    std::vector<std::string> v;
    auto s = c.preparar(sql);
    EXPECT_TRUE(s.has_value()) << (s ? "" : s.error().mensaje);
    if (!s) return v;
    while (true) {
      // A failed step and the end of the rows both stop the loop, so an error halfway looks like a
      // shorter list.
      auto fila = s->paso();
      if (!fila || !*fila) break;
      v.push_back(s->columna_texto(0).value_or("<no texto>"));
    }
    return v;
  }

  // Declared before the connection, so it is destroyed after it: the database is closed before its
  // folder goes away.
  CarpetaTemporal carpeta;
  Conexion c;
};

// ---- Schema and connection settings ----

TEST_F(Almacen, CarpetaVaciaCreaElEsquemaCompleto) {
  EXPECT_TRUE(fs::exists(carpeta.ruta() / "registro.db"));
  std::set<std::string> tablas;
  for (auto& t : textos("select name from sqlite_master where type = 'table' and name not like 'sqlite_%'"))
    tablas.insert(t);
  // TABLAS gives the 28 document tables and the five side tables are added by hand, 33 together. A
  // new table of either kind needs a change here.
  std::set<std::string> esperadas(TABLAS.begin(), TABLAS.end());
  for (auto lateral : {"cola_nube", "archivo_turnos", "meta", "cola_rechazada", "lotes_aplicados"})
    esperadas.insert(lateral);
  EXPECT_EQ(tablas, esperadas);
  EXPECT_EQ(tablas.size(), 33u);

  EXPECT_EQ(textos("select tbl_name from sqlite_master where type = 'index' and name = 'bitacora_hora'"),
            std::vector<std::string>{"bitacora"});
  // Every document table has the row shape the generic statements rely on.
  for (auto t : TABLAS) {
    // Joins name, type, not-null flag and key position, as in "id:TEXT:0:1". "notnull" is quoted
    // because it is also an SQL keyword. The id shows 0 since SQLite does not mark a text primary
    // key as not null unless told to.
    auto cols = textos("select name || ':' || type || ':' || \"notnull\" || ':' || pk from pragma_table_info('" +
                       std::string(t) + "')");
    EXPECT_EQ(cols, (std::vector<std::string>{"id:TEXT:0:1", "datos:TEXT:1:0", "actualizado:INTEGER:1:0"})) << t;
  }
}

TEST_F(Almacen, AjustesDeLaConexion) {
  // 2 is SQLite's FULL level, which in WAL mode syncs the log at each commit; a lower level could
  // lose the last commits in a power cut.
  EXPECT_EQ(textos("select cast(synchronous as text) from pragma_synchronous"), std::vector<std::string>{"2"});
  EXPECT_EQ(textos("select journal_mode from pragma_journal_mode"), std::vector<std::string>{"wal"});
  EXPECT_EQ(textos("select cast(foreign_keys as text) from pragma_foreign_keys"), std::vector<std::string>{"0"});
  EXPECT_TRUE(c.en_autocommit());
}

TEST_F(Almacen, ReabrirConservaLoConfirmadoYNadaMas) {
  guardar("mesas", "m1", R"({"nombre":"Terraza"})");
  ASSERT_TRUE(guardar_meta(c, "ultimo_respaldo", "12").has_value());
  {
    auto tx = Transaccion::iniciar(c);
    ASSERT_TRUE(tx.has_value());
    guardar("mesas", "m2", "{}");
    ASSERT_TRUE(tx->confirmar().has_value());
  }
  {
    // Leaves the block without confirmar, so the destructor rolls m3 back. The block above differs
    // only in that call.
    auto tx = Transaccion::iniciar(c);
    ASSERT_TRUE(tx.has_value());
    guardar("mesas", "m3", "{}");
  }
  // Opened twice in a row: creating the schema must work over one that exists, and must not empty
  // it.
  abrir();
  abrir();
  EXPECT_EQ(textos("select id from mesas order by id"), (std::vector<std::string>{"m1", "m2"}));
  EXPECT_EQ(leer_meta(c, "ultimo_respaldo"), "12");
  auto doc = leer_documento(c, "mesas", "m1");
  // Two levels: the outer one fails on a store error, the inner one is empty when there is no
  // document. Hence the double dereference below.
  ASSERT_TRUE(doc.has_value() && doc->has_value());
  EXPECT_EQ(**doc, Json({{"nombre", "Terraza"}}));
}

// A store from before batch digests were kept: the column is added at start, the ids already
// noted stay, with no digest.
TEST(AbrirRegistro, LosLotesAnotadosSinDigestoSeConservan) {
  CarpetaTemporal carpeta;
  {
    // Opened without abrir_registro, so the file holds nothing but the old form of this one table.
    // The connection closes with the block, before the real start.
    auto viejo = Conexion::abrir(carpeta.ruta() / "registro.db");
    ASSERT_TRUE(viejo.has_value());
    ASSERT_TRUE(viejo
                    ->ejecutar("create table lotes_aplicados (id text primary key, hora integer not null);"
                               "insert into lotes_aplicados (id, hora) values ('L-viejo', 5);")
                    .has_value());
  }
  for (int vez = 0; vez < 2; ++vez) {  // the second start finds the column there
    auto c = abrir_registro(carpeta.ruta());
    ASSERT_TRUE(c.has_value()) << c.error().mensaje;
    auto visto = lote_aplicado(*c, "L-viejo");
    ASSERT_TRUE(visto.has_value()) << visto.error().mensaje;
    ASSERT_TRUE(visto->has_value());
    EXPECT_FALSE((*visto)->digesto.has_value());
    if (vez == 0) {
      // Written on the first pass and read on the second, so the digest goes through the added
      // column and a reopen.
      ASSERT_TRUE(anotar_lote(*c, "L-nuevo", "abc", 6).has_value());
    } else {
      auto nuevo = lote_aplicado(*c, "L-nuevo");
      ASSERT_TRUE(nuevo.has_value() && nuevo->has_value());
      EXPECT_EQ((*nuevo)->digesto, "abc");
    }
  }
  auto c = abrir_registro(carpeta.ruta());
  ASSERT_TRUE(c.has_value());
  // A batch that was never noted is an empty answer, not an error. It also differs from L-viejo,
  // which is present but has no digest.
  auto ninguno = lote_aplicado(*c, "L-otro");
  ASSERT_TRUE(ninguno.has_value());
  EXPECT_FALSE(ninguno->has_value());
}

// The folder is not created on the way: the caller gets SQLite's own message as a store error.
TEST(AbrirRegistro, CarpetaInexistenteFalla) {
  auto r = abrir_registro("/no/existe/esta/carpeta");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().clase, ClaseError::almacen);
  EXPECT_EQ(r.error().mensaje, "unable to open database file");
}

// ---- Table names ----

TEST(SqlDeTabla, SoloNombresDeLaLista) {
  auto bien = sql_de_tabla(SQL_BORRAR_DOCUMENTO, "seccionesInventario");
  ASSERT_TRUE(bien.has_value());
  EXPECT_EQ(*bien, "delete from seccionesInventario where id = ?1");
  using namespace std::string_view_literals;
  // Only an exact name from the list passes, because it becomes part of the SQL text. The side
  // tables exist but are refused too. The sv suffix matters for the last name: it keeps the zero
  // byte as a sixth character, whereas a plain C string would end before it and read as the valid
  // "mesas".
  for (std::string_view nombre :
       {"Mesas"sv, "mesas "sv, "meta"sv, "cola_nube"sv, "mesas; drop table mesas"sv, ""sv, "mesas\0"sv}) {
    auto r = sql_de_tabla(SQL_BORRAR_DOCUMENTO, nombre);
    ASSERT_FALSE(r.has_value()) << nombre;
    EXPECT_EQ(r.error().mensaje, "tabla desconocida");
  }
}

// ---- leer_documento ----

struct CasoLectura {
  std::string nombre;
  std::string tabla;
  std::string id;
  // `ninguno` covers both a row that is absent and one whose datos cannot be read; `error` means
  // that the lookup itself failed.
  enum { documento, ninguno, error } espera;
  std::string mensaje;  // the error's, when one is expected
};

// WithParamInterface adds only the parameter, because Almacen already derives from testing::Test
// and TestWithParam would bring in a second copy.
class LeerDocumento : public Almacen, public ::testing::WithParamInterface<CasoLectura> {};

TEST_P(LeerDocumento, Caso) {
  guardar("mesas", "m1", R"({"n":1})");
  guardar("mesas", "roto", "{");
  // The bytes spell "{}", so the content would be valid JSON; the row is unreadable only because
  // it is stored as a blob. `actualizado` is left out and takes its default, as the column does
  // not accept null.
  ASSERT_TRUE(c.ejecutar("insert into mesas (id, datos) values ('blob', x'7b7d')").has_value());
  // Its name is still on the list, so it passes the name check and the failure comes from SQLite.
  ASSERT_TRUE(c.ejecutar("drop table facturas").has_value());

  const auto& caso = GetParam();
  auto r = leer_documento(c, caso.tabla, caso.id);
  switch (caso.espera) {
    case CasoLectura::documento:
      ASSERT_TRUE(r.has_value()) << r.error().mensaje;
      ASSERT_TRUE(r->has_value());
      EXPECT_EQ(**r, Json({{"n", 1}}));
      break;
    case CasoLectura::ninguno:
      ASSERT_TRUE(r.has_value()) << r.error().mensaje;
      EXPECT_FALSE(r->has_value());
      break;
    case CasoLectura::error:
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().mensaje, caso.mensaje);
      break;
  }
}

// "Mesas" is refused although SQLite itself would find the table whatever the case, so the list is
// stricter than the database.
INSTANTIATE_TEST_SUITE_P(
    Casos, LeerDocumento,
    ::testing::Values(CasoLectura{"Existente", "mesas", "m1", CasoLectura::documento, ""},
                      CasoLectura{"IdSinFila", "mesas", "nada", CasoLectura::ninguno, ""},
                      CasoLectura{"DatosQueNoSonJson", "mesas", "roto", CasoLectura::ninguno, ""},
                      CasoLectura{"DatosEnBlob", "mesas", "blob", CasoLectura::ninguno, ""},
                      CasoLectura{"MayusculaEnElNombre", "Mesas", "m1", CasoLectura::error, "tabla desconocida"},
                      CasoLectura{"TablaLateral", "meta", "m1", CasoLectura::error, "tabla desconocida"},
                      CasoLectura{"TablaQueFalta", "facturas", "f1", CasoLectura::error, "no such table: facturas"}),
    [](const auto& info) { return info.param.nombre; });

// Both lookups fail, but with different classes: a listed table missing from the file is the
// store's fault, a name off the list is the caller's. Code that acts on `clase` depends on this
// split.
TEST_F(Almacen, ErroresDeLaBaseSonDeAlmacenYLosDeNombreNo) {
  ASSERT_TRUE(c.ejecutar("drop table mesas").has_value());
  auto falta = leer_documento(c, "mesas", "m1");
  ASSERT_FALSE(falta.has_value());
  EXPECT_EQ(falta.error().clase, ClaseError::almacen);
  auto nombre = leer_documento(c, "Mesas", "m1");
  ASSERT_FALSE(nombre.has_value());
  EXPECT_EQ(nombre.error().clase, ClaseError::general);
}

// ---- Canonical storage ----

struct CasoCanonico {
  std::string nombre;
  std::string enviado;
  std::string guardado;
};

class TextoGuardado : public Almacen, public ::testing::WithParamInterface<CasoCanonico> {};

// Checks a fixed point as well as the first write: reading the stored text and writing it again
// must not change it, or equal documents would differ by how often they were saved.
TEST_P(TextoGuardado, EsElCanonico) {
  auto doc = leer_json(GetParam().enviado);
  ASSERT_TRUE(doc.has_value());
  guardar("productos", "p1", texto_canonico(*doc));
  EXPECT_EQ(textos("select datos from productos where id = 'p1'"), std::vector<std::string>{GetParam().guardado});
  // Read back and written again: the same text.
  auto leido = leer_documento(c, "productos", "p1");
  ASSERT_TRUE(leido.has_value() && leido->has_value());
  EXPECT_EQ(texto_canonico(**leido), GetParam().guardado);
}

// Keys are sorted, spaces go and 2.50 becomes 2.5. A 5.0 keeps its fraction, so it stays apart
// from the integer 5 after a round trip.
INSTANTIATE_TEST_SUITE_P(Casos, TextoGuardado,
                         ::testing::Values(CasoCanonico{"OrdenYNumeros", R"({"b": 1, "a": [2.50, 3]})",
                                                        R"({"a":[2.5,3],"b":1})"},
                                           CasoCanonico{"DoubleEntero", R"({"n": 5.0})", R"({"n":5.0})"},
                                           CasoCanonico{"Entero", R"({"n": 5})", R"({"n":5})"}),
                         [](const auto& info) { return info.param.nombre; });

TEST_F(Almacen, GuardarOtraVezReemplaza) {
  guardar("clientes", "c1", R"({"v":1})");
  guardar("clientes", "c1", R"({"v":2})");
  // One row with the second content: the upsert replaced the first instead of adding to it. The
  // number after "@" is the fixed time that guardar binds.
  EXPECT_EQ(textos("select datos || '@' || actualizado from clientes"),
            std::vector<std::string>{R"({"v":2}@1700000000000)"});
}

// ---- exportar_tablas ----

TEST_F(Almacen, ExportarVacioTieneTodasLasTablasVacias) {
  auto r = exportar_tablas(c);
  ASSERT_TRUE(r.has_value()) << r.error().mensaje;
  ASSERT_TRUE(r->is_object());
  // Every document table has its key even when empty, so a reader of the export can tell an empty
  // table from a missing one. The side tables are not part of it.
  EXPECT_EQ(r->size(), 28u);
  for (auto t : TABLAS) {
    ASSERT_TRUE(r->contains(t)) << t;
    EXPECT_EQ((*r)[std::string(t)], Json::array()) << t;
  }
}

TEST_F(Almacen, ExportarDejaFueraLasFilasIlegibles) {
  guardar("mesas", "m1", R"({"id":"m1"})");
  guardar("mesas", "roto", "{");
  guardar("mesas", "m2", R"({"id":"m2"})");
  ASSERT_TRUE(c.ejecutar("insert into mesas (id, datos) values ('blob', x'7b7d')").has_value());
  guardar("bitacora", "b1", R"({"hora":1})");
  auto r = exportar_tablas(c);
  ASSERT_TRUE(r.has_value()) << r.error().mensaje;
  // Collected into a set, so the test does not depend on the order of the exported rows.
  std::set<std::string> ids;
  for (auto& d : (*r)["mesas"]) ids.insert(d["id"].get<std::string>());
  EXPECT_EQ(ids, (std::set<std::string>{"m1", "m2"}));
  EXPECT_EQ((*r)["bitacora"], Json::parse(R"([{"hora":1}])"));
  EXPECT_EQ((*r)["ajustes"], Json::array());
}

// An unreadable row is skipped, but a missing table fails the whole export. Otherwise an
// incomplete copy would look like a full one.
TEST_F(Almacen, ExportarFallaSiFaltaUnaTabla) {
  ASSERT_TRUE(c.ejecutar("drop table bitacora").has_value());
  auto r = exportar_tablas(c);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().clase, ClaseError::almacen);
  EXPECT_EQ(r.error().mensaje, "no such table: bitacora");
}

// ---- Query readers ----

constexpr std::string_view SQL_FILAS_MEZCLADAS =
    "select column1, column2 from (values ('a', '{\"n\":1}'), (null, '{\"n\":2}'), ('c', '{'), ('d', x'7b7d'), "
    "('e', null), (5, '{\"n\":6}'), ('g', '[7]'))";

TEST_F(Almacen, ParesDeConsultaSaltanLoIlegible) {
  auto s = c.preparar(SQL_FILAS_MEZCLADAS);
  ASSERT_TRUE(s.has_value()) << s.error().mensaje;
  auto pares = pares_de_consulta(*s);
  // Of the seven rows only "a" and "g" remain. The others have a null or numeric id, or datos that
  // is cut short, a blob or null. The "[7]" row shows that a document need not be an object.
  std::vector<std::pair<std::string, Json>> esperados{{"a", Json({{"n", 1}})}, {"g", Json::parse("[7]")}};
  EXPECT_EQ(pares, esperados);
}

TEST_F(Almacen, DocumentosDeConsultaEnOrdenDeFila) {
  auto s = c.preparar("select column2 from (values (1, '{\"n\":1}'), (2, '{'), (3, null), (4, '\"x\"'), (5, '2'))");
  ASSERT_TRUE(s.has_value()) << s.error().mensaje;
  // Rows 2 and 3 drop out and the rest keep their order. A bare string or number counts as a
  // document too.
  EXPECT_EQ(documentos_de_consulta(*s), (std::vector<Json>{Json({{"n", 1}}), Json("x"), Json(2)}));
}

TEST_F(Almacen, UnPasoFallidoTerminaLaLista) {
  // json() raises an error on the second row, after the first one was produced.
  auto s = c.preparar("select json(column1) from (values ('{\"n\":1}'), ('{'), ('{\"n\":3}'))");
  ASSERT_TRUE(s.has_value()) << s.error().mensaje;
  // Unlike an unreadable text, which is skipped, a failed step ends the reading: the valid third
  // row is lost and the caller gets no sign of it. The strict readers below exist for callers that
  // must know.
  EXPECT_EQ(documentos_de_consulta(*s), (std::vector<Json>{Json({{"n", 1}})}));
}

// The strict readers give what the lenient ones give, and a failed step as the error it is.
TEST_F(Almacen, LosLectoresEstrictosInformanElPasoFallido) {
  {
    auto s = c.preparar(SQL_FILAS_MEZCLADAS);
    ASSERT_TRUE(s.has_value());
    auto pares = todos_los_pares(*s);
    ASSERT_TRUE(pares.has_value()) << pares.error().mensaje;
    // Unreadable rows are still skipped without an error, the same two pairs as above. Only a
    // failing step makes these readers fail.
    EXPECT_EQ(pares->size(), 2u);
  }
  // json() fails on the second row; the id column stays readable so both forms reach it.
  constexpr std::string_view FALLA_EN_LA_SEGUNDA =
      "select column1, json(column2) from (values ('a', '{\"n\":1}'), ('b', '{'), ('c', '{\"n\":3}'))";
  auto s = c.preparar(FALLA_EN_LA_SEGUNDA);
  ASSERT_TRUE(s.has_value());
  // The first row was read before the failure, yet the result is only the error: no partial list
  // comes back.
  auto pares = todos_los_pares(*s);
  ASSERT_FALSE(pares.has_value());
  EXPECT_EQ(pares.error().clase, ClaseError::almacen);
  EXPECT_EQ(pares.error().mensaje, "malformed JSON");

  auto d = c.preparar("select json(column1) from (values ('{\"n\":1}'), ('{'))");
  ASSERT_TRUE(d.has_value());
  auto docs = todos_los_documentos(*d);
  ASSERT_FALSE(docs.has_value());
  EXPECT_EQ(docs.error().mensaje, "malformed JSON");
}

TEST(FilaDeConsulta, SoloJsonValido) {
  EXPECT_EQ(fila_de_consulta(R"({"a":[1,2]})"), Json::parse(R"({"a":[1,2]})"));
  // The text "null" is valid and gives a JSON null, which is not the same as the empty result for
  // invalid text below.
  EXPECT_EQ(fila_de_consulta("null"), Json());
  // Cut short, empty, two values in a row, a broken word and single quotes: the whole text must be
  // exactly one JSON value.
  for (std::string malo : {"{", "", "{} {}", "nul", "{'a':1}"})
    EXPECT_FALSE(fila_de_consulta(malo).has_value()) << malo;
}

// ---- meta and sin_ajustes ----

TEST_F(Almacen, MetaGuardaYReemplaza) {
  EXPECT_FALSE(leer_meta(c, "ultimo_respaldo").has_value());
  ASSERT_TRUE(guardar_meta(c, "ultimo_respaldo", "5").has_value());
  ASSERT_TRUE(guardar_meta(c, "ultimo_respaldo", "7").has_value());
  ASSERT_TRUE(guardar_meta(c, "sesiones", "{}").has_value());
  EXPECT_EQ(leer_meta(c, "ultimo_respaldo"), "7");
  EXPECT_EQ(leer_meta(c, "sesiones"), "{}");
  // Beside the store's own change counter and its epoch.
  EXPECT_EQ(textos("select cast(count(*) as text) from meta where k not in ('cambios', 'epoca')"),
            std::vector<std::string>{"2"});
}

// Every write to a document table moves the counter in its own transaction, a rolled-back one
// leaves it; the log does not move it.
TEST_F(Almacen, ElContadorDeCambiosSigueCadaEscrituraConfirmada) {
  // A failed read becomes "?", which the check below rules out at the start, so later comparisons
  // do not begin from an error.
  auto version = [&] { return version_registro(c).value_or("?"); };
  const std::string v0 = version();
  ASSERT_NE(v0, "?");
  ASSERT_TRUE(c.ejecutar("insert into productos (id, datos) values ('p1', '{}')").has_value());
  const std::string v1 = version();
  EXPECT_NE(v1, v0);
  {
    auto t = Transaccion::iniciar(c, ModoTransaccion::inmediata);
    ASSERT_TRUE(t.has_value());
    // The block ends without confirming, so the update and the counter's move are undone together
    // and the version is v1 again.
    ASSERT_TRUE(c.ejecutar("update productos set datos = '{\"a\":1}' where id = 'p1'").has_value());
  }
  EXPECT_EQ(version(), v1);
  ASSERT_TRUE(c.ejecutar("insert into bitacora (id, datos) values ('b1', '{}')").has_value());
  EXPECT_EQ(version(), v1);
  // Deleting counts as a change just as inserting does.
  ASSERT_TRUE(c.ejecutar("delete from productos").has_value());
  EXPECT_NE(version(), v1);
  // The part before the first "-" stays the same through all these writes; only what follows it
  // moves.
  EXPECT_EQ(version().substr(0, v0.find('-')), v0.substr(0, v0.find('-')));
}

TEST_F(Almacen, MetaConLaTablaRota) {
  ASSERT_TRUE(guardar_meta(c, "k", "v").has_value());
  ASSERT_TRUE(c.ejecutar("drop table meta").has_value());
  // Reading cannot tell a broken table from a key that was never saved: both give no value.
  // Writing does report the error.
  EXPECT_FALSE(leer_meta(c, "k").has_value());
  auto r = guardar_meta(c, "k", "v");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().clase, ClaseError::almacen);
  EXPECT_EQ(r.error().mensaje, "no such table: meta");
}

TEST_F(Almacen, SinAjustes) {
  auto vacio = sin_ajustes(c);
  ASSERT_TRUE(vacio.has_value());
  EXPECT_TRUE(*vacio);
  // The row's presence decides, not its content: empty settings already count as settings.
  guardar("ajustes", "unico", "{}");
  auto con = sin_ajustes(c);
  ASSERT_TRUE(con.has_value());
  EXPECT_FALSE(*con);
  ASSERT_TRUE(c.ejecutar("drop table ajustes").has_value());
  // With the table gone the answer is an error, not "true", so a damaged store is not mistaken for
  // a new one.
  EXPECT_FALSE(sin_ajustes(c).has_value());
}

}  // namespace
}  // namespace velantro::bd

namespace velantro::bd {
namespace {

// Permission bits only, without the file type. A failed stat gives 0, which cannot pass for the
// 0600 expected below.
unsigned modo_de(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// The store, its log and its index are the owner's alone, whatever the umask, and files an older
// run left open to others are narrowed at the next open.
TEST(AlmacenPrivado, RegistroWalYShmEn0600) {
  // The first pass starts from an empty folder, the second from three empty files that already
  // exist. SQLite accepts a zero-length file as a new database, so the open still works.
  for (const bool viejos : {false, true}) {
    pruebas::CarpetaTemporal carpeta;
    const auto base = carpeta.ruta() / "registro.db";
    if (viejos) {
      for (const char* n : {"registro.db", "registro.db-wal", "registro.db-shm"}) {
        // The umask can take bits away from the mode given here, so the chmod that follows sets
        // 0644 for certain.
        const int fd = ::open((carpeta.ruta() / n).c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
        ::chmod((carpeta.ruta() / n).c_str(), 0644);
      }
    }
    // With no umask, a file created with a wider mode would show it. The umask belongs to the
    // whole process, so it is put back right after the open and before any check that could leave
    // the test.
    const mode_t antes = ::umask(0);
    auto c = abrir_registro(carpeta.ruta());
    ::umask(antes);
    ASSERT_TRUE(c.has_value()) << c.error().mensaje;
    // Writes something so that the log and its index exist. `c` has to stay open during the
    // checks, since SQLite normally removes both files when the last connection closes.
    ASSERT_TRUE(c->ejecutar("create table if not exists t (x); insert into t values (1)").has_value());
    for (const char* sufijo : {"", "-wal", "-shm"}) {
      const std::filesystem::path p = base.string() + sufijo;
      ASSERT_TRUE(std::filesystem::exists(p)) << p;
      EXPECT_EQ(modo_de(p), 0600u) << p << (viejos ? " (de antes)" : "");
    }
  }
}

}  // namespace
}  // namespace velantro::bd
