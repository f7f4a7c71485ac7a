// Small reads and value tests that the rules of every table share.
#pragma once
#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bd/sqlite.hpp"
#include "comun/error.hpp"
#include "comun/json.hpp"
#include "reglas/contexto.hpp"

namespace velantro {

// The stored document; none for no row or a `datos` that is not JSON. `tabla` is one of TABLAS.
Resultado<std::optional<Json>> documento_por_id(bd::Conexion& c, std::string_view tabla, std::string_view id);
// The open shift's document, or none.
Resultado<std::optional<Json>> turno_actual(bd::Conexion& c);
// Whether a shift of this id was closed and archived.
Resultado<bool> turno_archivado(bd::Conexion& c, std::string_view id);

// null, or a number that is +0, -0 or positive and finite.
bool no_negativo(const Json& v);
// The largest money amount a device may write, in pesos. Far above any till, and small enough that
// no sum of a register's amounts comes near the largest double.
inline constexpr double IMPORTE_MAXIMO = 1e12;
inline constexpr std::string_view IMPORTE_NO_VALIDO = "El importe no es válido";
// A number above IMPORTE_MAXIMO.
bool importe_excesivo(const Json& v);
// The amount may be written: within the limit, or kept exactly as stored (a row written before
// the limit must stay editable, so that the bad amount can be taken away).
bool importe_admisible(const Json& v, const Json& guardado);
// The same for the member `campo` of every element of the list `lista`: an element above the
// limit passes only when `guardada` (a list, or anything else for none) holds it unchanged.
bool importes_admisibles(const Json& lista, const Json& guardada, std::string_view campo);
// null, or {"tipo": "porcentaje" (valor <= 100) | "monto", "valor": finite >= 0 (absent counts 0)}.
bool descuento_valido(const Json& v);
// `ajustes.seguridad.pide.<accion>` is the JSON value true.
bool pide_autorizacion(const Json& ajustes, std::string_view accion);

struct EmpleadoEnSesion {
  std::string nombre;
  std::string id;
  auto operator<=>(const EmpleadoEnSesion&) const = default;
};
// Every session employee with a name, sorted by name (bytewise) and then id; missing employees,
// failed reads and empty names are left out.
std::vector<EmpleadoEnSesion> empleados_en_sesion(bd::Conexion& c, ContextoLote& ctx);

// The `nombre` of every session employee, bytewise sorted, without duplicates; missing
// employees, failed reads and empty names are left out.
std::vector<std::string> nombres_en_sesion(bd::Conexion& c, ContextoLote& ctx);

// Who a log entry the hub writes names: the session employee whose normalised name equals
// what the device sent (`dicho`), else the first one by name, keeping `dicho` as `dijo`. With
// no session employee, the device's text (`id` empty).
struct Autor {
  std::string por;
  std::string id;    // the employee's id, "" when no session employee backs the name
  std::string dijo;  // the device's text when it named nobody of the session, else ""
};
Autor autor_de_sesion(const std::vector<EmpleadoEnSesion>& sesion, std::string_view dicho);
// The session employee whose normalised name equals `dicho`; none when nobody's does.
const EmpleadoEnSesion* empleado_nombrado(const std::vector<EmpleadoEnSesion>& sesion, std::string_view dicho);

// A copy without the members whose (normalized) value is null or an empty object, at every
// depth of objects; arrays are copied as they are.
Json normalizar_documento(const Json& v);

}  // namespace velantro
