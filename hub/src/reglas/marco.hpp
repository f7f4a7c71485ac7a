// The row check every upserted row goes through: merge, counters, id, secrets, rights, the
// table's rules and the common ending.
#pragma once
#include <optional>
#include <string_view>

#include "bd/operaciones.hpp"
#include "bd/sqlite.hpp"
#include "comun/error.hpp"
#include "comun/json.hpp"
#include "reglas/contexto.hpp"

namespace velantro {

// The document to write, none to skip the row, or the error that fails the batch (a Rechazo,
// a plain error of the secrets step, or a store error).
using Veredicto = Resultado<std::optional<Json>>;

// Whether a write by the hub itself (a system batch, a restore) must be skipped to keep the
// shift history whole: it never replaces a cut, never brings back an archived shift or its
// accounts, and never adds rows to accounts that are gone. `guardado`: the row stored under `id`.
Resultado<bool> saltar_por_historial(bd::Conexion& c, std::string_view tabla, std::string_view id,
                                     const std::optional<Json>& guardado, const Json& d);

// Runs inside the batch's transaction; `tabla` is one of TABLAS.
Veredicto revisar_fila(bd::Conexion& c, ContextoLote& ctx, std::string_view tabla, const Fila& fila,
                       const std::optional<Json>& antes);

}  // namespace velantro
