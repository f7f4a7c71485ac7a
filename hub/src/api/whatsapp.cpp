/*
 * Decides whether a device may send a WhatsApp notice, then sends it from the outside-services
 * queue. The main register and administrators pass directly, while a dining-room session must name
 * a reservation's phone and has a limit of its own. The general limit applies to everyone and is
 * fed by failed sends, which are recorded inside the deferred job.
 */
#include "api/whatsapp.hpp"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "acceso/limitador.hpp"
#include "acceso/sesiones.hpp"
#include "estado/colas_servicios.hpp"
#include "estado/compartido.hpp"
#include "extras/reservaciones.hpp"
#include "extras/whatsapp.hpp"
#include "http/cuerpo_json.hpp"
#include "reglas/ayudas.hpp"

namespace velantro {
namespace {

constexpr std::string_view SOLO_ADMIN_WHATSAPP = "Solo Administración o la caja principal mandan avisos";
constexpr std::string_view PRUEBA_DESDE_ADMINISTRACION = "La prueba se manda desde Administración";
constexpr std::string_view SOLO_TELEFONO_RESERVACION = "Desde el comedor solo se avisa al teléfono de una reservación";

struct WhatsappEntrante {
  std::string para;
  std::string tipo;
  std::vector<std::string> parametros;
};

// `para` is required; a missing `tipo` becomes the empty text and missing `parametros` an empty
// list.
Resultado<WhatsappEntrante> whatsapp_de_json(const Json& v) {
  auto campos = Campos::de(v, "WhatsappEntrante");
  if (!campos) return fallo(std::move(campos.error()));
  WhatsappEntrante w;
  auto para = campos->texto("para");
  if (!para) return fallo(std::move(para.error()));
  w.para = std::move(*para);
  auto tipo = campos->texto_opcional("tipo");
  if (!tipo) return fallo(std::move(tipo.error()));
  w.tipo = tipo->value_or("");
  auto parametros = campos->textos_opcional("parametros");
  if (!parametros) return fallo(std::move(parametros.error()));
  w.parametros = std::move(parametros->value_or(std::vector<std::string>{}));
  return w;
}

// The template and language of a kind, as the messaging settings name them.
std::pair<std::string, std::string> plantilla_e_idioma(const Json& ajustes, std::string_view tipo) {
  const Json& w = miembro(miembro(ajustes, "mensajeria"), "whatsapp");
  const Json& p = miembro(miembro(w, "plantillas"), tipo);
  // With nothing configured, "prueba" gives hello_world in en_US, while another kind gives an
  // empty template in the configured language, or es_MX. hello_world takes en_US even when the
  // settings name another language.
  std::string plantilla = p.is_string() ? p.get<std::string>() : (tipo == "prueba" ? "hello_world" : "");
  const Json& i = miembro(w, "idioma");
  std::string idioma = plantilla == "hello_world" ? "en_US" : (i.is_string() ? i.get<std::string>() : "es_MX");
  return {std::move(plantilla), std::move(idioma)};
}

}  // namespace

Respuesta api_whatsapp(const Hub& hub, Peticion& p) {
  auto cuerpo = leer_cuerpo<WhatsappEntrante>(p, whatsapp_de_json);
  if (!cuerpo) return std::move(cuerpo.error());
  EstadoHub& h = *hub;
  const Credenciales cred = leer_credenciales(h, p);
  const std::string ip = p.acceso ? p.acceso->ip : p.ip_par;
  const bool caja = p.desde_caja();
  // The vendor's technician counts as an administrator here, but not for the test message below,
  // which looks at cred.admin alone.
  const bool admin = cred.admin || cred.proveedor;
  const bool de_reservacion = cuerpo->tipo == "reservacion" || cuerpo->tipo == "recordatorio";

  // A dining-room session needs at least one zone, and the kind must be a reservation's
  // confirmation or reminder.
  if (!caja && !admin && !(de_reservacion && !cred.zonas.empty()))
    return respuesta_error(ClaseError::prohibido, SOLO_ADMIN_WHATSAPP);
  if (cuerpo->tipo == "prueba" && !caja && !cred.admin)
    return respuesta_error(ClaseError::prohibido, PRUEBA_DESDE_ADMINISTRACION);
  if (!caja && !admin) {
    // Compared by the last ten digits, so a country code does not matter: 525512345678 is looked
    // up as 5512345678. Fewer than ten digits are refused without a query.
    const std::string telefono = ultimos_digitos(solo_digitos(cuerpo->para), 10);
    if (telefono.size() < 10) return respuesta_error(ClaseError::prohibido, SOLO_TELEFONO_RESERVACION);
    auto hay = h.bd.con([&](bd::Conexion& c) { return telefonos_reservaciones(c, telefono); });
    // A failed query refuses just as a phone not found does.
    if (!hay || !*hay) return respuesta_error(ClaseError::prohibido, SOLO_TELEFONO_RESERVACION);
    if (auto m = intentos_bloqueados(h, CUBETA_WHATSAPP_COMEDOR.nombre, ip))
      return respuesta_bloqueo(CUBETA_WHATSAPP_COMEDOR, *m);
    // Counted before sending and whatever the outcome, so this bucket limits how many notices a
    // dining room sends, not how many fail.
    registrar_intento(h, CUBETA_WHATSAPP_COMEDOR.nombre, ip, CUBETA_WHATSAPP_COMEDOR.limite,
                      CUBETA_WHATSAPP_COMEDOR.minutos);
  }
  if (auto m = intentos_bloqueados(h, CUBETA_WHATSAPP.nombre, ip)) return respuesta_bloqueo(CUBETA_WHATSAPP, *m);

  // Shared so that the job owns the data after the request is gone; `cuerpo` is moved from here
  // on.
  auto w = std::make_shared<WhatsappEntrante>(std::move(*cuerpo));
  return diferir_a_servicio(hub, ServicioExterno::whatsapp, [hub, w, ip]() -> Respuesta {
    EstadoHub& hh = *hub;
    // Settings are read when the job runs, so a template changed while it waited in the queue is
    // the one used.
    auto [plantilla, idioma] = plantilla_e_idioma(leer_ajustes(hh), w->tipo);
    auto r = enviar_aviso_whatsapp(
        hh, AvisoWhatsapp{w->tipo, w->para, std::move(plantilla), std::move(idioma), w->parametros});
    if (r) return respuesta_json(200, Json{{"enviadosMes", *r}, {"ok", true}});
    // A refusal of this class goes back as it is and does not count against the address; the other
    // failures below do.
    if (r.error().clase == ClaseError::rechazo) return respuesta_error(r.error());
    registrar_intento(hh, CUBETA_WHATSAPP.nombre, ip, CUBETA_WHATSAPP.limite, CUBETA_WHATSAPP.minutos);
    return respuesta_error(ClaseError::otra_maquina, r.error());
  });
}

}  // namespace velantro
