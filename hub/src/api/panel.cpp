/*
 * Binds the panel routes to the state: reading returns its JSON, while posting parses the body
 * before handing over the change.
 */
#include "api/panel.hpp"

#include "http/cuerpo_json.hpp"
#include "panel/ajustes_panel.hpp"

namespace velantro {

Respuesta api_panel_get(const Hub& hub, Peticion&) { return respuesta_json(200, estado_panel_json(*hub)); }

Respuesta api_panel_post(const Hub& hub, Peticion& p) {
  auto entrada = leer_cuerpo<PanelEntrante>(p, panel_entrante);
  if (!entrada) return std::move(entrada.error());
  return cambiar_panel(*hub, *entrada);
}

}  // namespace velantro
