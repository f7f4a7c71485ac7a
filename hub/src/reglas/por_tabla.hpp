// The rules of each document table (step 9 of the row check), one function per table or group
// of tables, and the reads and tests they share. reglas_tabla chooses among them.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bd/sqlite.hpp"
#include "comun/error.hpp"
#include "comun/json.hpp"
#include "reglas/contexto.hpp"
#include "reglas/tablas.hpp"

namespace velantro {

inline constexpr std::string_view SOLO_ADMINISTRACION = "Solo Administración puede cambiar eso";
inline constexpr std::string_view DESCUENTO_CON_CODIGO = "El descuento necesita el código de autorización";

// The settings ask for the authorisation code for `accion` and the batch does not carry it.
bool sin_codigo(const ContextoLote& ctx, const RevisionFila& r, std::string_view accion);

// Accounts and their lines.
Resultado<Paso> reglas_cuentas(bd::Conexion& c, ContextoLote& ctx, RevisionFila& r);
Resultado<Paso> reglas_lineas(bd::Conexion& c, ContextoLote& ctx, RevisionFila& r);

// Settings, shifts and cuts.
Resultado<Paso> reglas_ajustes(ContextoLote& ctx, RevisionFila& r);
Resultado<Paso> reglas_turnos(bd::Conexion& c, ContextoLote& ctx, RevisionFila& r);
Resultado<Paso> reglas_cortes();

// The catalogue and staff tables only an administrator writes (`empleados` has its own).
Resultado<Paso> reglas_de_administracion(ContextoLote& ctx, RevisionFila& r);
Resultado<Paso> reglas_insumos(ContextoLote& ctx, RevisionFila& r);

// The dining room's tables.
Resultado<Paso> reglas_mesas(bd::Conexion& c, ContextoLote& ctx, RevisionFila& r);
Resultado<Paso> reglas_pedidos(ContextoLote& ctx, RevisionFila& r);
Resultado<Paso> reglas_eventos(ContextoLote& ctx, RevisionFila& r);
Resultado<Paso> reglas_clientes(ContextoLote& ctx);
Resultado<Paso> reglas_reservaciones(ContextoLote& ctx, RevisionFila& r);

// Money and staff records.
Resultado<Paso> reglas_gastos(ContextoLote& ctx, RevisionFila& r);
// The time clock's marks and the worked days they make (reglas/checador.cpp).
Resultado<Paso> reglas_checadas(bd::Conexion& c, ContextoLote& ctx, RevisionFila& r);
Resultado<Paso> reglas_compras(bd::Conexion& c, ContextoLote& ctx, RevisionFila& r);
Resultado<Paso> reglas_declaraciones(bd::Conexion& c, ContextoLote& ctx, RevisionFila& r);

// Log entries sent by devices.
Resultado<Paso> reglas_bitacora(bd::Conexion& c, ContextoLote& ctx, RevisionFila& r);

// ---- shared by the rules above ----

// The payment step of an account going "pagada": covered total, area methods, folio.
Hecho revisar_cobro(bd::Conexion& c, ContextoLote& ctx, RevisionFila& r);

// The `porcentaje` a discount log entry records: the percentage itself, else the amount's share
// of `base` to one decimal (100 when there is no base); null when it is not finite.
Json porcentaje_de_descuento(const Json& descuento, double base);

// What the register itself shows as the account's total: the document over its standing lines
// in the store (those written earlier in the batch included) and every promotion.
Resultado<double> total_en_caja(bd::Conexion& c, const Json& cuenta);

// False when a payment of more than 0 uses a method the area does not take ("Dólares" passes
// where "Efectivo" does); true when `pagos` is not a list.
bool forma_de_pago_aceptada(const Json& pagos, const Json& metodos);

// The dining area (an element of `ajustes.cargosArea`) of the table `mesa_id`, or null when the
// table is missing, has no area or the area is not listed.
Resultado<Json> area_de_mesa(bd::Conexion& c, const Json& ajustes, std::string_view mesa_id);

// The settings a device at the main register may change on its own: only the exchange rate and
// the sent-mail marks (the folio counter is the store's anyway).
bool solo_cambios_de_caja(const Json& entrante, const Json& guardado);
// Only the notices and cancellation codes of an existing reservation changed.
bool solo_cambian_avisos(const std::optional<Json>& guardado, const Json& entrante);

// `destino`'s member made exactly as `origen`'s: copied when `origen` has it, removed when not.
void igualar_miembro(Json& destino, const Json& origen, std::string_view nombre);

// A member read as a number: 0 when absent or not a number.
inline double numero_de(const Json& v) { return v.is_number() ? v.get<double>() : 0.0; }
// An amount with two decimals, as messages and log texts show money ("99.94"; never "-0.00").
std::string con_dos_decimales(double x);

// The request holds this zone.
inline bool con_zona(const ContextoLote& ctx, std::string_view zona) {
  return ctx.credenciales.zonas.contains(std::string(zona));
}

inline std::unexpected<Error> rechazo(std::string_view mensaje) { return fallo(Rechazo(std::string(mensaje))); }

// Names of the request's session employees; fails only when the batch's transaction is gone.
Resultado<std::vector<std::string>> nombres_de_la_sesion(bd::Conexion& c, ContextoLote& ctx);

}  // namespace velantro
