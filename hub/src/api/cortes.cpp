/*
 * Closes a shift automatically at the main register's request and checks the seals of the stored
 * cuts for an administrator. The automatic close reads the settings and the current shift, lets
 * revisar_corte_automatico judge the cut against them and the clock, and then passes it to
 * cerrar_y_avisar. The verification loads the cuts by date and reports how many are sealed and how
 * many seals are broken.
 */
#include "api/cortes.hpp"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "acceso/control_acceso.hpp"
#include "acceso/sesiones.hpp"
#include "api/cierre.hpp"
#include "bd/almacen.hpp"
#include "comun/tiempo.hpp"
#include "extras/hora_corte.hpp"
#include "http/cuerpo_json.hpp"
#include "reglas/ayudas.hpp"
#include "reglas/cierre.hpp"

namespace velantro {
namespace {

// Oldest first by the date inside the document; verificar_sellos receives the cuts in this order.
constexpr std::string_view SQL_CORTES_POR_FECHA =
    "select datos from cortes order by json_extract(datos, '$.fecha') asc";

constexpr std::string_view SOLO_LA_CAJA = "El corte automático solo lo hace la caja principal";
constexpr std::string_view SOLO_ADMIN_CORTES = "Solo Administración";
constexpr std::string_view CERRADO_POR = "Corte automático";

// A zone set on the hub wins; otherwise the system's zone decides what the local hour is.
const date::time_zone* zona_de(const EstadoHub& hub) { return hub.zona ? hub.zona : zona_del_sistema(); }

}  // namespace

Respuesta api_corte_automatico(const Hub& hub, Peticion& p) {
  auto cierre = leer_cuerpo<Cierre>(p, cierre_de_json);
  if (!cierre) return std::move(cierre.error());
  if (!p.desde_caja()) return respuesta_error(ClaseError::prohibido, std::string(SOLO_LA_CAJA));

  EstadoHub& h = *hub;
  // Both documents are read in one database access, so they belong to the same moment. A missing
  // one becomes JSON null, and revisar_corte_automatico has to judge that case.
  auto leidos = h.bd.con([](bd::Conexion& c) -> Resultado<std::pair<Json, Json>> {
    auto ajustes = documento_por_id(c, "ajustes", "unico");
    if (!ajustes) return fallo(std::move(ajustes.error()));
    auto turno = turno_actual(c);
    if (!turno) return fallo(std::move(turno.error()));
    return std::pair{ajustes->value_or(Json(nullptr)), turno->value_or(Json(nullptr))};
  });
  if (!leidos) return respuesta_error(ClaseError::almacen, leidos.error());
  const auto& [ajustes, turno] = *leidos;
  // A reference into cierre, so the change to corte below is part of what cerrar_y_avisar
  // receives.
  Json& corte = cierre->corte;
  if (auto r = revisar_corte_automatico(ajustes, turno, corte, h.ahora(), zona_de(h)); !r)
    return respuesta_error(r.error());
  // Overwrites whatever name the request carried, so the cut is marked as automatic.
  corte["cerradoPor"] = std::string(CERRADO_POR);
  return cerrar_y_avisar(hub, *cierre);
}

Respuesta api_cortes_verificar(const Hub& hub, Peticion& p) {
  if (!leer_credenciales(*hub, p).admin) return respuesta_error(ClaseError::prohibido, std::string(SOLO_ADMIN_CORTES));
  // Read under the lock, hashed after it: the re-sealing of every cut holds up no batch.
  auto cortes = hub->bd.con([](bd::Conexion& c) -> Resultado<std::vector<Json>> {
    auto s = c.preparar(SQL_CORTES_POR_FECHA);
    if (!s) return fallo(std::move(s.error()));
    return bd::todos_los_documentos(*s);
  });
  if (!cortes) return respuesta_error(ClaseError::almacen, cortes.error());
  const VerificacionSellos v = verificar_sellos(*cortes);
  return respuesta_json(200, Json{{"rotos", v.rotos}, {"sellados", v.sellados}});
}

}  // namespace velantro
