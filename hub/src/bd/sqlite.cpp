#include "bd/sqlite.hpp"

#include <limits>

namespace velantro::bd {
namespace {

constexpr std::string_view SQL_INICIAR = "BEGIN DEFERRED";
constexpr std::string_view SQL_INICIAR_INMEDIATA = "BEGIN IMMEDIATE";
constexpr std::string_view SQL_CONFIRMAR = "COMMIT";
constexpr std::string_view SQL_DESHACER = "ROLLBACK";

// One connection serves the hub, behind the hub's database lock: SQLite's own mutex would
// only add cost.
constexpr int BANDERAS_APERTURA = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
constexpr int BANDERAS_LECTURA = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;

std::unexpected<Error> fallo_sqlite(std::string mensaje) { return fallo(ErrorAlmacen(std::move(mensaje))); }
std::unexpected<Error> fallo_codigo(int rc) { return fallo_sqlite(sqlite3_errstr(rc)); }

}  // namespace

// ---- CacheSentencias ----

CacheSentencias::~CacheSentencias() {
  for (auto& [sql, g] : por_texto_) sqlite3_finalize(g.st);
}

CacheSentencias::Guardada* CacheSentencias::buscar(std::string_view sql) {
  auto it = por_texto_.find(sql);
  if (it == por_texto_.end() || it->second.prestada) return nullptr;
  return &it->second;
}

CacheSentencias::Guardada* CacheSentencias::guardar(std::string_view sql, sqlite3_stmt* st) {
  if (por_texto_.size() >= MAXIMO) return nullptr;
  auto [it, nueva] = por_texto_.try_emplace(std::string(sql), Guardada{st});
  return nueva ? &it->second : nullptr;
}

// ---- Conexion ----

void Conexion::cerrar() {
  // The kept statements first; close_v2 defers the close until any other statement still alive
  // is finalized.
  cache_.reset();
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

Conexion& Conexion::operator=(Conexion&& o) noexcept {
  if (this != &o) {
    cerrar();
    db_ = std::exchange(o.db_, nullptr);
    cache_ = std::move(o.cache_);
  }
  return *this;
}

Conexion::~Conexion() { cerrar(); }

namespace {

Resultado<Conexion> abrir_con(const std::filesystem::path& archivo, int banderas) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(archivo.string().c_str(), &db, banderas, nullptr);
  if (rc != SQLITE_OK) {
    std::string mensaje = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if (db) sqlite3_close_v2(db);
    return fallo_sqlite(std::move(mensaje));
  }
  return Conexion(db);
}

}  // namespace

Resultado<Conexion> Conexion::abrir(const std::filesystem::path& archivo) {
  return abrir_con(archivo, BANDERAS_APERTURA);
}

Resultado<Conexion> Conexion::abrir_lectura(const std::filesystem::path& archivo) {
  return abrir_con(archivo, BANDERAS_LECTURA);
}

Hecho Conexion::ejecutar(std::string_view sql) {
  if (!db_) return fallo_codigo(SQLITE_MISUSE);
  std::string texto(sql);
  char* error = nullptr;
  int rc = sqlite3_exec(db_, texto.c_str(), nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    std::string mensaje = error ? error : sqlite3_errmsg(db_);
    sqlite3_free(error);
    return fallo_sqlite(std::move(mensaje));
  }
  return {};
}

Resultado<Sentencia> Conexion::preparar(std::string_view sql) {
  if (!db_) return fallo_codigo(SQLITE_MISUSE);
  if (sql.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return fallo_codigo(SQLITE_TOOBIG);
  if (!cache_) cache_ = std::make_unique<CacheSentencias>();
  if (auto* g = cache_->buscar(sql)) return Sentencia(db_, *g);
  sqlite3_stmt* st = nullptr;
  const char* resto = nullptr;
  int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &st, &resto);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(st);
    return fallo_sqlite(sqlite3_errmsg(db_));
  }
  // Only comments or white space: nothing to run, which is a caller's mistake.
  if (!st) return fallo_codigo(SQLITE_MISUSE);
  // Only a text that is one whole statement is kept: the rest of another would never run.
  const bool entera = resto == sql.data() + sql.size();
  if (auto* g = entera ? cache_->guardar(sql, st) : nullptr) return Sentencia(db_, *g);
  return Sentencia(db_, st);
}

