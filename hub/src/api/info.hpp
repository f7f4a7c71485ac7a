// GET /api/info: how a page learns that it talks to the hub and in which state the hub is; a
// short answer for callers that are not paired yet.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "comun/error.hpp"
#include "estado/estado.hpp"
#include "http/http.hpp"

namespace velantro {

// The vendor service's built-in base address.
inline constexpr std::string_view URL_SERVICIO_PREDETERMINADA = "https://servicio.velantro.mx";

// VELANTRO_PANEL_URL (read through variable_entorno) without its trailing "/" characters when
// set, else the built-in address.
std::string url_servicio(const EstadoHub& hub);

Respuesta api_info(const Hub& hub, Peticion& p);

}  // namespace velantro
