/*
 * Builds the hub's status answer in three widths. A caller that is neither the register nor a
 * known device gets the name and whether a local key is set; a device also gets cloud, network,
 * update and connection state; the register gets the pending approvals and problems on top. The
 * configuration is copied once at the start, so its values in one answer agree with each other.
 */
#include "api/info.hpp"

#include <cstdlib>

#include "acceso/control_acceso.hpp"
#include "acceso/lan.hpp"
#include "acceso/seguridad.hpp"
#include "estado/compartido.hpp"

namespace velantro {
namespace {

// Keeps the member in the answer as null when there is no text, instead of leaving it out.
Json texto_o_nulo(const std::optional<std::string>& t) { return t ? Json(*t) : Json(nullptr); }

}  // namespace

Respuesta api_info(const Hub& hub, Peticion& p) {
  EstadoHub& h = *hub;
  const Config config = copia_config(h);
  const bool caja = p.desde_caja();
  // The test is whether a device is known, not whether it is approved, so one still waiting for
  // approval gets the longer answer.
  if (!caja && !(p.acceso && p.acceso->aparato)) {
    return respuesta_json(200, Json{{"claveLista", !config.clave_hash.empty()},
                                    {"modo", "hub"},
                                    {"nombre", config.nombre},
                                    {"requiereEnlace", true},
                                    {"velantro", true}});
  }

  // A count that cannot be read is shown as 0, so the status page still gets its answer.
  const std::int64_t pendientes = estado_cola(h).value_or(0);
  const std::int64_t rechazadas = rechazadas_nube(h).value_or(0);
  Json nube{{"configurada", config.nube.has_value()},
            {"enLinea", h.nube_en_linea.copia()},
            {"pendientes", pendientes},
            {"rechazadas", rechazadas},
            {"error", texto_o_nulo(h.error_nube.copia())}};
  const auto conexiones = h.conexiones.con([](const auto& c) { return c.size(); });
  Json r{{"velantro", true},
         {"modo", "hub"},
         {"version", VELANTRO_VERSION},
         {"nombre", config.nombre},
         {"idInstalacion", h.id_instalacion},
         {"servicio", url_servicio(h)},
         {"lan", red_local(h, config.ip_preferida)},
         {"nube", std::move(nube)},
         {"aparatos", conexiones},
         {"actualizacion", estado_actualizacion_json(h.actualizacion.copia())},
         {"whatsappMes", Json{{"enviados", config.whatsapp_mes_cuenta}, {"mes", config.whatsapp_mes_clave}}}};
  // Added for the register alone, the list holding just the devices whose approval is still
  // pending.
  if (caja) {
    Json por_aprobar = Json::array();
    for (const auto& a : config.aparatos) {
      if (!a.aprobado)
        por_aprobar.push_back(Json{{"creado", a.creado}, {"id", a.id}, {"ip", a.ip}, {"nombre", a.nombre}});
    }
    r["seguridadPendiente"] = seguridad_pendiente(h);
    r["aparatosPorAprobar"] = std::move(por_aprobar);
    r["problema"] = texto_o_nulo(h.problema.copia());
  }
  return respuesta_json(200, r);
}

}  // namespace velantro
