/*
 * Small helpers that the table rules share for authorisation checks, copying members, showing
 * money and reading session names.
 */
#include "reglas/por_tabla.hpp"

#include <fmt/format.h>

#include <cmath>

#include "reglas/ayudas.hpp"

namespace velantro {

bool sin_codigo(const ContextoLote& ctx, const RevisionFila& r, std::string_view accion) {
  return pide_autorizacion(r.ajustes, accion) && !ctx.credenciales.permiso;
}

void igualar_miembro(Json& destino, const Json& origen, std::string_view nombre) {
  const Json& v = miembro(origen, nombre);
  const bool tiene = origen.is_object() && origen.contains(nombre);
  if (tiene) {
    // A null destination becomes an object so the member has somewhere to go; any other non-object
    // is left as it is.
    if (destino.is_null()) destino = Json::object();
    if (destino.is_object()) destino[std::string(nombre)] = v;
  } else if (destino.is_object()) {
    destino.erase(std::string(nombre));
  }
}

std::string con_dos_decimales(double x) { return fmt::format("{:.2f}", x + 0.0); }

Json porcentaje_de_descuento(const Json& descuento, double base) {
  const Json& valor = miembro(descuento, "valor");
  if (texto_de(descuento, "tipo") == "porcentaje") return valor.is_number() ? valor : Json(0);
  // Written as a negation so that a NaN base also ends here.
  if (!(base > 0.0)) return Json(100);
  // Scaling by 1000 and dividing by 10 keeps one decimal: 50 off 300 gives round(166.67) / 10 =
  // 16.7.
  const double p = std::round(numero_de(valor) / base * 1000.0) / 10.0;
  return std::isfinite(p) ? Json(p) : Json();
}

Resultado<std::vector<std::string>> nombres_de_la_sesion(bd::Conexion& c, ContextoLote& ctx) {
  auto nombres = nombres_en_sesion(c, ctx);
  // Tested before the names are returned, so a lost transaction wins over whatever the read gave.
  if (ctx.transaccion_perdida) return fallo(*ctx.transaccion_perdida);
  return nombres;
}

}  // namespace velantro
