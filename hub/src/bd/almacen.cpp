#include "bd/almacen.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace velantro::bd {
namespace {

constexpr std::string_view MARCA_TABLA = "<tabla>";
constexpr std::string_view ARCHIVO_REGISTRO = "registro.db";
constexpr int ESPERA_OCUPADA_MS = 5000;

// FULL, not NORMAL: in WAL mode NORMAL may lose the last commits on a power cut, and a batch
// answered "ok" must survive one.
constexpr std::string_view SQL_AJUSTES_CONEXION =
    "pragma journal_mode=wal; pragma synchronous=full; pragma foreign_keys=off;";
constexpr std::string_view SQL_CREAR_TABLA =
    "create table if not exists <tabla> (id text primary key, datos text not null, actualizado integer not null "
    "default 0);";
constexpr std::string_view SQL_TABLAS_LATERALES =
    "create table if not exists cola_nube (n integer primary key autoincrement, op text not null, hora integer "
    "not null);"
    "create table if not exists archivo_turnos (id text primary key, hora integer not null, datos text not null);"
    "create table if not exists meta (k text primary key, v text not null);"
    "create table if not exists cola_rechazada (n integer primary key, op text not null, hora integer not null, "
    "error text not null);"
    "create index if not exists bitacora_hora on bitacora (json_extract(datos, '$.hora'));"
    // Reads by kind and person, and the antifraud's by kind and shift, stay flat while the log grows.
    "create index if not exists bitacora_tipo_por on bitacora (json_extract(datos, '$.tipo'), "
    "json_extract(datos, '$.por'), json_extract(datos, '$.turnoId'));"
    "create index if not exists bitacora_tipo_turno on bitacora (json_extract(datos, '$.tipo'), "
    "json_extract(datos, '$.turnoId'));"
    "create table if not exists lotes_aplicados (id text primary key, hora integer not null, digesto text);"
    "create index if not exists lotes_aplicados_hora on lotes_aplicados (hora);";

constexpr std::string_view SQL_GUARDAR_META =
    "insert into meta (k, v) values (?1, ?2) on conflict(k) do update set v = excluded.v";
constexpr std::string_view SQL_LEER_META = "select v from meta where k = ?1";
constexpr std::string_view SQL_CONTAR_AJUSTES = "select count(*) from ajustes";

constexpr std::string_view TABLA_DESCONOCIDA = "tabla desconocida";

constexpr std::string_view SQL_BUSCAR_LOTE = "select digesto from lotes_aplicados where id = ?1";
constexpr std::string_view SQL_ANOTAR_LOTE = "insert into lotes_aplicados (id, hora, digesto) values (?1, ?2, ?3)";
// A table made before digests were kept gains the column; its rows keep a null digest.
constexpr std::string_view SQL_COLUMNAS_LOTES =
    "select count(*) from pragma_table_info('lotes_aplicados') where name = 'digesto'";
constexpr std::string_view SQL_AGREGAR_DIGESTO = "alter table lotes_aplicados add column digesto text";
constexpr std::string_view SQL_PODAR_LOTES = "delete from lotes_aplicados where hora < ?1";

// The register's change counter: every row written to or removed from a document table moves it
// in the writing transaction itself, whoever writes (a batch, the shift close, a restore, a repair,
// the cloud pull), so a snapshot's validator can never name two different states. The log is left
// out: no snapshot carries it. `epoca` tells one store from another that counted as far.
constexpr std::string_view SQL_CONTADOR_CAMBIOS =
    "insert or ignore into meta (k, v) values ('cambios', '0');"
    "insert or ignore into meta (k, v) values ('epoca', lower(hex(randomblob(8))));";
constexpr std::string_view SQL_LEER_VERSION =
    "select (select v from meta where k = 'epoca'), (select v from meta where k = 'cambios')";

std::string sql_disparadores(std::string_view tabla) {
  std::string sql;
  for (std::string_view evento : {"insert", "update", "delete"}) {
    sql += "create trigger if not exists cambios_";
    sql += tabla;
    sql += '_';
    sql += evento;
    sql += " after ";
    sql += evento;
    sql += " on ";
    sql += tabla;
    sql += " begin update meta set v = cast(v as integer) + 1 where k = 'cambios'; end;";
  }
  return sql;
}

Hecho crear_contador_cambios(Conexion& c) {
  if (auto r = c.ejecutar(SQL_CONTADOR_CAMBIOS); !r) return r;
  for (auto tabla : TABLAS) {
    if (tabla == "bitacora") continue;
    if (auto r = c.ejecutar(sql_disparadores(tabla)); !r) return r;
  }
  return {};
}

Hecho migrar_lotes(Conexion& c) {
  auto s = c.preparar(SQL_COLUMNAS_LOTES);
  if (!s) return fallo(std::move(s.error()));
  auto fila = s->paso();
  if (!fila) return fallo(std::move(fila.error()));
  if (*fila && s->columna_entero(0) > 0) return {};
  s->reiniciar();
  return c.ejecutar(SQL_AGREGAR_DIGESTO);
}

}  // namespace

