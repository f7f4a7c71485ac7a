/*
 * Builds and posts one mail to the mail service. Recipients and attachments that do not qualify
 * are dropped silently while the body is built, so enviar_correo checks what is left before it
 * opens any connection. Missing configuration, an empty recipient list, a transport error and an
 * unsuccessful status all come back as a failure with a text.
 */
#include "extras/correo.hpp"

#include <fmt/format.h>

#include "comun/texto.hpp"
#include "http/saliente.hpp"

namespace velantro {

namespace {

constexpr std::size_t MAX_DESTINATARIOS = 20;
constexpr std::size_t ADJUNTOS_MIRADOS = 6;
// Measured on the encoded text, which is a third longer than the file: the limit is about 9 MB of
// content.
constexpr std::size_t MAX_BASE64 = 12'000'000;
constexpr std::size_t MAX_ASUNTO = 200;

}  // namespace

bool correo_valido(std::string_view texto) { return texto.find('@') != std::string_view::npos && texto.size() < 200; }

std::optional<Json> adjunto_correo(const Json& entrada) {
  if (!entrada.is_object()) return std::nullopt;
  auto nombre = entrada.find("nombre");
  auto base64 = entrada.find("base64");
  if (nombre == entrada.end() || !nombre->is_string() || base64 == entrada.end() || !base64->is_string())
    return std::nullopt;
  if (base64->get_ref<const std::string&>().size() >= MAX_BASE64) return std::nullopt;
  return Json{{"content", *base64}, {"filename", *nombre}};
}

Json cuerpo_correo(const ConfigCorreo& correo, const std::vector<std::string>& para, std::string_view asunto,
                   std::string_view html, const std::vector<Json>& adjuntos) {
  Json to = Json::array();
  for (const auto& p : para) {
    // Counts accepted addresses, so an invalid one takes no place.
    if (to.size() == MAX_DESTINATARIOS) break;
    if (correo_valido(p)) to.push_back(p);
  }
  Json attachments = Json::array();
  // Counts positions, unlike the recipients: with seven attachments and the second unusable, five
  // are sent, because the seventh is never looked at.
  for (std::size_t i = 0; i < adjuntos.size() && i < ADJUNTOS_MIRADOS; ++i)
    if (auto a = adjunto_correo(adjuntos[i])) attachments.push_back(std::move(*a));
  return Json{{"attachments", std::move(attachments)},
              {"from", correo.remitente},
              {"html", std::string(html)},
              {"subject", std::string(primeros_caracteres(asunto, MAX_ASUNTO))},
              {"to", std::move(to)}};
}

Destino destino_correo(const ServiciosHub& s) { return destino_servicio(s, VARIABLE_CORREO, s.correo); }

Hecho enviar_correo(const Config& config, const std::vector<std::string>& para, std::string_view asunto,
                    std::string_view html, const std::vector<Json>& adjuntos, const Destino& destino) {
  if (!config.correo || config.correo->api_key.empty()) return fallo(std::string(CORREO_SIN_CONFIGURAR));
  Json cuerpo = cuerpo_correo(*config.correo, para, asunto, html, adjuntos);
  if (cuerpo["to"].empty()) return fallo(std::string(SIN_DESTINATARIOS));

  // Trailing slashes go first, so that a base ending in "/" does not give "//emails".
  const std::string base = saliente::sin_barras_finales(destino.base.value_or(std::string(URL_CORREO_PREDETERMINADA)));
  saliente::Pedido p{
      .metodo = "POST",
      .url = base + "/emails",
      .cabeceras = {{"Authorization", "Bearer " + config.correo->api_key}, {"Content-Type", "application/json"}},
      .cuerpo = texto_canonico(cuerpo)};
  auto estado = saliente::pedir_estado(p, destino.opciones);
  if (!estado) return fallo(std::move(estado.error()));
  if (!saliente::exitoso(*estado))
    return fallo(fmt::format("El servicio de correo respondió {}", saliente::estado_con_frase(*estado)));
  return {};
}

}  // namespace velantro
