// GET and POST /api/config: the installation's saved configuration as the machine-room screen
// shows and changes it (never a stored secret, only whether it is set). Main register only.
#pragma once
#include <optional>
#include <string_view>

#include "acceso/aparatos.hpp"  // error_guardar_config, shared with the device and vendor routes
#include "comun/error.hpp"
#include "comun/json.hpp"
#include "estado/estado.hpp"
#include "http/http.hpp"

namespace velantro {

inline constexpr std::string_view CLAVE_CORTA = "La clave del local debe tener al menos 8 caracteres";
inline constexpr std::string_view CLAVE_DE_FABRICA = "Elige una clave propia, no la de fábrica";
inline constexpr std::string_view NUBE_SIN_TLS = "La dirección de la nube debe ser https";
inline constexpr std::string_view NUBE_SIN_CLAVE = "Escribe otra vez la contraseña de la nube: cambió la dirección";

// The refusal of a new local key (fewer than 8 characters, or the factory key in any letter
// case), or none.
std::optional<std::string_view> rechazo_clave_local(std::string_view clave);

// The view of RespuestaConfig; makes a new pairing invitation when there is a LAN address.
Json vista_config(EstadoHub& hub);

Respuesta api_config_get(const Hub& hub, Peticion& p);
Respuesta api_config_post(const Hub& hub, Peticion& p);

}  // namespace velantro
