/*
 * Builds the router: it ties each path and method to its handler and policy, sets the web files as
 * the fallback and wraps everything in layers. A request passes the header layers, then
 * compression, then access control, and only then reaches a route or the fallback; the answer
 * travels back the opposite way. Handlers hold their own handle of the state, so the router does
 * not depend on the caller's.
 */
#include "api/rutas.hpp"

#include <string>
#include <utility>

#include "acceso/control_acceso.hpp"
#include "api/actualizacion.hpp"
#include "api/aparatos.hpp"
#include "api/bitacora.hpp"
#include "api/cierre.hpp"
#include "api/configuracion.hpp"
#include "api/correo.hpp"
#include "api/cortes.hpp"
#include "api/enlace.hpp"
#include "api/entrar.hpp"
#include "api/imprimir.hpp"
#include "api/info.hpp"
#include "api/nube.hpp"
#include "api/ops.hpp"
#include "api/panel.hpp"
#include "api/primer_arranque.hpp"
#include "api/registro.hpp"
#include "api/respaldos.hpp"
#include "api/super.hpp"
#include "api/timbrado.hpp"
#include "api/tipo_cambio.hpp"
#include "api/verificar.hpp"
#include "api/whatsapp.hpp"
#include "api/ws.hpp"
#include "http/archivos_web.hpp"
#include "http/compresion.hpp"
#include "http/servir_carpeta.hpp"

namespace velantro {

namespace {

using Api = Respuesta (*)(const Hub&, Peticion&);

// Each handler gets its own handle of the state.
Manejador con(const Hub& hub, Api api) {
  // Turns a plain function into the one-argument handler the router takes. The handle is captured
  // by value, since the handler outlives this call.
  return [hub, api](Peticion& p) { return api(hub, p); };
}

// Adds the header on the way back unless the answer already carries one of that name.
Capa cabecera_si_falta(std::string nombre, std::string valor) {
  // The name is tested after the inner layers have answered, so a handler that sets its own
  // cache-control keeps it and the header is not sent twice.
  return [nombre = std::move(nombre), valor = std::move(valor)](Peticion& p, const Siguiente& siguiente) {
    Respuesta r = siguiente(p);
    if (!r.tiene_cabecera(nombre)) r.cabeceras.emplace_back(nombre, valor);
    return r;
  };
}

// The route policies of the table (http/http.hpp); a route without one needs a paired device.
constexpr PoliticaRuta SIN_ENLACE{.sin_enlace = true};
constexpr PoliticaRuta SOLO_CAJA{.solo_caja = true};
constexpr PoliticaRuta INSTANTANEA{.instantanea = true};

}  // namespace

Router armar_router(Hub hub) {
  Router r;
  r.ruta("GET", "/api/info", con(hub, api_info), SIN_ENLACE);
  r.ruta("GET", "/api/sesion", con(hub, api_sesion), SIN_ENLACE);
  r.ruta("POST", "/api/enlazar", con(hub, api_enlazar), SIN_ENLACE);
  r.ruta("POST", "/api/entrar", con(hub, api_entrar));
  r.ruta("POST", "/api/salir", con(hub, api_salir));
  r.ruta("POST", "/api/verificar", con(hub, api_verificar));
  r.ruta("POST", "/api/super", con(hub, api_super));
  r.ruta("POST", "/api/super/accion", con(hub, api_super_accion));
  r.ruta("GET", "/api/registro", con(hub, api_registro), INSTANTANEA);
  r.ruta("GET", "/api/respaldo", con(hub, api_respaldo), INSTANTANEA);
  r.ruta("POST", "/api/sembrar", con(hub, api_sembrar));
  r.ruta("POST", "/api/ops", con(hub, api_ops));
  r.ruta("POST", "/api/cerrar-turno", con(hub, api_cerrar_turno));
  r.ruta("POST", "/api/corte-automatico", con(hub, api_corte_automatico));
  r.ruta("GET", "/api/cortes/verificar", con(hub, api_cortes_verificar));
  // The body limit is raised from the usual 2 MiB to 256 MiB for this route, so the last argument
  // checks the vendor token on the head first. The handler repeats that check once it has the
  // body.
  r.ruta("POST", "/api/restaurar", con(hub, api_restaurar), PoliticaRuta{.limite_cuerpo = LIMITE_CUERPO_RESTAURAR},
         [hub](Peticion& p) { return revisar_cabeza_restaurar(hub, p); });
  r.ruta("POST", "/api/imprimir", con(hub, api_imprimir));
  // One handler for both methods; it reads the tail after the prefix itself.
  r.ruta_prefijo("GET", std::string(PREFIJO_TIMBRADO), con(hub, api_timbrado));
  r.ruta_prefijo("POST", std::string(PREFIJO_TIMBRADO), con(hub, api_timbrado));
  r.ruta("GET", "/api/bitacora", con(hub, api_bitacora));
  // Large bodies (attachments) only from callers who may send them, decided on the head.
  r.ruta("POST", "/api/correo", con(hub, api_correo), PoliticaRuta{.limite_cuerpo = LIMITE_CUERPO_CORREO},
         [hub](Peticion& p) { return revisar_cabeza_correo(hub, p); });
  r.ruta("POST", "/api/whatsapp", con(hub, api_whatsapp));
  // Called here, once, while the table is built: it returns the handler itself, so it does not go
  // through con.
  r.ruta("GET", "/api/tipo-cambio", api_tipo_cambio(hub));
  r.ruta("GET", "/api/config", con(hub, api_config_get), SOLO_CAJA);
  r.ruta("POST", "/api/config", con(hub, api_config_post), SOLO_CAJA);
  r.ruta("POST", "/api/primer-arranque", con(hub, api_primer_arranque), SOLO_CAJA);
  r.ruta("GET", "/api/aparatos", con(hub, api_aparatos_get), SOLO_CAJA);
  r.ruta("POST", "/api/aparatos", con(hub, api_aparatos_post), SOLO_CAJA);
  r.ruta("GET", "/api/panel", con(hub, api_panel_get), SOLO_CAJA);
  r.ruta("POST", "/api/panel", con(hub, api_panel_post), SOLO_CAJA);
  r.ruta("GET", "/api/actualizacion", con(hub, api_actualizacion_get), SOLO_CAJA);
  r.ruta("POST", "/api/actualizacion", con(hub, api_actualizacion_post), SOLO_CAJA);
  // Needs both policies at once, and a route takes a single one, so they are combined on the spot.
  r.ruta("POST", "/api/respaldo-ahora", con(hub, api_respaldo_ahora),
         PoliticaRuta{.solo_caja = true, .instantanea = true});
  r.ruta("POST", "/api/nube/reintentar", con(hub, api_nube_reintentar), SOLO_CAJA);
  r.ruta("GET", "/ws", con(hub, api_ws));

  // The file set wins when there is one; the folder is used only without it.
  if (hub->archivos_web)
    r.respaldo(servir_archivo(hub->archivos_web));
  else
    r.respaldo(servir_carpeta(hub->carpeta_web));

  // Innermost first: the last layer added is the outermost.
  r.capa(control_acceso(hub));
  // Outside access control, so its refusals pass through compression and the header layers too.
  r.capa(comprimir_json());
  // A browser may keep a copy but must ask again before using it, which is what makes the
  // register's ETag and its 304 useful.
  r.capa(cabecera_si_falta("cache-control", "no-cache"));
  r.capa(cabecera_si_falta("x-frame-options", "DENY"));
  r.capa(cabecera_si_falta("x-content-type-options", "nosniff"));
  return r;
}

}  // namespace velantro
