// Small RAII wrapper over the SQLite C API: connection, statement, transaction. No exceptions;
// every failure carries SQLite's own message (ClaseError::almacen).
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "comun/error.hpp"

namespace velantro::bd {

class Sentencia;

// The statements a connection keeps prepared, by their text: a batch runs the same few dozen
// again and again, and preparing one costs more than running it.
class CacheSentencias {
 public:
  static constexpr std::size_t MAXIMO = 128;  // past it a text is prepared for its one use

  struct Guardada {
    sqlite3_stmt* st = nullptr;
    bool prestada = false;  // a Sentencia holds it now: a second user of the text gets its own
  };
  CacheSentencias() = default;
  CacheSentencias(const CacheSentencias&) = delete;
  CacheSentencias& operator=(const CacheSentencias&) = delete;
  ~CacheSentencias();

  // The kept statement of that text, or none when it is not kept (or is lent out).
  Guardada* buscar(std::string_view sql);
  // Keeps a statement just prepared; none when the cache is full or the text is already kept.
  Guardada* guardar(std::string_view sql, sqlite3_stmt* st);
  std::size_t tamano() const { return por_texto_.size(); }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, Guardada, Hash, std::equal_to<>> por_texto_;
};

class Conexion {
 public:
  Conexion() = default;
  explicit Conexion(sqlite3* db) : db_(db) {}
  Conexion(Conexion&& o) noexcept : db_(std::exchange(o.db_, nullptr)), cache_(std::move(o.cache_)) {}
  Conexion& operator=(Conexion&& o) noexcept;
  Conexion(const Conexion&) = delete;
  Conexion& operator=(const Conexion&) = delete;
  ~Conexion();

  // Opens read-write, creating the file, without SQLite's per-connection mutex.
  static Resultado<Conexion> abrir(const std::filesystem::path& archivo);
  // Opens an existing file read-only: a reader of its own beside the hub's connection.
  static Resultado<Conexion> abrir_lectura(const std::filesystem::path& archivo);

  // The raw handle, for the store's own files (bd/) only.
  sqlite3* crudo() const { return db_; }
  // Rows the last INSERT, UPDATE or DELETE of this connection changed.
  std::int64_t cambios() const { return sqlite3_changes64(db_); }
  bool abierta() const { return db_ != nullptr; }
  // Runs one or more statements with no bound values.
  Hecho ejecutar(std::string_view sql);
  // A statement kept prepared by the connection when it has one of that text: reset and its
  // values cleared when the Sentencia ends, which must be before the connection does.
  Resultado<Sentencia> preparar(std::string_view sql);
  // Statements kept prepared (for tests).
  std::size_t sentencias_guardadas() const { return cache_ ? cache_->tamano() : 0; }
  // SQLite's message for the connection's last failure.
  std::string mensaje() const;
  // True while no transaction is open.
  bool en_autocommit() const;

 private:
  void cerrar();

  sqlite3* db_ = nullptr;
  std::unique_ptr<CacheSentencias> cache_;
};

class Sentencia {
 public:
  Sentencia() = default;
  Sentencia(sqlite3* db, sqlite3_stmt* st) : db_(db), st_(st) {}
  // One lent by the connection's cache: given back, not finalized.
  Sentencia(sqlite3* db, CacheSentencias::Guardada& g) : db_(db), st_(g.st), prestada_(&g) { g.prestada = true; }
  Sentencia(Sentencia&& o) noexcept
      : db_(o.db_),
        st_(std::exchange(o.st_, nullptr)),
        error_enlace_(std::exchange(o.error_enlace_, SQLITE_OK)),
        prestada_(std::exchange(o.prestada_, nullptr)) {}
  Sentencia& operator=(Sentencia&& o) noexcept;
  Sentencia(const Sentencia&) = delete;
  Sentencia& operator=(const Sentencia&) = delete;
  ~Sentencia();

  // Parameters are numbered from 1, as ?1, ?2 ... Texts are copied (callers pass temporaries).
  // A failed bind is kept and reported by the next paso()/ejecutar(), so a value is never
  // silently left NULL.
  Sentencia& texto(int i, std::string_view v);
  Sentencia& entero(int i, std::int64_t v);
  Sentencia& nulo(int i);

  // One step: true when a row is ready, false when done, or the error.
  Resultado<bool> paso();
  // Steps to the end, for statements that return no rows.
  Hecho ejecutar();
  void reiniciar();

  // Column readers for the current row. columna_texto gives none unless the value's storage
  // class is text (NULL, numbers and blobs are unreadable as a document text).
  std::optional<std::string> columna_texto(int i) const;
  std::int64_t columna_entero(int i) const;
  bool columna_nula(int i) const;

  sqlite3_stmt* crudo() const { return st_; }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* st_ = nullptr;
  int error_enlace_ = SQLITE_OK;  // first failed bind since the last reset
  CacheSentencias::Guardada* prestada_ = nullptr;

  void soltar();
};

// How a transaction takes the write lock. A deferred one takes it at its first write, and a
// reader that then wants to write while another connection writes fails at once: SQLite cannot
// wait there without risking a deadlock, so the busy timeout never applies. An immediate one
// takes the lock at BEGIN, waiting up to the busy timeout.
enum class ModoTransaccion { diferida, inmediata };

// "BEGIN DEFERRED" (or "BEGIN IMMEDIATE") ... "COMMIT"; the destructor rolls back a transaction
// still open. Every transaction that writes begins immediate.
class Transaccion {
 public:
  static Resultado<Transaccion> iniciar(Conexion& c, ModoTransaccion modo = ModoTransaccion::diferida);
  Transaccion(Transaccion&& o) noexcept : c_(std::exchange(o.c_, nullptr)) {}
  Transaccion(const Transaccion&) = delete;
  Transaccion& operator=(const Transaccion&) = delete;
  Transaccion& operator=(Transaccion&&) = delete;
  ~Transaccion();

  Hecho confirmar();
  // Rolls back now when a transaction is still open; ignores the rollback's own error.
  void abandonar();

 private:
  explicit Transaccion(Conexion& c) : c_(&c) {}
  Conexion* c_;
};

}  // namespace velantro::bd
