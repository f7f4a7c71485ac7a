// The page's four desktop commands and the bridge that carries them: the window's script defines
// window.velantroEscritorio.invocar(comando, argumentos), which posts {comando, argumentos} to the
// view; the answer settles the page's Promise. Only the hub's own page is answered.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "comun/error.hpp"
#include "comun/json.hpp"
#include "plataforma/plataforma.hpp"

namespace velantro::caja {

inline constexpr std::string_view ORIGEN_NO_PERMITIDO = "Origen no permitido";
inline constexpr std::string_view COMANDO_DESCONOCIDO = "comando desconocido";
inline constexpr std::string_view ARGUMENTOS_INVALIDOS = "argumentos no válidos";
inline constexpr std::string_view CARPETA_NO_PERMITIDA = "carpeta no permitida";
inline constexpr std::string_view TIPO_NO_PERMITIDO = "Tipo de archivo no permitido";
inline constexpr std::string_view NOMBRE_PUENTE = "velantroEscritorio";

// Whether the address is the hub's own page: http, host 127.0.0.1 or localhost, that port.
bool es_origen_hub(std::string_view uri, std::uint16_t puerto);
// The hub's page and its blob: downloads stay; http, https and mailto go to the system's
// handler; everything else (file:, data:, javascript:, ...) is dropped.
plataforma::Navegacion decidir_navegacion(std::string_view uri, std::uint16_t puerto);
// The script the window injects into the top frame.
std::string script_puente();

// guardar_archivo's name: letters and digits of any alphabet and "-", "_", "." kept, the rest
// "-"; no leading "."; at most 120 characters, then at most 255 bytes (whole characters). The
// cleaned name, or TIPO_NO_PERMITIDO when its type is not one of the eight.
Resultado<std::string> nombre_exportacion(std::string_view nombre);

// What the commands reach of the shell and the hub.
struct Contexto {
  std::filesystem::path carpeta_datos;
  std::function<std::uint16_t()> puerto;
  std::function<std::string()> ip;      // "" without one
  std::function<std::string()> enlace;  // a new pairing link
  std::function<std::filesystem::path()> carpeta_respaldos;
  std::function<Hecho(const std::filesystem::path&)> revelar;
  std::function<void(std::function<void(std::optional<std::string>)>)> elegir_carpeta;
};

std::filesystem::path carpeta_exportaciones(const Contexto& c);

// "respaldos" or "exportaciones" (exactly); CARPETA_NO_PERMITIDA otherwise.
Resultado<std::filesystem::path> carpeta_de(const Contexto& c, std::string_view cual);

// One command: its JSON value, or the error text. `listo` may be called later (elegir_carpeta).
void manejar_comando(const Contexto& c, std::string_view comando, const Json& argumentos,
                     std::function<void(Resultado<Json>)> listo);

// One bridge call: the origin, the message's shape, then the command.
void atender_puente(const Contexto& c, plataforma::LlamadaPuente llamada);

}  // namespace velantro::caja
