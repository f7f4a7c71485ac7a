// The reservation mail the hub writes itself for a dining-room device: subject and HTML from the
// texts the page shares (config/reservas.json), every stored value escaped.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "comun/json.hpp"

namespace velantro {

inline constexpr int MAX_CORREOS_RESERVACION = 3;

struct CorreoReservacion {
  std::string asunto;
  std::string html;
};

// "&", "<", ">", the double and the single quote as entities.
std::string escapar_html_completo(std::string_view texto);
// encodeURIComponent's form: everything but letters, digits and -_.!~*'() percent-encoded.
std::string codificar_componente(std::string_view texto);
// "<servicio>/r/<instalación>/<reservación>/<clave>"; none without a service or an installation.
std::optional<std::string> enlace_cancelacion(std::string_view servicio, std::string_view instalacion,
                                              std::string_view reservacion_id, std::string_view clave);
// The confirmation for the stored reservation in `idioma` ("es" when unknown), with the section's
// name when it has one and the cancellation link when there is one.
CorreoReservacion correo_de_confirmacion(const Json& reservacion, const Json& ajustes, std::string_view idioma,
                                         std::string_view seccion, const std::optional<std::string>& enlace);

}  // namespace velantro
