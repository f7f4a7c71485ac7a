/*
 * Turns a mail request into a deferred send through the mail service. The body is parsed into a
 * CorreoEntrante, the caller's rights and the attempt counts are checked, and a request that names
 * a reservation has its content replaced by a mail built from the stored document. The result goes
 * to a service job, which sends it and produces the final answer. Two attempt buckets are kept per
 * IP address, one for failed sends and one for dining-room requests, while the count per
 * reservation lives in the database.
 */
#include "api/correo.hpp"

#include <string>
#include <utility>
#include <vector>

#include "acceso/limitador.hpp"
#include "acceso/sesiones.hpp"
#include "bd/almacen.hpp"
#include "comun/cripto.hpp"
#include "comun/texto.hpp"
#include "estado/colas_servicios.hpp"
#include "estado/compartido.hpp"
#include "extras/correo.hpp"
#include "extras/correo_reservacion.hpp"
#include "http/cuerpo_json.hpp"
#include "panel/servicio.hpp"

namespace velantro {
namespace {

constexpr std::string_view SOLO_ADMIN_CORREO = "Solo Administración o la caja principal mandan correos";
constexpr std::string_view SOLO_RESERVACION =
    "Desde el comedor solo se manda la confirmación al correo de una reservación";
constexpr std::string_view SIN_RESERVACION = "No existe esa reservación";
constexpr std::string_view TRES_CORREOS = "Ya se mandaron 3 correos de esta reservación";

// When reservacion_id is set, asunto and html stay empty after parsing; correo_de_la_caja then
// builds a second value that replaces this one.
struct CorreoEntrante {
  std::string asunto;
  std::string html;
  std::vector<std::string> para;
  std::vector<Json> adjuntos;
  std::string tipo;
  // A reservation mail the hub writes itself: the stored reservation, the language and the key.
  std::string reservacion_id;
  std::string idioma;
  std::string clave;
};

Resultado<CorreoEntrante> correo_de_json(const Json& v) {
  auto campos = Campos::de(v, "CorreoEntrante");
  if (!campos) return fallo(std::move(campos.error()));
  CorreoEntrante c;
  // Absent optional texts become empty strings, so later code tests empty() and does not tell a
  // missing field from an empty one.
  for (auto [nombre, destino] :
       {std::pair{"reservacionId", &c.reservacion_id}, std::pair{"idioma", &c.idioma}, std::pair{"clave", &c.clave}}) {
    auto t = campos->texto_opcional(nombre);
    if (!t) return fallo(std::move(t.error()));
    *destino = t->value_or("");
  }
  // The hub writes a reservation mail: a subject and a body sent with it are not read.
  if (c.reservacion_id.empty()) {
    auto asunto = campos->texto("asunto");
    if (!asunto) return fallo(std::move(asunto.error()));
    c.asunto = std::move(*asunto);
    auto html = campos->texto("html");
    if (!html) return fallo(std::move(html.error()));
    c.html = std::move(*html);
  }
  auto para = campos->textos_opcional("para");
  if (!para) return fallo(std::move(para.error()));
  c.para = std::move(para->value_or(std::vector<std::string>{}));
  // A null adjuntos counts as absent, while any other value that is not an array is a type error.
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

// Reads correos.destinatarios from the settings. A missing or wrongly typed level gives an empty
// list, and entries that are not strings are skipped.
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

std::string miembro_texto(const Json& d, std::string_view k) {
  auto i = d.find(k);
  return i != d.end() && i->is_string() ? i->get<std::string>() : std::string();
}

// The reservation holds digests, not keys, so the given key is hashed before comparing. Its form
// is checked first: exactly 36 characters, digits or lowercase a to f, so a key with an uppercase
// A is refused without hashing.
bool clave_guardada(const Json& reservacion, std::string_view clave) {
  if (clave.size() != 36 || clave.find_first_not_of("0123456789abcdef") != std::string_view::npos) return false;
  auto claves = reservacion.find("clavesCancelar");
  if (claves == reservacion.end() || !claves->is_array()) return false;
  const std::string huella = sha256_hex(clave);
  for (const Json& x : *claves)
    if (x.is_string() && x.get_ref<const std::string&>() == huella) return true;
  return false;
}

// The confirmation of a stored reservation, written here and sent to its stored address; at most
// MAX_CORREOS_RESERVACION per reservation (counted in the store, so a restart does not reset it).
// The link goes only with a key whose digest the reservation holds.
Resultado<CorreoEntrante> correo_de_la_caja(EstadoHub& h, const CorreoEntrante& pedido) {
  const std::string meta = "correos-reservacion:" + pedido.reservacion_id;
  std::string seccion;
  // Three outcomes leave the lambda: an empty optional for no such reservation, a JSON null for a
  // reached limit, and an object for the reservation itself. The checks after it must keep their
  // order, because *leida needs a value before is_object() can be asked.
  auto leida = h.bd.con([&](bd::Conexion& con) -> Resultado<std::optional<Json>> {
    auto res = bd::leer_documento(con, "reservaciones", pedido.reservacion_id);
    if (!res) return res;
    if (!*res || !(*res)->is_object()) return std::optional<Json>{};
    int enviados = 0;
    if (auto n = bd::leer_meta(con, meta)) enviados = std::atoi(n->c_str());
    if (enviados >= MAX_CORREOS_RESERVACION) return Json(nullptr);
    // Returns before the count is raised, so a reservation without an address uses up none of its
    // mails; the refusal follows outside the lambda.
    if (miembro_texto(**res, "correo").empty()) return res;
    // Counted before sending and in the same database access as the check, so two simultaneous
    // requests cannot both take the last place. With a limit of 3, stored counts 0, 1 and 2 pass
    // and become 1, 2 and 3. A send that fails later still counts.
    if (auto g = bd::guardar_meta(con, meta, std::to_string(enviados + 1)); !g) return fallo(std::move(g.error()));
    // The section name is optional: a failed read or a missing section leaves it empty and the
    // mail is still written.
    if (const std::string id = miembro_texto(**res, "seccionId"); !id.empty())
      if (auto s = bd::leer_documento(con, "secciones", id); s && *s && (*s)->is_object())
        seccion = miembro_texto(**s, "nombre");
    return res;
  });
  if (!leida) return fallo(std::move(leida.error()));
  if (!*leida) return fallo(std::string(SIN_RESERVACION), ClaseError::no_encontrado);
  if (!(*leida)->is_object()) return fallo(std::string(TRES_CORREOS), ClaseError::bloqueado);
  const Json& res = **leida;
  const std::string guardado = miembro_texto(res, "correo");
  const std::string para(recortar(guardado));
  if (para.empty()) return fallo(std::string(SOLO_RESERVACION), ClaseError::prohibido);
  std::optional<std::string> enlace;
  // A missing or unknown key does not refuse the mail, which then carries no cancellation link.
  if (clave_guardada(res, pedido.clave))
    enlace = enlace_cancelacion(url_servicio(h), h.id_instalacion, pedido.reservacion_id, pedido.clave);
  const std::string idioma = pedido.idioma.empty() ? miembro_texto(res, "idioma") : pedido.idioma;
  CorreoReservacion armado = correo_de_confirmacion(res, leer_ajustes(h), idioma, seccion, enlace);
  // Starts from an empty value, so recipients and attachments that came with the request are
  // dropped.
  CorreoEntrante c;
  c.tipo = "reservacion";
  c.para = {para};
  c.asunto = std::move(armado.asunto);
  c.html = std::move(armado.html);
  return c;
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
  // This bucket also holds back privileged callers; the job below fills it when a send fails.
  if (auto m = intentos_bloqueados(h, CUBETA_CORREO.nombre, ip)) return respuesta_bloqueo(CUBETA_CORREO, *m);
  if (comedor) {
    if (auto m = intentos_bloqueados(h, CUBETA_CORREO_COMEDOR.nombre, ip))
      return respuesta_bloqueo(CUBETA_CORREO_COMEDOR, *m);
    if (c.reservacion_id.empty()) return respuesta_error(ClaseError::prohibido, SOLO_RESERVACION);
    // Recorded before the reservation is looked up, so a request for an unknown id counts too.
    registrar_intento(h, CUBETA_CORREO_COMEDOR.nombre, ip, CUBETA_CORREO_COMEDOR.limite, CUBETA_CORREO_COMEDOR.minutos);
  }
  if (!c.reservacion_id.empty()) {
    auto propio = correo_de_la_caja(h, c);
    if (!propio) return respuesta_error(propio.error());
    c = std::move(*propio);
  }
  // Applies to ordinary mails only, since correo_de_la_caja has already set a recipient.
  if (c.para.empty()) c.para = destinatarios_predeterminados(leer_ajustes(h));

  // Held by shared pointer so that copying the callback copies a pointer and not the attachments.
  auto trabajo = std::make_shared<CorreoEntrante>(std::move(c));
  return diferir_a_servicio(hub, ServicioExterno::correo, [hub, trabajo, ip] {
    EstadoHub& hh = *hub;
    // The configuration is copied when the job runs, so the job uses the mail settings of that
    // moment.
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
