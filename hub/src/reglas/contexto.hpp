// The per-batch context of the rules, and the guard of statements whose failure the rules drop.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bd/operaciones.hpp"
#include "bd/sqlite.hpp"
#include "comun/error.hpp"
#include "comun/tiempo.hpp"
#include "reglas/credenciales.hpp"

namespace velantro {

class SecretosPrevios;   // reglas/secretos.hpp
class PoolVerificacion;  // comun/verificador.hpp

// Made by aplicar_ops before the batch's first operation and handed to every row check.
struct ContextoLote {
  Credenciales credenciales;
  std::map<std::string, std::string> estatus_previos;     // account id -> `estatus` before the batch
  std::set<std::string> cuentas_juntadas;                 // accounts this batch marked "fusionada"
  std::set<std::string> claves_bitacora;                  // "<tipo>:<subject>" already logged in this batch
  bool folio_entregado = false;                           // a paid account received or kept its folio
  std::vector<std::pair<std::string, Fila>> filas_extra;  // (table, row) the rules wrote themselves

  // The clock of the rows the rules write themselves (log entries, the folio counter).
  Reloj reloj;
  // The key derivations done before the store was held; null: none.
  SecretosPrevios* secretos = nullptr;
  // Helps with the code checks left for inside the batch; null: the batch's thread alone.
  PoolVerificacion* verificacion = nullptr;
  // Test seam: runs on the connection right before every statement whose failure is dropped.
  std::function<void(bd::Conexion&)> antes_de_descartable;
  // Set once a dropped failure (or something else) ended the batch's transaction: the batch
  // must then fail, or every later write would commit on its own.
  std::optional<Error> transaccion_perdida;

  std::int64_t ahora() const;
};

// Log entries, reads of session names, the account statuses: their failures are dropped by
// design, but a failure such as a full disk or an I/O error can make SQLite roll the whole
// transaction back by itself. So before such a statement: the transaction must still be open;
// after its failure: the failure is dropped only while the transaction is still open. Either
// way an error here means the batch has to fail (it is also kept in `transaccion_perdida`).
Hecho abrir_descartable(bd::Conexion& c, ContextoLote& ctx);
// The check alone, before any write of the batch: once the transaction is gone a write would
// commit on its own and the batch could no longer be undone whole.
Hecho exigir_transaccion(bd::Conexion& c, ContextoLote& ctx);
Hecho descartar_error(bd::Conexion& c, ContextoLote& ctx, const Error& e);

// The error of a batch whose transaction ended before its end.
Error error_transaccion_perdida();

}  // namespace velantro