std::string Conexion::mensaje() const { return db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(SQLITE_MISUSE); }

bool Conexion::en_autocommit() const { return !db_ || sqlite3_get_autocommit(db_) != 0; }

// ---- Sentencia ----

void Sentencia::soltar() {
  if (!prestada_) {
    sqlite3_finalize(st_);
  } else if (st_) {
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
    prestada_->prestada = false;
  }
  st_ = nullptr;
  prestada_ = nullptr;
}

Sentencia& Sentencia::operator=(Sentencia&& o) noexcept {
  if (this != &o) {
    soltar();
    db_ = o.db_;
    st_ = std::exchange(o.st_, nullptr);
    error_enlace_ = std::exchange(o.error_enlace_, SQLITE_OK);
    prestada_ = std::exchange(o.prestada_, nullptr);
  }
  return *this;
}

Sentencia::~Sentencia() { soltar(); }

Sentencia& Sentencia::texto(int i, std::string_view v) {
  // A string_view's data may be null for an empty text, which SQLite would bind as NULL.
  const char* datos = v.data() ? v.data() : "";
  int rc = sqlite3_bind_text64(st_, i, datos, v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (rc != SQLITE_OK && error_enlace_ == SQLITE_OK) error_enlace_ = rc;
  return *this;
}

Sentencia& Sentencia::entero(int i, std::int64_t v) {
  int rc = sqlite3_bind_int64(st_, i, v);
  if (rc != SQLITE_OK && error_enlace_ == SQLITE_OK) error_enlace_ = rc;
  return *this;
}

Sentencia& Sentencia::nulo(int i) {
  int rc = sqlite3_bind_null(st_, i);
  if (rc != SQLITE_OK && error_enlace_ == SQLITE_OK) error_enlace_ = rc;
  return *this;
}

Resultado<bool> Sentencia::paso() {
  if (!st_) return fallo_codigo(SQLITE_MISUSE);
  if (error_enlace_ != SQLITE_OK) return fallo_codigo(error_enlace_);
  int rc = sqlite3_step(st_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return fallo_sqlite(db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
}

Hecho Sentencia::ejecutar() {
  for (;;) {
    auto r = paso();
    if (!r) return fallo(std::move(r.error()));
    if (!*r) break;
  }
  // Done: release the statement's hold on the database right away.
  sqlite3_reset(st_);
  return {};
}

void Sentencia::reiniciar() {
  sqlite3_reset(st_);
  error_enlace_ = SQLITE_OK;
}

std::optional<std::string> Sentencia::columna_texto(int i) const {
  if (sqlite3_column_type(st_, i) != SQLITE_TEXT) return std::nullopt;
  const unsigned char* t = sqlite3_column_text(st_, i);
  if (!t) return std::nullopt;  // out of memory while converting
  return std::string(reinterpret_cast<const char*>(t), static_cast<std::size_t>(sqlite3_column_bytes(st_, i)));
}

std::int64_t Sentencia::columna_entero(int i) const { return sqlite3_column_int64(st_, i); }

bool Sentencia::columna_nula(int i) const { return sqlite3_column_type(st_, i) == SQLITE_NULL; }

// ---- Transaccion ----

Resultado<Transaccion> Transaccion::iniciar(Conexion& c, ModoTransaccion modo) {
  const auto sql = modo == ModoTransaccion::inmediata ? SQL_INICIAR_INMEDIATA : SQL_INICIAR;
  if (auto r = c.ejecutar(sql); !r) return fallo(std::move(r.error()));
  return Transaccion(c);
}

Transaccion::~Transaccion() { abandonar(); }

Hecho Transaccion::confirmar() {
  if (!c_) return fallo_codigo(SQLITE_MISUSE);
  if (auto r = c_->ejecutar(SQL_CONFIRMAR); !r) return r;  // still open: the destructor rolls back
  // Committed: this object no longer owns any transaction of the connection.
  c_ = nullptr;
  return {};
}

void Transaccion::abandonar() {
  if (!c_) return;
  // SQLite may already have ended the transaction itself (for instance after a full disk);
  // a ROLLBACK then would fail, and could only ever touch a transaction that is not ours.
  if (!c_->en_autocommit()) (void)c_->ejecutar(SQL_DESHACER);
  c_ = nullptr;
}

}  // namespace velantro::bd
