// Rights and rules of each table: the step of the row check that depends on the table. One
// function per table (or group of tables), chosen by reglas_tabla.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "bd/operaciones.hpp"
#include "bd/sqlite.hpp"
#include "comun/error.hpp"
#include "comun/json.hpp"
#include "reglas/contexto.hpp"

namespace velantro {

// How a table's rules end a row.
enum class Paso {
  final_comun,  // the common ending: skip when the stored row equals `documento`, else write it
  saltar,       // write nothing
  escribir,     // write `documento` as it is now
};

// One row under check, as the frame hands it to the table's rules.
struct RevisionFila {
  std::string_view tabla;
  const Fila& fila;
  const std::optional<Json>& antes;     // the row's `antes`
  const std::optional<Json>& guardado;  // S: the stored document, none for a new row
  Json& documento;                      // D: merged, with its id and secrets; the rules may change it
  const Json& ajustes;                  // the settings document "unico", or null
  const std::optional<Json>& turno;     // the open shift's document, or none
  const std::string& turno_id;          // the open shift's `id` text, "" when none is open
};

// Step 9 of the row check, for device writes only (the hub's own writes never get here).
Resultado<Paso> reglas_tabla(bd::Conexion& c, ContextoLote& ctx, RevisionFila& r);

// Rights the frame checks for a device write before anything else looks at the row (so before
// secrets are hashed or compared): a live session (the main register may write `ajustes`,
// `reservaciones` and `bitacora` without one), and an administrator for `empleados`.
Hecho derechos_previos(const Credenciales& cred, std::string_view tabla);

// "Tu sesión terminó: vuelve a entrar con tu código" unless the request may write the table.
Hecho exigir_sesion(const Credenciales& cred, std::string_view tabla);
// "Solo Administración puede cambiar eso" unless `admin`.
Hecho exigir_admin(const Credenciales& cred);

}  // namespace velantro
