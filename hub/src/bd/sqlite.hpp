// Small RAII wrapper over the SQLite C API: connection, statement, transaction. No exceptions;
// every failure carries SQLite's own message (ClaseError::almacen).
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "comun/error.hpp"

namespace velantro::bd {

class Sentencia;

class Conexion {
 public:
  Conexion() = default;
  explicit Conexion(sqlite3* db) : db_(db) {}
  Conexion(Conexion&& o) noexcept : db_(std::exchange(o.db_, nullptr)) {}
  Conexion& operator=(Conexion&& o) noexcept;
  Conexion(const Conexion&) = delete;
  Conexion& operator=(const Conexion&) = delete;
  ~Conexion();

  // Opens read-write, creating the file, without SQLite's per-connection mutex.
  static Resultado<Conexion> abrir(const std::filesystem::path& archivo);

  sqlite3* crudo() const { return db_; }
  bool abierta() const { return db_ != nullptr; }
  // Runs one or more statements with no bound values.
  Hecho ejecutar(std::string_view sql);
  Resultado<Sentencia> preparar(std::string_view sql);
  // SQLite's message for the connection's last failure.
  std::string mensaje() const;
  // True while no transaction is open.
  bool en_autocommit() const;

 private:
  sqlite3* db_ = nullptr;
};

class Sentencia {
 public:
  Sentencia() = default;
  Sentencia(sqlite3* db, sqlite3_stmt* st) : db_(db), st_(st) {}
  Sentencia(Sentencia&& o) noexcept
      : db_(o.db_), st_(std::exchange(o.st_, nullptr)), error_enlace_(std::exchange(o.error_enlace_, SQLITE_OK)) {}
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