Resultado<std::string> sql_de_tabla(std::string_view plantilla, std::string_view tabla) {
  if (!es_tabla(tabla)) return fallo(std::string(TABLA_DESCONOCIDA));
  std::string sql(plantilla);
  if (auto p = sql.find(MARCA_TABLA); p != std::string::npos) sql.replace(p, MARCA_TABLA.size(), tabla);
  return sql;
}

Resultado<Sentencia> preparar_de_tabla(Conexion& c, std::string_view plantilla, std::string_view tabla) {
  auto sql = sql_de_tabla(plantilla, tabla);
  if (!sql) return fallo(std::move(sql.error()));
  return c.preparar(*sql);
}

namespace {

// The store holds the staff codes' digests and the sales: like the other credential files it is
// the owner's alone. SQLite gives its -wal and -shm the database file's mode; files left wider
// by an older run are narrowed too.
Hecho solo_del_dueno(const std::filesystem::path& base) {
  const int fd = ::open(base.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return {};  // SQLite's own open gives the failure its usual text
  const bool ok = ::fchmod(fd, 0600) == 0;
  ::close(fd);
  if (!ok) return fallo(ErrorAlmacen(std::string("no se pudo proteger el registro: ") + std::strerror(errno)));
  for (const char* sufijo : {"-wal", "-shm"}) {
    const std::string otro = base.string() + sufijo;
    struct stat st {};
    if (::stat(otro.c_str(), &st) == 0 && (st.st_mode & 077) != 0) ::chmod(otro.c_str(), 0600);
  }
  return {};
}

}  // namespace

Resultado<Conexion> abrir_registro(const std::filesystem::path& carpeta_datos) {
  const auto archivo = carpeta_datos / ARCHIVO_REGISTRO;
  if (auto r = solo_del_dueno(archivo); !r) return fallo(std::move(r.error()));
  auto c = Conexion::abrir(archivo);
  if (!c) return c;
  if (int rc = sqlite3_extended_result_codes(c->crudo(), 1); rc != SQLITE_OK)
    return fallo(ErrorAlmacen(sqlite3_errstr(rc)));
  if (int rc = sqlite3_busy_timeout(c->crudo(), ESPERA_OCUPADA_MS); rc != SQLITE_OK)
    return fallo(ErrorAlmacen(sqlite3_errstr(rc)));
  if (auto r = c->ejecutar(SQL_AJUSTES_CONEXION); !r) return fallo(std::move(r.error()));
  for (auto tabla : TABLAS) {
    auto sql = sql_de_tabla(SQL_CREAR_TABLA, tabla);
    if (!sql) return fallo(std::move(sql.error()));
    if (auto r = c->ejecutar(*sql); !r) return fallo(std::move(r.error()));
  }
  if (auto r = c->ejecutar(SQL_TABLAS_LATERALES); !r) return fallo(std::move(r.error()));
  if (auto r = migrar_lotes(*c); !r) return fallo(std::move(r.error()));
  if (auto r = crear_contador_cambios(*c); !r) return fallo(std::move(r.error()));
  return c;
}

Hecho guardar_meta(Conexion& c, std::string_view k, std::string_view v) {
  auto s = c.preparar(SQL_GUARDAR_META);
  if (!s) return fallo(std::move(s.error()));
  s->texto(1, k).texto(2, v);
  return s->ejecutar();
}

Resultado<std::string> version_registro(Conexion& c) {
  auto s = c.preparar(SQL_LEER_VERSION);
  if (!s) return fallo(std::move(s.error()));
  auto fila = s->paso();
  if (!fila) return fallo(std::move(fila.error()));
  auto epoca = *fila ? s->columna_texto(0) : std::nullopt;
  auto cambios = *fila ? s->columna_texto(1) : std::nullopt;
  if (!epoca || !cambios) return fallo(ErrorAlmacen("sin contador de cambios"));
  return *epoca + "-" + *cambios;
}

std::optional<std::string> leer_meta(Conexion& c, std::string_view k) {
  auto s = c.preparar(SQL_LEER_META);
  if (!s) return std::nullopt;
  s->texto(1, k);
  auto fila = s->paso();
  if (!fila || !*fila) return std::nullopt;
  return s->columna_texto(0);
}

Resultado<std::optional<Json>> leer_documento(Conexion& c, std::string_view tabla, std::string_view id) {
  auto s = preparar_de_tabla(c, SQL_LEER_DOCUMENTO, tabla);
  if (!s) return fallo(std::move(s.error()));
  s->texto(1, id);
  auto fila = s->paso();
  if (!fila) return fallo(std::move(fila.error()));
  if (!*fila) return std::optional<Json>{};
  auto texto = s->columna_texto(0);
  if (!texto) return std::optional<Json>{};
  return fila_de_consulta(std::move(*texto));
}

Resultado<Json> exportar_tablas(Conexion& c) {
  Json todo = Json::object();
  for (auto tabla : TABLAS) {
    auto s = preparar_de_tabla(c, SQL_LEER_TABLA, tabla);
    if (!s) return fallo(std::move(s.error()));
    // A backup missing rows would look like a whole one.
    auto docs = todos_los_documentos(*s);
    if (!docs) return fallo(std::move(docs.error()));
    Json lista = Json::array();
    for (auto& d : *docs) lista.push_back(std::move(d));
    todo[std::string(tabla)] = std::move(lista);
  }
  return todo;
}

Resultado<bool> sin_ajustes(Conexion& c) {
  auto s = c.preparar(SQL_CONTAR_AJUSTES);
  if (!s) return fallo(std::move(s.error()));
  auto fila = s->paso();
  if (!fila) return fallo(std::move(fila.error()));
  return !*fila || s->columna_entero(0) == 0;
}

Resultado<std::optional<LoteVisto>> lote_aplicado(Conexion& c, std::string_view id) {
  auto s = c.preparar(SQL_BUSCAR_LOTE);
  if (!s) return fallo(std::move(s.error()));
  s->texto(1, id);
  auto fila = s->paso();
  if (!fila) return fallo(std::move(fila.error()));
  if (!*fila) return std::optional<LoteVisto>{};
  return std::optional<LoteVisto>(LoteVisto{s->columna_texto(0)});
}

Hecho anotar_lote(Conexion& c, std::string_view id, std::string_view digesto, std::int64_t hora) {
  auto s = c.preparar(SQL_ANOTAR_LOTE);
  if (!s) return fallo(std::move(s.error()));
  s->texto(1, id).entero(2, hora).texto(3, digesto);
  return s->ejecutar();
}

Hecho podar_lotes(Conexion& c, std::int64_t ahora) {
  auto s = c.preparar(SQL_PODAR_LOTES);
  if (!s) return fallo(std::move(s.error()));
  s->entero(1, ahora - VIDA_LOTE_MS);
  return s->ejecutar();
}

std::optional<Json> fila_de_consulta(std::string texto) { return leer_json(texto); }

namespace {

// Steps to the end, handing each row to `leer`; the first failed step is the answer.
template <class F>
Hecho recorrer_filas(Sentencia& s, F&& leer) {
  for (;;) {
    auto fila = s.paso();
    if (!fila) return fallo(std::move(fila.error()));
    if (!*fila) return {};
    leer();
  }
}

void tomar_documento(Sentencia& s, std::vector<Json>& docs) {
  auto texto = s.columna_texto(0);
  if (!texto) return;
  if (auto d = fila_de_consulta(std::move(*texto))) docs.push_back(std::move(*d));
}

void tomar_par(Sentencia& s, std::vector<std::pair<std::string, Json>>& pares) {
  auto id = s.columna_texto(0);
  auto texto = s.columna_texto(1);
  if (!id || !texto) return;
  if (auto d = fila_de_consulta(std::move(*texto))) pares.emplace_back(std::move(*id), std::move(*d));
}

}  // namespace

// The lenient readers stop at the first failed step: the rows read so far are the answer.
std::vector<Json> documentos_de_consulta(Sentencia& s) {
  std::vector<Json> docs;
  (void)recorrer_filas(s, [&] { tomar_documento(s, docs); });
  return docs;
}

std::vector<std::pair<std::string, Json>> pares_de_consulta(Sentencia& s) {
  std::vector<std::pair<std::string, Json>> pares;
  (void)recorrer_filas(s, [&] { tomar_par(s, pares); });
  return pares;
}

Resultado<std::vector<Json>> todos_los_documentos(Sentencia& s) {
  std::vector<Json> docs;
  if (auto r = recorrer_filas(s, [&] { tomar_documento(s, docs); }); !r) return fallo(std::move(r.error()));
  return docs;
}

Resultado<std::vector<std::pair<std::string, Json>>> todos_los_pares(Sentencia& s) {
  std::vector<std::pair<std::string, Json>> pares;
  if (auto r = recorrer_filas(s, [&] { tomar_par(s, pares); }); !r) return fallo(std::move(r.error()));
  return pares;
}

}  // namespace velantro::bd
