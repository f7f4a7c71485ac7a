// Putting a register back from a backup's snapshot: every document the register lacks is
// added, in one transaction; nothing stored is ever deleted or overwritten. The snapshot is read
// from its text one document at a time, twice: a validation pass that refuses the whole restore
// before anything is written, then the inserts.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bd/sqlite.hpp"
#include "comun/error.hpp"
#include "comun/json.hpp"

namespace velantro {

inline constexpr std::string_view MENSAJE_IDS_NO_VALIDOS = "El respaldo trae filas con un identificador no válido";
inline constexpr std::string_view MENSAJE_CODIGOS_NO_ACEPTADOS = "El respaldo trae códigos que la caja no acepta";
// Ids the restore takes: what a batch takes (1 to 200 bytes) without a control character, since
// no device could ever change or delete a row whose id it cannot send.
bool id_restaurable(std::string_view id);
// A code text the restore keeps: anything but a secret text of another form than the hub's own
// ("pbkdf2$60000$" + 32 lower-case hex of salt + "$" + 64 of hash). A clear code is checked
// later as any new code; a bare 64-hex digest (the older form) is kept.
bool codigo_restaurable(const Json& codigo);

// What the validation pass learned: each restored employee's code text, for the comparison with
// the stored ones.
struct RevisionRespaldo {
  std::vector<std::pair<std::string, std::string>> codigos;  // employee id, code text
};

// The validation pass over the snapshot's text, with no lock held: a malformed text (its detail),
// an id that id_restaurable refuses (MENSAJE_IDS_NO_VALIDOS), a code that codigo_restaurable
// refuses or two employees with one code text (MENSAJE_CODIGOS_NO_ACEPTADOS) fail it.
Resultado<RevisionRespaldo> revisar_respaldo(std::string_view registro);

// The inserts of a snapshot that passed revisar_respaldo, in one transaction; a restored code
// equal (as text) to another stored employee's refuses it all (MENSAJE_CODIGOS_NO_ACEPTADOS).
Resultado<std::int64_t> restaurar_texto(bd::Conexion& c, std::string_view registro, const RevisionRespaldo& revision,
                                        bool encolar, std::int64_t ahora);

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
// SQLite's message (ClaseError::almacen). Both passes, for a snapshot already in memory.
Resultado<std::int64_t> restaurar_registro(bd::Conexion& c, const Json& registro, bool encolar, std::int64_t ahora);

}  // namespace velantro
