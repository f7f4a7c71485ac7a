#include "api/correo.hpp"

#include <string>
#include <utility>
#include <vector>

#include "acceso/limitador.hpp"
#include "acceso/sesiones.hpp"
#include "comun/texto.hpp"
#include "estado/colas_servicios.hpp"
#include "estado/compartido.hpp"
#include "extras/correo.hpp"
#include "extras/reservaciones.hpp"
#include "http/cuerpo_json.hpp"

namespace velantro {
namespace {

constexpr std::string_view SOLO_ADMIN_CORREO = "Solo Administración o la caja principal mandan correos";
constexpr std::string_view SOLO_RESERVACION =
    "Desde el comedor solo se manda la confirmación al correo de una reservación";
constexpr std::size_t MAX_HTML_COMEDOR = 30000;

struct CorreoEntrante {
  std::string asunto;
  std::string html;
  std::vector<std::string> para;
  std::vector<Json> adjuntos;
  std::string tipo;
};

Resultado<CorreoEntrante> correo_de_json(const Json& v) {
  auto campos = Campos::de(v, "CorreoEntrante");
  if (!campos) return fallo(std::move(campos.error()));
  CorreoEntrante c;
  auto asunto = campos->texto("asunto");
  if (!asunto) return fallo(std::move(asunto.error()));
  c.asunto = std::move(*asunto);
  auto html = campos->texto("html");
  if (!html) return fallo(std::move(html.error()));
  c.html = std::move(*html);
  auto para = campos->textos_opcional("para");
  if (!para) return fallo(std::move(para.error()));
  c.para = std::move(para->value_or(std::vector<std::string>{}));
  if (auto a = v.find("adjuntos"); a != v.end() && !a->is_null()) {
    if (!a->is_array()) return tipo_invalido(*a, "a sequence");
    c.adjuntos.assign(a->begin(), a->end());
  }
  auto tipo = campos->texto_opcional("tipo");
  if (!tipo) return fallo(std::move(tipo.error()));
  c.tipo = tipo->value_or("");
  return c;
}

bool privilegiado(const Peticion& p, const Credenciales& cred) {
  return p.desde_caja() || cred.admin || cred.proveedor;
}

std::vector<std::string> destinatarios_predeterminados(const Json& ajustes) {
  std::vector<std::string> v;
  if (!ajustes.is_object()) return v;
  auto c = ajustes.find("correos");
  if (c == ajustes.end() || !c->is_object()) return v;
  auto d = c->find("destinatarios");
  if (d == c->end() || !d->is_array()) return v;
  for (const Json& x : *d)
    if (x.is_string()) v.push_back(x.get<std::string>());
  return v;
}

// The reservation checks of a dining-room mail, the address lookup last but the two cheap
// body checks: a refused body costs no database read.
bool comedor_puede(EstadoHub& h, const CorreoEntrante& c) {
  if (c.para.size() != 1 || !c.adjuntos.empty() || c.html.size() > MAX_HTML_COMEDOR) return false;
  const std::string direccion = minusculas_unicode(recortar(c.para.front()));
  if (direccion.empty()) return false;
  auto n = h.bd.con([&](bd::Conexion& con) { return correo_de_reservacion(con, direccion); });
  return n && *n > 0;  // a database error counts as no match
}

}  // namespace

std::optional<Respuesta> revisar_cabeza_correo(const Hub& hub, Peticion& p) {
  if (!privilegiado(p, leer_credenciales(*hub, p))) p.politica.limite_cuerpo = LIMITE_CUERPO_JSON;
  return std::nullopt;
}

Respuesta api_correo(const Hub& hub, Peticion& p) {
  auto cuerpo = leer_cuerpo<CorreoEntrante>(p, correo_de_json);
  if (!cuerpo) return std::move(cuerpo.error());
  CorreoEntrante& c = *cuerpo;
  EstadoHub& h = *hub;
  const Credenciales cred = leer_credenciales(h, p);
  const bool comedor = !privilegiado(p, cred);
  const std::string ip = p.acceso ? p.acceso->ip : p.ip_par;

  if (comedor && (c.tipo != "reservacion" || cred.zonas.empty()))
    return respuesta_error(ClaseError::prohibido, SOLO_ADMIN_CORREO);
  if (auto m = intentos_bloqueados(h, CUBETA_CORREO.nombre, ip)) return respuesta_bloqueo(CUBETA_CORREO, *m);
  if (comedor) {
    if (auto m = intentos_bloqueados(h, CUBETA_CORREO_COMEDOR.nombre, ip))
      return respuesta_bloqueo(CUBETA_CORREO_COMEDOR, *m);
    if (!comedor_puede(h, c)) return respuesta_error(ClaseError::prohibido, SOLO_RESERVACION);
    registrar_intento(h, CUBETA_CORREO_COMEDOR.nombre, ip, CUBETA_CORREO_COMEDOR.limite, CUBETA_CORREO_COMEDOR.minutos);
  }
  if (c.para.empty()) c.para = destinatarios_predeterminados(leer_ajustes(h));

  auto trabajo = std::make_shared<CorreoEntrante>(std::move(c));
  return diferir_a_servicio(hub, ServicioExterno::correo, [hub, trabajo, ip] {
    EstadoHub& hh = *hub;
    auto r = enviar_correo(copia_config(hh), trabajo->para, trabajo->asunto, trabajo->html, trabajo->adjuntos,
                           destino_correo(hh.servicios));
    if (!r) {
      registrar_intento(hh, CUBETA_CORREO.nombre, ip, CUBETA_CORREO.limite, CUBETA_CORREO.minutos);
      return respuesta_error(ClaseError::otra_maquina, r.error());
    }
    return respuesta_json(200, Json{{"ok", true}});
  });
}

}  // namespace velantro
