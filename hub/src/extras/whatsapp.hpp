// WhatsApp template messages: the phone helpers, the pre-send checks against the settings, the
// one POST to the messaging service and the month's counter kept in caja.json.
// Calling order of every sender: clave_mes, copia_config, enviados_del_mes,
// revisar_envio_whatsapp, the token, enviar_whatsapp, and on success sumar_whatsapp_mes with the
// same month key.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comun/error.hpp"
#include "comun/json.hpp"
#include "config/config.hpp"
#include "estado/servicios.hpp"

namespace date {
class time_zone;
}

namespace velantro {

struct EstadoHub;

inline constexpr std::string_view URL_WHATSAPP_PREDETERMINADA = "https://graph.facebook.com/v20.0";
inline constexpr std::string_view CANAL_APAGADO = "El canal de WhatsApp está apagado";
inline constexpr std::string_view SIN_PHONE_NUMBER_ID = "Falta el «Phone number ID» de WhatsApp";
inline constexpr std::string_view NUMERO_INVALIDO = "Número de WhatsApp no válido";
inline constexpr std::string_view SIN_PLANTILLA = "Falta asignar la plantilla de ese aviso";

// The ASCII digits of the text, in order.
std::string solo_digitos(std::string_view texto);
// The last n characters (bytes: used on digits), or the whole text when shorter.
std::string ultimos_digitos(std::string_view texto, std::size_t n);
// "%Y-%m" of the instant on the local clock of `zona` (UTC for null).
std::string clave_mes(std::int64_t ahora_ms, const date::time_zone* zona);
// The month key of the hub's clock and zone.
std::string clave_mes(const EstadoHub& hub);
// whatsapp_mes's count when its month is `clave`, else 0.
std::uint32_t enviados_del_mes(const Config& config, std::string_view clave);
// None when a message of this kind may be sent, else the refusal. `ajustes` is the whole
// settings document (null when absent). A phone-number id must be ASCII digits after trimming:
// it is pasted into the path that receives the bearer token.
std::optional<std::string> revisar_envio_whatsapp(const Json& ajustes, std::string_view tipo, std::uint32_t enviados);

// The request body of one template message (to: the digits of `para`).
Json cuerpo_whatsapp(std::string_view para, std::string_view plantilla, std::string_view idioma,
                     const std::vector<std::string>& parametros);

// The destination of the messaging service for this hub (VELANTRO_WHATSAPP_URL, its limit).
Destino destino_whatsapp(const ServiciosHub& s);

// Sends one template message: POST "{base}/{phone_number_id}/messages" (the base unchanged, a
// trailing "/" included). Blocks up to the destination's limit: run it on the outside-services
// pool.
Hecho enviar_whatsapp(std::string_view token, std::string_view phone_number_id, std::string_view para,
                      std::string_view plantilla, std::string_view idioma, const std::vector<std::string>& parametros,
                      const Destino& destino);

inline constexpr std::string_view SIN_TOKEN_WHATSAPP = "Falta el token de WhatsApp en la configuración de la caja";

// One notice in the calling order above, for the endpoint and the antifraud task: the month's
// count before the send, the checks against the settings and the token (a refusal is a
// Rechazo: 409 at the endpoint), the send (any other error: 502), and on success the counter.
// Gives the month's count including this message. Blocks: run it on the outside-services pool.
struct AvisoWhatsapp {
  std::string tipo;
  std::string para;
  std::string plantilla;
  std::string idioma;
  std::vector<std::string> parametros;
};
Resultado<std::uint32_t> enviar_aviso_whatsapp(EstadoHub& hub, const AvisoWhatsapp& aviso);

// Counts one sent message under the configuration lock and saves caja.json (a failed save is
// kept in memory for the next one). Only after enviar_whatsapp succeeded.
void sumar_whatsapp_mes(EstadoHub& hub, std::string_view clave);

}  // namespace velantro
