// The saved configuration caja.json: record, exact text form, strict reader, recovering
// loader and the crash-safe writer.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comun/error.hpp"

namespace velantro {

struct Aparato {
  std::string id;
  std::string nombre;
  std::string token_hash;
  std::int64_t creado = 0;
  std::int64_t visto = 0;
  bool aprobado = false;
  std::string ip;
  bool operator==(const Aparato&) const = default;
};

struct ConfigNube {
  std::string url, llave, correo, clave;
  bool operator==(const ConfigNube&) const = default;
};

struct ConfigPanel {
  bool activo = false;
  std::string codigo_hash, secreto, url;
  bool operator==(const ConfigPanel&) const = default;
};

struct ConfigCorreo {
  std::string api_key, remitente;
  bool operator==(const ConfigCorreo&) const = default;
};

struct Config {
  std::string nombre;
  std::uint16_t puerto = 0;
  std::string clave_hash;
  std::vector<std::string> tokens;
  std::vector<Aparato> aparatos;
  std::optional<ConfigNube> nube;
  std::optional<std::string> carpeta_respaldo;
  std::map<std::string, std::int64_t> bajada;
  std::map<std::string, std::string> bajada_id;
  std::int64_t ultimo_borrado_bajado = 0;
  bool asistente_hecho = false;
  std::optional<std::string> ip_preferida;
  std::string id_instalacion;
  ConfigPanel panel;
  bool actualizar_solo = true;
  std::string super_hash;
  std::optional<ConfigCorreo> correo;
  std::optional<std::string> banxico_token;
  std::optional<std::string> whatsapp_token;
  std::string whatsapp_mes_clave;         // whatsapp_mes[0], "%Y-%m"
  std::uint32_t whatsapp_mes_cuenta = 0;  // whatsapp_mes[1]
  bool operator==(const Config&) const = default;
};

inline constexpr std::string_view AVISO_CONFIG_RECUPERADA =
    "El archivo de configuración de la caja estaba dañado: se recuperó la copia de seguridad.";
inline constexpr std::string_view AVISO_CONFIG_PERDIDA =
    "El archivo de configuración de la caja estaba dañado y no había copia: vuelve a elegir la clave del local y a "
    "enlazar los aparatos. Tus ventas están intactas.";

Config config_inicial();

// The exact text form of the file (opening brace alone, two-space indentation, no final LF).
std::string texto_config(const Config& c);
// The strict reader of the file's text.
Resultado<Config> leer_config(std::string_view texto);

struct CargaConfig {
  Config config;
  std::optional<std::string> problema;  // the start-up notice
};
// Never fails: recovers from caja.json.bak, sets a damaged file aside, converts legacy
// tokens and clears a factory-default local key. Saves nothing.
CargaConfig cargar_config(const std::filesystem::path& carpeta_datos);
// The same with the clock given: `ahora_ms` names a set-aside file (in whole seconds) and dates
// the devices converted from legacy tokens.
CargaConfig cargar_config(const std::filesystem::path& carpeta_datos, std::int64_t ahora_ms);

// Writes caja.json.tmp (0600, flushed), copies caja.json to caja.json.bak (through
// caja.json.bak.tmp, so the copy too is whole or the previous one), renames the
// temporary into place and flushes the folder. The caller holds the configuration lock.
Hecho guardar_config(const Config& c, const std::filesystem::path& carpeta_datos);

}  // namespace velantro
