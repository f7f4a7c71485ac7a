// The one way a batch of operations reaches the store: checked row by row, written, queued for
// the cloud and committed in one transaction, or not at all.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bd/operaciones.hpp"
#include "bd/sqlite.hpp"
#include "comun/error.hpp"
#include "comun/json.hpp"
#include "reglas/contexto.hpp"
#include "reglas/credenciales.hpp"

namespace velantro {

// The longest row id a batch takes, in bytes (an empty one is refused too).
inline constexpr std::size_t LARGO_MAXIMO_ID = 200;

struct ResultadoLote {
  // What was written or deleted, in batch order, then one operation per row the rules wrote.
  std::vector<Operacion> aplicadas;
  // The rows now stored in another form than the one sent, then the rules' own rows.
  std::vector<Operacion> corregidas;
  // The batch's id was found among those already applied: nothing was written.
  bool repetida = false;
};

// What the batch takes from its surroundings besides the connection.
struct EntornoLote {
  Reloj reloj;  // the batch time and the rules' clock; empty: the system clock
  // The `actualizado` stored for the batch's own upserted rows instead of the batch time: a row
  // taken from the cloud keeps the cloud's time, so a later cloud change compares with it and
  // not with this computer's clock. The rules' own rows keep the batch time.
  std::optional<std::int64_t> actualizado;
  // Test seam: runs right before every statement whose failure the batch drops.
  std::function<void(bd::Conexion&)> antes_de_descartable;
  // The batch's id: looked up right after BEGIN and noted, with the digest of the operations,
  // before COMMIT, so a refused or failed batch leaves no id. Found with the same digest: a
  // resend, nothing is written. Found with another: a Conflicto (409), nothing is written.
  std::optional<std::string> id_lote;
  // The key derivations of the batch's new codes, made before the lock (preparar_secretos); null: none.
  SecretosPrevios* secretos = nullptr;
  // The code-checking pool for the checks left for inside the batch; null: this thread alone.
  PoolVerificacion* verificacion = nullptr;
};

// The caller holds the database lock for the whole call. `encolar`: queue every applied
// operation in cola_nube. Errors: a Rechazo (409) or a plain error (400), the first in batch
// order; nothing of a failed batch remains.
Resultado<ResultadoLote> aplicar_ops(bd::Conexion& c, const std::vector<Operacion>& ops, bool encolar,
                                     const Credenciales& cred, const EntornoLote& entorno = {});

// aplicar_ops without its BEGIN and COMMIT, for a caller that holds a transaction open (a
// savepoint of a group of batches). A failure may leave writes of the batch behind: the caller
// rolls them back.
Resultado<ResultadoLote> aplicar_en_transaccion(bd::Conexion& c, const std::vector<Operacion>& ops, bool encolar,
                                                const Credenciales& cred, const EntornoLote& entorno = {});

// The answer of a successful batch: {"aplicadas": n, "corregidas": [...], "ok": true}, the
// corrected rows with their secrets hidden.
Json respuesta_ops(const ResultadoLote& r);

}  // namespace velantro
