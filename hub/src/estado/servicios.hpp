// What the hub knows of the outside services it calls: the one reader of the VELANTRO_*
// variables, the time limit of each service and the CA file a test trusts.
//
// Every VELANTRO_* read goes through variable_entorno: with `entorno` set (an iniciar_hub
// option) the process environment is never consulted, so a test states every address its hub
// may reach and never calls setenv while hub threads run. The test hubs fill it with a
// refusing loopback port for every service a test leaves alone.
#pragma once
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "http/saliente.hpp"

namespace velantro {

using VariablesEntorno = std::map<std::string, std::string, std::less<>>;

// Every VELANTRO_* variable the hub and the desktop program read, each by this name only and
// through variable_entorno; what an unset one means is said where it is read, once.
inline constexpr std::string_view VARIABLE_CORREO = "VELANTRO_CORREO_URL";
inline constexpr std::string_view VARIABLE_WHATSAPP = "VELANTRO_WHATSAPP_URL";
inline constexpr std::string_view VARIABLE_BANXICO = "VELANTRO_BANXICO_URL";
inline constexpr std::string_view VARIABLE_BANXICO_TOKEN = "VELANTRO_BANXICO_TOKEN";
inline constexpr std::string_view VARIABLE_TIMBRADO_LOCAL = "VELANTRO_TIMBRADO_LOCAL";
inline constexpr std::string_view VARIABLE_PANEL = "VELANTRO_PANEL_URL";
inline constexpr std::string_view VARIABLE_PANEL_RAPIDO = "VELANTRO_PANEL_RAPIDO";
inline constexpr std::string_view VARIABLE_BUZON_CADA_SEG = "VELANTRO_BUZON_CADA_SEG";
inline constexpr std::string_view VARIABLE_RESPALDO_REVISAR_SEG = "VELANTRO_RESPALDO_REVISAR_SEG";
inline constexpr std::string_view VARIABLE_ACTUALIZACION = "VELANTRO_ACTUALIZACION_URL";
inline constexpr std::string_view VARIABLE_SIN_ACTUALIZAR = "VELANTRO_SIN_ACTUALIZAR";

// The cloud loop's waits between cycles: while no cloud is configured, after a cycle that reached
// the cloud and after one that did not. Tests shorten them.
struct EsperasNube {
  std::chrono::milliseconds sin_nube{5000};
  std::chrono::milliseconds en_linea{6000};
  std::chrono::milliseconds fuera_de_linea{15000};
};

struct ServiciosHub {
  std::optional<VariablesEntorno> entorno;  // none: the process environment
  // One total limit per call of each service, from connecting to the last byte read.
  std::chrono::milliseconds correo{30000};
  std::chrono::milliseconds whatsapp{20000};
  std::chrono::milliseconds tipo_cambio{10000};
  std::chrono::milliseconds timbrado{60000};
  std::chrono::milliseconds nube{20000};
  std::chrono::milliseconds proveedor{12000};
  std::filesystem::path ca;  // tests only: trust this CA file instead of the system's bundle
  EsperasNube esperas_nube;
};

// The variable's value; none when it is not set or is not valid UTF-8. An empty value is a value.
std::optional<std::string> variable_entorno(const ServiciosHub& s, std::string_view nombre);

// The client's options for one call with that limit and body cap, trusting the hub's CA file.
saliente::Opciones opciones_salientes(const ServiciosHub& s, std::chrono::milliseconds limite,
                                      std::size_t tope_cuerpo = 1024 * 1024);

// Where one sender sends: the value of its VELANTRO_*_URL variable (none: the built-in address)
// and the client's options.
struct Destino {
  std::optional<std::string> base;
  saliente::Opciones opciones;
};
inline Destino destino_servicio(const ServiciosHub& s, std::string_view variable, std::chrono::milliseconds limite,
                                std::size_t tope_cuerpo = 1024 * 1024) {
  return Destino{variable_entorno(s, variable), opciones_salientes(s, limite, tope_cuerpo)};
}

}  // namespace velantro
