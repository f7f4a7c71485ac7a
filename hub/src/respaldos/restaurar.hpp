// Putting a register back from a backup's snapshot: every document the register lacks is
// added, in one transaction; nothing stored is ever deleted or overwritten.
#pragma once
#include <cstdint>
#include <string_view>

#include "bd/sqlite.hpp"
#include "comun/error.hpp"
#include "comun/json.hpp"

namespace velantro {

struct ContextoRestauracion {
  std::int64_t ahora = 0;  // every row and queue entry of one restore carries this instant
  bool encolar = false;    // a cloud is configured: each added document is queued for it
  std::int64_t repuestas = 0;
};

// Adds the document unless a row of that id is there, or the shift history forbids it (an
// archived shift or its accounts, a second open shift, rows of an account that is gone): those
// are skipped and not counted. The caller holds the transaction.
Hecho insertar_si_falta(bd::Conexion& c, ContextoRestauracion& ctx, std::string_view tabla, std::string_view id,
                        const Json& documento);

// The whole restore of a snapshot (`ajustes`, the 24 lists, `cortes`, `bitacora`, `turno`; any
// other member, or one of another form, is ignored) in one transaction: the number of documents
// added, or the first error with nothing kept. A refused secret is a Rechazo; store errors keep
// SQLite's message (ClaseError::almacen).
Resultado<std::int64_t> restaurar_registro(bd::Conexion& c, const Json& registro, bool encolar, std::int64_t ahora);

}  // namespace velantro
