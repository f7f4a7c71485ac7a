// The register snapshot: every document table a device needs, as one JSON object, built under
// the database lock in one pass so it never holds half of a batch. GET /api/registro
// (api/registro.hpp) serves it.
#pragma once
#include <optional>
#include <vector>

#include "bd/sqlite.hpp"
#include "comun/guardado.hpp"
#include "comun/json.hpp"

namespace velantro {

using CandadoBd = Guardado<bd::Conexion>::Bloqueo;

// {"rev": 1, "ajustes", the 24 lists of TABLAS_REGISTRO (`mesas` by ascending `orden`),
// "turno", "cortes" (newest `fecha` first)}; none when `ajustes` holds no document. Reads only
// the tables it returns (never the log). Any store failure fails the whole snapshot.
Resultado<std::optional<Json>> armar_registro(bd::Conexion& c);
// armar_registro on the locked connection; the lock is released before returning, always.
Resultado<std::optional<Json>> registro_con_candado(CandadoBd candado);
// Every log entry, oldest `hora` first; unreadable rows are left out and a failed step ends the
// list. Only a statement that cannot be prepared fails. Releases the lock before returning.
Resultado<std::vector<Json>> bitacora_completa(CandadoBd candado);

// The order keys of the snapshot, exposed for their tests: `orden` as a signed 64-bit whole
// number (anything else counts 0) and `fecha` as text (anything else counts "").
void ordenar_mesas(std::vector<Json>& mesas);
void ordenar_cortes(std::vector<Json>& cortes);

}  // namespace velantro
