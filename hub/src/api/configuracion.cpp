/*
 * Reads and changes the hub's configuration. A POST goes through fixed stages: parse the body into
 * optional fields, validate and hash the local key, check the cloud connection against the stored
 * one, apply the changes in memory, save. Applying and saving happen under one configuration lock,
 * while the slow or wider work, such as hashing, retiring devices and announcing the new state,
 * stays outside it. The view sent back reports most secrets only as present or missing.
 */
#include "api/configuracion.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <utility>

#include "acceso/control_acceso.hpp"
#include "acceso/lan.hpp"
#include "acceso/seguridad.hpp"
#include "acceso/texto.hpp"
#include "comun/fabrica.hpp"
#include "config/config.hpp"
#include "estado/compartido.hpp"
#include "estado/eventos.hpp"
#include "http/cuerpo_json.hpp"
#include "http/saliente.hpp"
#include "nube/url_nube.hpp"
#include "reglas/secretos.hpp"

namespace velantro {
namespace {

constexpr std::size_t LARGO_NOMBRE = 60;
constexpr std::size_t LARGO_REMITENTE = 120;

std::string recortado(std::string_view t) { return std::string(recortar(t)); }

// An empty optional means "leave this setting as it is", so a screen can send just the fields it
// changes. Clearing a setting has its own signal: a flag, or a blank text for some fields.
struct ConfigEntrante {
  std::optional<std::string> nombre;
  std::optional<std::uint16_t> puerto;
  std::optional<std::string> clave_local;
  std::optional<std::string> carpeta_respaldo;
  std::optional<Json> nube;  // null counts as absent
  bool quitar_nube = false;
  bool olvidar_aparatos = false;
  std::optional<bool> asistente_hecho;
  std::optional<std::string> ip_preferida;
  std::optional<Json> correo;
  std::optional<std::string> banxico_token;
  std::optional<std::string> whatsapp_token;
};

// A plain boolean: absent is false, null is as wrong as any other type.
Resultado<bool> booleano_estricto(const Json& v, std::string_view nombre) {
  auto it = v.find(nombre);
  if (it == v.end()) return false;
  if (!it->is_boolean()) return tipo_invalido(*it, "a boolean");
  return it->get<bool>();
}

// Any value other than null is passed on, not just objects; later code must allow for other types.
std::optional<Json> objeto_o_nada(const Json& v, std::string_view nombre) {
  auto it = v.find(nombre);
  if (it == v.end() || it->is_null()) return std::nullopt;
  return *it;
}

// Stops at the first wrong field, and nothing has been applied by then, so a malformed body
// changes no setting.
Resultado<ConfigEntrante> config_entrante(const Json& v) {
  auto campos = Campos::de(v, "ConfigEntrante");
  if (!campos) return fallo(std::move(campos.error()));
  ConfigEntrante e;
  auto texto = [&](std::string_view n, std::optional<std::string>& destino) -> Hecho {
    auto t = campos->texto_opcional(n);
    if (!t) return fallo(std::move(t.error()));
    destino = std::move(*t);
    return {};
  };
  if (auto r = texto("nombre", e.nombre); !r) return fallo(std::move(r.error()));
  if (auto it = v.find("puerto"); it != v.end() && !it->is_null()) {
    // 8080.0 is refused here, because a number with a decimal point is not an integer even when
    // its value is whole.
    if (!it->is_number_integer()) return tipo_invalido(*it, "u16");
    // The parser keeps non-negative integers as unsigned, so a signed one here is negative: -1
    // fails by its type and 70000 by its size. A low port such as 80 passes and is ignored later,
    // when the changes are applied.
    if (it->is_number_unsigned() ? it->get<std::uint64_t>() > 65535 : true)
      return fallo(fmt::format("invalid value: integer `{}`, expected u16", it->dump()));
    e.puerto = static_cast<std::uint16_t>(it->get<std::uint64_t>());
  }
  if (auto r = texto("claveLocal", e.clave_local); !r) return fallo(std::move(r.error()));
  if (auto r = texto("carpetaRespaldo", e.carpeta_respaldo); !r) return fallo(std::move(r.error()));
  e.nube = objeto_o_nada(v, "nube");
  auto quitar = booleano_estricto(v, "quitarNube");
  if (!quitar) return fallo(std::move(quitar.error()));
  e.quitar_nube = *quitar;
  auto olvidar = booleano_estricto(v, "olvidarAparatos");
  if (!olvidar) return fallo(std::move(olvidar.error()));
  e.olvidar_aparatos = *olvidar;
  auto asistente = campos->booleano_opcional("asistenteHecho");
  if (!asistente) return fallo(std::move(asistente.error()));
  e.asistente_hecho = *asistente;
  if (auto r = texto("ipPreferida", e.ip_preferida); !r) return fallo(std::move(r.error()));
  e.correo = objeto_o_nada(v, "correo");
  if (auto r = texto("banxicoToken", e.banxico_token); !r) return fallo(std::move(r.error()));
  if (auto r = texto("whatsappToken", e.whatsapp_token); !r) return fallo(std::move(r.error()));
  return e;
}

// Accepts IPv4 and IPv6 in numeric form; host names fail both conversions.
bool es_direccion_ip(const std::string& t) {
  in_addr a{};
  in6_addr b{};
  return inet_pton(AF_INET, t.c_str(), &a) == 1 || inet_pton(AF_INET6, t.c_str(), &b) == 1;
}

// The cloud connection the request would save, when it names a whole one.
std::optional<ConfigNube> nube_pedida(const ConfigEntrante& e) {
  // A connection lacking its address, key or mail counts as not requested, so the stored one stays
  // and no error is given. The password is neither trimmed nor required at this point: an empty
  // one means "keep the stored password".
  if (!e.nube) return std::nullopt;
  ConfigNube n{recortado(texto_de(*e.nube, "url")), recortado(texto_de(*e.nube, "llave")),
               recortado(texto_de(*e.nube, "correo")), texto_de(*e.nube, "clave")};
  if (n.url.empty() || n.llave.empty() || n.correo.empty()) return std::nullopt;
  return n;
}

// The stored password may only follow the address it was typed for, and never in the clear.
std::optional<std::string_view> rechazo_nube(const ConfigNube& pedida, const Config& c, bool quitar) {
  // Tested first so that an address with a user in it gets its own message, not the general one
  // about TLS.
  if (auto d = saliente::analizar_direccion(pedida.url); !d && d.error().mensaje == saliente::DIRECCION_CON_USUARIO)
    return saliente::DIRECCION_CON_USUARIO;
  if (!url_nube_permitida(pedida.url)) return NUBE_SIN_TLS;
  // An empty password is accepted only when the address equals the stored one exactly. With
  // `quitar` the stored connection is erased before the new one is applied, so there would be no
  // password left to reuse and a new one is required.
  const bool misma = !quitar && c.nube && c.nube->url == pedida.url;
  if (pedida.clave.empty() && !misma) return NUBE_SIN_CLAVE;
  return std::nullopt;
}

// Gives the devices that lost their approval (for retirar_aparatos once the lock is released).
std::vector<std::string> aplicar(EstadoHub& hub, Config& c, const ConfigEntrante& e,
                                 const std::optional<std::string>& clave_hash, const std::optional<ConfigNube>& nube) {
  // Runs with the configuration lock held and cannot refuse anything; the checks come before it.
  // The order of the steps matters where two fields touch the same setting.
  std::vector<std::string> retirados;
  if (e.nombre) {
    const auto n = recortar(*e.nombre);
    // A blank name is ignored, so the hub keeps the one it had; a longer one is cut to 60
    // characters, not bytes.
    if (!n.empty()) c.nombre = std::string(primeros_caracteres(n, LARGO_NOMBRE));
  }
  // Ports up to 1023 are skipped without an error: 80 leaves the old port in place, 8080 replaces
  // it.
  if (e.puerto && *e.puerto > 1023) c.puerto = *e.puerto;
  if (clave_hash) c.clave_hash = *clave_hash;
  if (e.carpeta_respaldo) {
    // A blank folder removes the backup folder; any other text is stored untrimmed.
    if (recortar(*e.carpeta_respaldo).empty())
      c.carpeta_respaldo.reset();
    else
      c.carpeta_respaldo = *e.carpeta_respaldo;
  }
  // Removal comes before the new connection, so a request carrying both ends with the new one
  // stored.
  if (e.quitar_nube) c.nube.reset();
  if (nube) {
    ConfigNube n = *nube;
    // Takes over the stored password. The earlier check has made sure that the address did not
    // change.
    if (n.clave.empty()) n.clave = c.nube ? c.nube->clave : std::string();
    c.nube = std::move(n);
  }
  if (e.olvidar_aparatos) {
    // The emptied list is published at once so that the running hub matches it; the ids that come
    // back are retired by the caller.
    c.aparatos.clear();
    retirados = publicar_aparatos(hub, c.aparatos);
  }
  if (e.asistente_hecho) c.asistente_hecho = *e.asistente_hecho;
  if (e.ip_preferida) {
    std::string ip = recortado(*e.ip_preferida);
    // A blank or invalid address clears the preference and raises no error.
    if (!ip.empty() && es_direccion_ip(ip))
      c.ip_preferida = std::move(ip);
    else
      c.ip_preferida.reset();
  }
  if (e.correo) {
    const std::string llave = recortado(texto_de(*e.correo, "apiKey"));
    const std::string remitente(primeros_caracteres(recortar(texto_de(*e.correo, "remitente")), LARGO_REMITENTE));
    // Only `quitar` as the boolean true removes the mail settings. Otherwise an empty `apiKey`
    // keeps the stored key, while the sender is replaced by whatever came, even an empty text.
    const auto quitar = e.correo->is_object() ? e.correo->find("quitar") : e.correo->end();
    if (e.correo->is_object() && quitar != e.correo->end() && quitar->is_boolean() && quitar->get<bool>()) {
      c.correo.reset();
    } else {
      std::string actual = c.correo ? c.correo->api_key : std::string();
      c.correo = ConfigCorreo{llave.empty() ? std::move(actual) : llave, remitente};
    }
  }
  if (e.banxico_token) {
    // A blank token is ignored here, unlike the WhatsApp one below, where blank text removes the
    // stored token.
    if (auto t = recortado(*e.banxico_token); !t.empty()) c.banxico_token = std::move(t);
  }
  if (e.whatsapp_token) {
    if (auto t = recortado(*e.whatsapp_token); !t.empty())
      c.whatsapp_token = std::move(t);
    else
      c.whatsapp_token.reset();
  }
  c.id_instalacion = hub.id_instalacion;
  return retirados;
}

}  // namespace

// The minimum counts characters, not bytes, so accented letters count once. The comparison with
// the factory key ignores case and is made only for keys of exactly 8 bytes.
std::optional<std::string_view> rechazo_clave_local(std::string_view clave) {
  if (caracteres(clave) < 8) return CLAVE_CORTA;
  if (clave.size() == 8 && iguales_sin_mayusculas(clave, fabrica().clave_local)) return CLAVE_DE_FABRICA;
  return std::nullopt;
}

Json vista_config(EstadoHub& hub) {
  // Works on a copy, so the view is consistent even if another request changes the configuration
  // meanwhile.
  const Config c = copia_config(hub);
  std::int64_t aprobados = 0, por_aprobar = 0;
  for (const auto& a : c.aparatos) (a.aprobado ? aprobados : por_aprobar)++;
  Json nube = nullptr;
  // The password goes out as "". A screen that posts this object back with the same address
  // therefore keeps the stored password.
  if (c.nube) nube = Json{{"clave", ""}, {"correo", c.nube->correo}, {"llave", c.nube->llave}, {"url", c.nube->url}};
  Json r{{"aparatos", aprobados},
         {"asistenteHecho", c.asistente_hecho},
         {"carpetaDatos", hub.carpeta_datos.string()},
         {"carpetaRespaldo", c.carpeta_respaldo ? Json(*c.carpeta_respaldo) : Json(nullptr)},
         {"claveLista", !c.clave_hash.empty()},
         {"correo", Json{{"remitente", c.correo ? c.correo->remitente : std::string()},
                         {"tieneLlave", c.correo && !c.correo->api_key.empty()}}},
         {"nombre", c.nombre},
         {"nube", std::move(nube)},
         {"porAprobar", por_aprobar},
         {"puerto", c.puerto},
         {"tieneBanxico", c.banxico_token && !c.banxico_token->empty()},
         {"tieneWhatsapp", c.whatsapp_token && !c.whatsapp_token->empty()},
         {"whatsappMes", Json{{"enviados", c.whatsapp_mes_cuenta}, {"mes", c.whatsapp_mes_clave}}}};
  r["qr"] = enlace_invitacion(hub);
  r["lan"] = red_local(hub, c.ip_preferida);
  r["seguridadPendiente"] = lista_textos(seguridad_pendiente(hub));
  return r;
}

Respuesta api_config_get(const Hub& hub, Peticion&) { return respuesta_json(200, vista_config(*hub)); }

// A refused local key or cloud connection returns before anything is applied. A failed save is
// different: the changes are already live in memory, and the caller gets the error.
Respuesta api_config_post(const Hub& hub, Peticion& p) {
  auto e = leer_cuerpo<ConfigEntrante>(p, config_entrante);
  if (!e) return std::move(e.error());
  EstadoHub& h = *hub;

  std::optional<std::string> clave_hash;
  if (e->clave_local) {
    if (auto no = rechazo_clave_local(*e->clave_local)) return respuesta_error(ClaseError::general, *no);
    clave_hash = hash_secreto(*e->clave_local);  // costly: before the configuration lock
  }
  const auto nube = nube_pedida(*e);
  std::vector<std::string> retirados;
  Hecho guardado;
  {
    // The cloud check sits inside the lock because it compares with the stored address, which must
    // not change between the check and the update.
    auto c = h.config.bloquear();
    if (nube)
      if (auto no = rechazo_nube(*nube, *c, e->quitar_nube)) return respuesta_error(ClaseError::general, *no);
    retirados = aplicar(h, *c, *e, clave_hash, nube);
    // The change stays in memory; the next successful save writes it.
    guardado = guardar_config(*c, h.carpeta_datos);
  }
  // Runs after the lock is released, and before the save result is examined: the devices have lost
  // their approval in memory even if the file could not be written.
  retirar_aparatos(h, retirados);
  if (!guardado) return error_guardar_config(guardado.error());
  // The last cloud error belongs to the earlier settings, so it is cleared before the new state is
  // announced.
  h.error_nube.con([](auto& err) { err.reset(); });
  emitir_estado(h);
  return respuesta_json(200, vista_config(h));
}

}  // namespace velantro
