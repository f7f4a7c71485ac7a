/*
 * Checks whether a notice may go out over WhatsApp, sends it as a template message and counts it
 * for the month. enviar_aviso_whatsapp runs the whole path: month key and count, settings, token,
 * one POST, and the count raised only after a success. The count sits in the shared config beside
 * the key of its month. A count stored under another key reads as zero, so no separate reset is
 * needed when the month changes.
 */
#include "extras/whatsapp.hpp"

#include <date/tz.h>
#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "acceso/texto.hpp"
#include "comun/texto.hpp"
#include "estado/compartido.hpp"
#include "estado/estado.hpp"
#include "extras/hora_corte.hpp"
#include "http/saliente.hpp"

namespace velantro {

namespace {

constexpr std::uint32_t LIMITE_PREDETERMINADO = 300;
constexpr std::size_t MAX_PARAMETROS = 10;
constexpr std::size_t MAX_PARAMETRO = 300;

bool es_verdadero(const Json* v) { return v && v->is_boolean() && v->get<bool>(); }

// Only a whole number from 1 to 4294967295 is taken. 0, -5, 2.5 and the text "500" all give 300,
// while 500.0 gives 500.
std::uint32_t limite_mensual(const Json* v) {
  if (!v || !v->is_number()) return LIMITE_PREDETERMINADO;
  // Unsigned goes first because is_number_integer is also true for unsigned values, and a very
  // large one read as int64 could turn negative.
  if (v->is_number_unsigned()) {
    const auto n = v->get<std::uint64_t>();
    return n > 0 && n <= std::numeric_limits<std::uint32_t>::max() ? static_cast<std::uint32_t>(n)
                                                                   : LIMITE_PREDETERMINADO;
  }
  if (v->is_number_integer()) {
    const auto n = v->get<std::int64_t>();
    return n > 0 && n <= std::numeric_limits<std::uint32_t>::max() ? static_cast<std::uint32_t>(n)
                                                                   : LIMITE_PREDETERMINADO;
  }
  const double d = v->get<double>();
  // The range is tested before the cast, since converting a double that does not fit is undefined.
  // NaN fails the comparisons and gets the default.
  if (d >= 1 && d <= std::numeric_limits<std::uint32_t>::max() && std::floor(d) == d)
    return static_cast<std::uint32_t>(d);
  return LIMITE_PREDETERMINADO;
}

bool solo_ascii_digitos(std::string_view t) {
  if (t.empty()) return false;
  for (char c : t)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

// "+52 (55) 1234-5678" gives "525512345678". Only ASCII digits are kept.
std::string solo_digitos(std::string_view texto) {
  std::string d;
  for (char c : texto)
    if (c >= '0' && c <= '9') d.push_back(c);
  return d;
}

// A text of n bytes or fewer comes back whole, so the result can be shorter than n.
std::string ultimos_digitos(std::string_view texto, std::size_t n) {
  return std::string(texto.size() <= n ? texto : texto.substr(texto.size() - n));
}

// The month is the one on the local clock: six hours behind UTC, a message at 02:00 UTC on 1 March
// still counts for February. The zero padding gives keys such as "2024-03".
std::string clave_mes(std::int64_t ahora_ms, const date::time_zone* zona) {
  const date::sys_time<std::chrono::milliseconds> t{std::chrono::milliseconds(ahora_ms)};
  const auto local = zona ? zona->to_local(t) : date::local_time<std::chrono::milliseconds>(t.time_since_epoch());
  const date::year_month_day ymd{date::floor<date::days>(local)};
  return fmt::format("{:04}-{:02}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()));
}

std::string clave_mes(const EstadoHub& hub) {
  // No zone set: this computer's.
  return clave_mes(hub.ahora(), hub.zona ? hub.zona : zona_del_sistema());
}

std::uint32_t enviados_del_mes(const Config& config, std::string_view clave) {
  // The stored count holds only for its own key, so the first query in a new month sees 0 before
  // anything has been written.
  return config.whatsapp_mes_clave == clave ? config.whatsapp_mes_cuenta : 0;
}

// Gives the text of the first refusal, or none when the message may go. The caller supplies the
// count, so the check changes nothing.
std::optional<std::string> revisar_envio_whatsapp(const Json& ajustes, std::string_view tipo, std::uint32_t enviados) {
  const Json* w = buscar_miembro(ajustes, "mensajeria");
  w = w ? buscar_miembro(*w, "whatsapp") : nullptr;
  const Json vacio;
  const Json& wa = w ? *w : vacio;
  if (!es_verdadero(buscar_miembro(wa, "activo"))) return std::string(CANAL_APAGADO);
  // A test message skips the switch of its notice type, but still needs the channel on, room under
  // the limit and a valid id.
  if (tipo != "prueba") {
    const Json* avisos = buscar_miembro(wa, "avisos");
    if (!avisos || !avisos->is_object() || !es_verdadero(buscar_miembro(*avisos, tipo)))
      return fmt::format("El aviso «{}» por WhatsApp está apagado", tipo);
  }
  const std::uint32_t limite = limite_mensual(buscar_miembro(wa, "limiteMensual"));
  // With a limit of 300, a count of 299 lets the 300th message out and a count of 300 refuses the
  // next.
  if (enviados >= limite) return fmt::format("Se llegó al límite de {} mensajes de este mes", limite);
  const Json* id = buscar_miembro(wa, "phoneNumberId");
  // The id is trimmed before the digit test, as enviar_whatsapp does, so both accept the same
  // values.
  if (!id || !id->is_string() || !solo_ascii_digitos(recortar(id->get_ref<const std::string&>())))
    return std::string(SIN_PHONE_NUMBER_ID);
  return std::nullopt;
}

Json cuerpo_whatsapp(std::string_view para, std::string_view plantilla, std::string_view idioma,
                     const std::vector<std::string>& parametros) {
  Json componentes = Json::array();
  // Without parameters the components array stays empty; no body entry with an empty list is sent.
  if (!parametros.empty()) {
    Json lista = Json::array();
    // Parameters after the tenth are dropped without an error, and each text is cut to 300, so the
    // order of the list decides what survives.
    for (std::size_t i = 0; i < parametros.size() && i < MAX_PARAMETROS; ++i)
      lista.push_back(Json{{"text", std::string(primeros_caracteres(parametros[i], MAX_PARAMETRO))}, {"type", "text"}});
    componentes.push_back(Json{{"parameters", std::move(lista)}, {"type", "body"}});
  }
  return Json{
      {"messaging_product", "whatsapp"},
      {"template", Json{{"components", std::move(componentes)},
                        {"language", Json{{"code", idioma.empty() ? std::string("es_MX") : std::string(idioma)}}},
                        {"name", std::string(recortar(plantilla))}}},
      {"to", solo_digitos(para)},
      {"type", "template"}};
}

Destino destino_whatsapp(const ServiciosHub& s) { return destino_servicio(s, VARIABLE_WHATSAPP, s.whatsapp); }

// Checks the number, the template and the id before any request is built, so bad input costs no
// call. It neither looks at the settings nor counts the message; enviar_aviso_whatsapp does both.
Hecho enviar_whatsapp(std::string_view token, std::string_view phone_number_id, std::string_view para,
                      std::string_view plantilla, std::string_view idioma, const std::vector<std::string>& parametros,
                      const Destino& destino) {
  const std::string to = solo_digitos(para);
  // Counted after reduction to digits, so spaces and "+" do not matter. Fifteen is the longest
  // international number, country code included.
  if (to.size() < 10 || to.size() > 15) return fallo(std::string(NUMERO_INVALIDO));
  if (recortar(plantilla).empty()) return fallo(std::string(SIN_PLANTILLA));
  // The id lands in the path that receives the bearer token: digits only, never "../" or "?".
  const std::string_view id = recortar(phone_number_id);
  if (!solo_ascii_digitos(id)) return fallo(std::string(SIN_PHONE_NUMBER_ID));

  const std::string base = destino.base.value_or(std::string(URL_WHATSAPP_PREDETERMINADA));
  saliente::Pedido p{
      .metodo = "POST",
      .url = fmt::format("{}/{}/messages", base, id),
      .cabeceras = {{"Authorization", fmt::format("Bearer {}", token)}, {"Content-Type", "application/json"}},
      .cuerpo = texto_canonico(cuerpo_whatsapp(para, plantilla, idioma, parametros))};
  // Only the status decides the result: a success range means sent, and other codes go into the
  // error text.
  auto estado = saliente::pedir_estado(p, destino.opciones);
  if (!estado) return fallo(std::move(estado.error()));
  if (!saliente::exitoso(*estado))
    return fallo(fmt::format("WhatsApp respondió {}", saliente::estado_con_frase(*estado)));
  return {};
}

Resultado<std::uint32_t> enviar_aviso_whatsapp(EstadoHub& hub, const AvisoWhatsapp& aviso) {
  // The key is taken once and used both for the check and for the count. A send that crosses
  // midnight at the month's end is counted in the month it was checked against.
  const std::string clave = clave_mes(hub);
  const std::uint32_t enviados = enviados_del_mes(copia_config(hub), clave);
  const Json ajustes = leer_ajustes(hub);
  // Refusals decided here, before any call, are wrapped in Rechazo; errors from enviar_whatsapp
  // are passed on as they come.
  if (auto no = revisar_envio_whatsapp(ajustes, aviso.tipo, enviados)) return fallo(Rechazo(std::move(*no)));
  const auto token = copia_config(hub).whatsapp_token;
  if (!token || token->empty()) return fallo(Rechazo(std::string(SIN_TOKEN_WHATSAPP)));
  const Json* w = buscar_miembro(ajustes, "mensajeria");
  w = w ? buscar_miembro(*w, "whatsapp") : nullptr;
  const Json* id = w ? buscar_miembro(*w, "phoneNumberId") : nullptr;
  // This reads the same copy of the settings that was just checked, so the id is the one that
  // passed.
  const std::string phone_number_id = id && id->is_string() ? id->get<std::string>() : std::string();
  if (auto r = enviar_whatsapp(*token, phone_number_id, aviso.para, aviso.plantilla, aviso.idioma, aviso.parametros,
                               destino_whatsapp(hub.servicios));
      !r)
    return fallo(std::move(r.error()));
  // Reached only after a successful send, so a failed one does not use up the monthly limit.
  sumar_whatsapp_mes(hub, clave);
  // This is the count read at the start plus this message, not a new read of the config.
  return enviados + 1;
}

void sumar_whatsapp_mes(EstadoHub& hub, std::string_view clave) {
  // The lock is held until the function ends, so the change and the save happen as one step.
  auto config = hub.config.bloquear();
  if (config->whatsapp_mes_clave != clave) {
    config->whatsapp_mes_clave = std::string(clave);
    // Starts at 1, not 0, because the message being counted is the first under this key.
    config->whatsapp_mes_cuenta = 1;
  } else {
    // Stops at the maximum, since wrapping round to 0 would open the monthly limit again.
    if (config->whatsapp_mes_cuenta < std::numeric_limits<std::uint32_t>::max()) ++config->whatsapp_mes_cuenta;
  }
  // A failed save keeps the count in memory; the next save writes it.
  (void)guardar_config(*config, hub.carpeta_datos);
}

}  // namespace velantro
