// The owner's panel settings: where the panel service is, the owner's key hash, and what the main
// register's settings screen reads and changes (GET and POST /api/panel).
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "comun/error.hpp"
#include "comun/json.hpp"
#include "estado/estado.hpp"
#include "http/http.hpp"

namespace velantro {

inline constexpr std::string_view CLAVE_PANEL_CORTA = "La clave del panel debe tener al menos 8 caracteres";
inline constexpr std::string_view PANEL_SIN_CLAVE = "Primero elige una clave para el panel";
inline constexpr std::uint32_t ITERACIONES_PANEL = 100000;

// The panel base from its sources: VELANTRO_PANEL_URL when set (without trailing "/", nothing
// else checked); else the configured address when, trimmed, it begins with "https://", has no
// userinfo and its host is a plain name inside DOMINIO_SERVICIO (trimmed, without trailing "/");
// else URL_SERVICIO_PREDETERMINADA.
std::string url_panel_de(const std::optional<std::string>& entorno, std::string_view configurada);
// The same from the hub's environment and Config.panel.url (the configuration lock, briefly).
std::string url_panel(EstadoHub& hub);

// hex PBKDF2-HMAC-SHA-256(trimmed key, PREFIJO_SAL_PANEL + upper(trimmed id), 100000, 32); the
// error CLAVE_PANEL_CORTA when the trimmed key has fewer than 8 characters. Costly:
// never under a lock.
Resultado<std::string> hash_clave_panel(std::string_view codigo, std::string_view id_instalacion);

// {"activo", "enlace", "error", "idInstalacion", "mirando", "tieneCodigo", "ultimoEnvio"}.
Json estado_panel_json(EstadoHub& hub);

struct PanelEntrante {
  std::optional<bool> activo;
  std::optional<std::string> codigo;
};
// The body of POST /api/panel: members other than these two are ignored.
Resultado<PanelEntrante> panel_entrante(const Json& j);

// POST /api/panel: the key hashed first (no lock), the switch checked, the settings changed and
// saved under the configuration lock, the last error cleared; then the GET answer. 400 for a
// short key or switching on without one (nothing changed); 500 "No se pudo guardar la
// configuración: <causa>" when caja.json could not be written (the change stays in memory).
Respuesta cambiar_panel(EstadoHub& hub, const PanelEntrante& entrada);

}  // namespace velantro
