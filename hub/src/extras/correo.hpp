// The mail sender: one POST of a subject, an HTML body, recipients and attachments to the mail
// service ("{base}/emails", bearer key), judged by its status alone. One attempt, no log, no
// retry: the caller decides what a failure means.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comun/error.hpp"
#include "comun/json.hpp"
#include "config/config.hpp"
#include "estado/servicios.hpp"

namespace velantro {

inline constexpr std::string_view URL_CORREO_PREDETERMINADA = "https://api.resend.com";
inline constexpr std::string_view CORREO_SIN_CONFIGURAR =
    "El correo no está configurado en la caja (Configuración de la caja → Correo)";
inline constexpr std::string_view SIN_DESTINATARIOS = "No hay destinatarios";

// Contains "@" and is under 200 UTF-8 bytes.
bool correo_valido(std::string_view texto);
// {content, filename} for an object with a text `nombre` and a text `base64` under 12,000,000
// bytes; none otherwise.
std::optional<Json> adjunto_correo(const Json& entrada);
// The request body: {attachments, from, html, subject, to} (first 20 usable recipients, usable
// entries among the first six attachments, the subject's first 200 characters).
Json cuerpo_correo(const ConfigCorreo& correo, const std::vector<std::string>& para, std::string_view asunto,
                   std::string_view html, const std::vector<Json>& adjuntos);

// The destination of the mail service for this hub (VELANTRO_CORREO_URL, the hub's mail limit).
Destino destino_correo(const ServiciosHub& s);

// Sends one mail; the error's message is the text to show ("El servicio de correo respondió
// 422 Unprocessable Entity", the client's own text, ...). Blocks up to the destination's limit:
// run it on the outside-services pool.
Hecho enviar_correo(const Config& config, const std::vector<std::string>& para, std::string_view asunto,
                    std::string_view html, const std::vector<Json>& adjuntos, const Destino& destino);

}  // namespace velantro
