// Employee sessions: the table of live sessions (kept only as token digests, saved to meta
// "sesiones"), the caller's rights from its headers, and the employee lookup by code.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bd/sqlite.hpp"
#include "comun/json.hpp"
#include "estado/estado.hpp"
#include "estado/tipos.hpp"
#include "http/http.hpp"
#include "reglas/credenciales.hpp"

namespace velantro {

inline constexpr std::int64_t DURACION_SESION_MS = 43200000;
inline constexpr std::int64_t DURACION_CHECADOR_MS = 180000;
inline constexpr std::size_t MAX_TOKENS_SESION = 12;

// `esDueno` is the boolean true.
bool es_dueno(const Json& empleado);
// The owner, or `zonas` holds "admin".
bool es_admin(const Json& empleado);
// The text elements of `zonas`, in order.
std::vector<std::string> zonas_de(const Json& empleado);
// `activo` is not the boolean false.
bool esta_activo(const Json& empleado);

// Rights from the "x-sesion", "x-permiso" and "x-super" texts; expired entries give nothing.
Credenciales resolver_credenciales(EstadoHub& hub, std::string_view sesiones, std::string_view permiso,
                                   std::string_view super);
// The same from the request's headers (a header whose value is not visible ASCII is absent), with
// `desde_caja` from the request.
Credenciales leer_credenciales(EstadoHub& hub, const Peticion& p);

// The first active employee, in stored order, whose code `codigo` opens; none for an empty
// code. `primero` (an employee id) is checked before the others: a login on a device usually
// repeats the last one there. The checks run outside every lock.
std::optional<Json> buscar_empleado_por_codigo(EstadoHub& hub, std::string_view codigo,
                                               const std::optional<std::string>& primero = std::nullopt);

// Writes the table to meta "sesiones"; a failed write is ignored. Never called with the
// sessions or the database lock held. A copy taken earlier never overwrites a later one.
void guardar_sesiones(EstadoHub& hub);

// Every session of the employee gets these zones and admin flag (`conservar`), or is removed;
// the table is then saved when it changed.
void actualizar_sesiones_empleado(EstadoHub& hub, std::string_view empleado_id, bool conservar,
                                  const std::vector<std::string>& zonas, bool admin);

// The saved table for the start-up: sessions whose `hasta` is later than `ahora`; nothing when
// the value is missing or does not read as a table of sessions.
std::map<std::string, SesionEmp> sesiones_guardadas(bd::Conexion& c, std::int64_t ahora);

}  // namespace velantro
