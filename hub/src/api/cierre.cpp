/*
 * Closes the shift in the database and then tells the connected screens. The route reads the body,
 * requires admin rights and hands over to the shared closing step, which checks no rights itself,
 * so any other caller must do that first.
 */
#include "api/cierre.hpp"

#include <utility>

#include "acceso/sesiones.hpp"
#include "estado/compartido.hpp"
#include "estado/eventos.hpp"
#include "http/cuerpo_json.hpp"
#include "reglas/cierre.hpp"

namespace velantro {
namespace {

constexpr std::string_view SOLO_ADMIN_CIERRE =
    "El turno se cierra en Administración (con el código de quien lo cierra)";

}  // namespace

// `corte` must be present, but its value is not examined here: even null passes on to the close.
Resultado<Cierre> cierre_de_json(const Json& v) {
  auto campos = Campos::de(v, "Cierre");
  if (!campos) return fallo(std::move(campos.error()));
  auto it = v.find("corte");
  if (it == v.end()) return fallo("missing field `corte`");
  auto de = campos->texto_opcional("de");
  if (!de) return fallo(std::move(de.error()));
  return Cierre{*it, de->value_or("")};
}

Respuesta cerrar_y_avisar(const Hub& hub, const Cierre& cierre) {
  EstadoHub& h = *hub;
  // Read before the database lock is taken; it tells the close whether to queue its operations for
  // the cloud.
  const bool encolar = nube_configurada(h);
  auto ops = h.bd.con([&](bd::Conexion& c) { return cerrar_turno_local(c, cierre.corte, encolar, h.ahora()); });
  // Every failure of the close is the request's: the cashier reads the message and closes again.
  if (!ops) return respuesta_error(ClaseError::general, ops.error());
  emitir_ops(h, *ops, cierre.de);
  // The emptied working tables travel in no operation: every screen reloads.
  emitir(h, Json{{"t", "recargar"}});
  emitir_estado(h);
  // Relies on the close returning the sealed cut as the first row of its first operation.
  return respuesta_json(200, Json{{"corte", ops->front().filas->front().datos}, {"ok", true}});
}

Respuesta api_cerrar_turno(const Hub& hub, Peticion& p) {
  auto cierre = leer_cuerpo<Cierre>(p, cierre_de_json);
  if (!cierre) return std::move(cierre.error());
  // Being on the main register is not enough here: without an admin session or a provider token,
  // the close is refused.
  if (!leer_credenciales(*hub, p).admin) return respuesta_error(ClaseError::prohibido, std::string(SOLO_ADMIN_CIERRE));
  return cerrar_y_avisar(hub, *cierre);
}

}  // namespace velantro
