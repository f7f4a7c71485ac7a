/*
 * Decides whether a device write may touch a table, then hands the row to that table's rules.
 * derechos_previos comes first and asks for a session or an administrator; reglas_tabla later
 * picks one rule function by table name. A refusal travels as the error of the result, while a
 * Paso tells the caller how to end the row.
 */
#include "reglas/tablas.hpp"

#include "bd/almacen.hpp"
#include "reglas/por_tabla.hpp"

namespace velantro {
namespace {

constexpr std::string_view SESION_TERMINADA = "Tu sesión terminó: vuelve a entrar con tu código";

// Employee codes were checked and hashed by the secrets step; the right itself was already
// required before that step, and is kept here so the table's rule reads complete.
Resultado<Paso> reglas_empleados(ContextoLote& ctx, RevisionFila&) {
  if (auto r = exigir_admin(ctx.credenciales); !r) return fallo(std::move(r.error()));
  return Paso::final_comun;
}

}  // namespace

Hecho exigir_sesion(const Credenciales& cred, std::string_view tabla) {
  if (cred.desde_caja && bd::en_lista(bd::TABLAS_SIN_SESION, tabla)) return {};
  // One zone of any kind is enough here; which zone a table needs is not looked at.
  if (cred.admin || !cred.zonas.empty()) return {};
  return fallo(Rechazo(std::string(SESION_TERMINADA)));
}

Hecho exigir_admin(const Credenciales& cred) {
  if (cred.admin) return {};
  return fallo(Rechazo(std::string(SOLO_ADMINISTRACION)));
}

Hecho derechos_previos(const Credenciales& cred, std::string_view tabla) {
  // The session is tested first, so a request without one is told to log in again, for `empleados`
  // too, rather than that only administrators may write.
  if (auto r = exigir_sesion(cred, tabla); !r) return r;
  if (tabla == "empleados") return exigir_admin(cred);
  return {};
}

Resultado<Paso> reglas_tabla(bd::Conexion& c, ContextoLote& ctx, RevisionFila& r) {
  // Names must match exactly. One with no branch below falls through to the administrators' rules,
  // so a table added without its own branch gets those.
  const std::string_view t = r.tabla;
  if (t == "cuentas") return reglas_cuentas(c, ctx, r);
  if (t == "lineas") return reglas_lineas(c, ctx, r);
  if (t == "pedidos") return reglas_pedidos(ctx, r);
  if (t == "mesas") return reglas_mesas(c, ctx, r);
  if (t == "eventos") return reglas_eventos(ctx, r);
  if (t == "bitacora") return reglas_bitacora(c, ctx, r);
  if (t == "ajustes") return reglas_ajustes(ctx, r);
  if (t == "turnos") return reglas_turnos(c, ctx, r);
  if (t == "cortes") return reglas_cortes();
  if (t == "empleados") return reglas_empleados(ctx, r);
  if (t == "insumos") return reglas_insumos(ctx, r);
  if (t == "gastos") return reglas_gastos(ctx, r);
  if (t == "checadas" || t == "jornadas") return reglas_checadas(c, ctx, r);
  if (t == "clientes") return reglas_clientes(ctx);
  if (t == "reservaciones") return reglas_reservaciones(ctx, r);
  if (t == "compras") return reglas_compras(c, ctx, r);
  if (t == "declaraciones") return reglas_declaraciones(c, ctx, r);
  // estaciones, categorias, productos, promos, secciones, facturas, seccionesInventario,
  // proveedores, ordenesCompra, equivalencias.
  return reglas_de_administracion(ctx, r);
}

}  // namespace velantro
