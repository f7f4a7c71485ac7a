// The shell's start-up: its options, what it decides before the window exists and the values
// of its one window and tray.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "estado/servicios.hpp"
#include "plataforma/plataforma.hpp"

namespace velantro::caja {

inline constexpr std::string_view TITULO_VENTANA = "Velantro · Caja principal";
inline constexpr int ANCHO = 1280, ALTO = 800, ANCHO_MINIMO = 900, ALTO_MINIMO = 600;
inline constexpr std::string_view TITULO_BANDEJA = "Velantro · caja principal";
inline constexpr std::string_view SIN_PANTALLA = "error al iniciar Velantro: no hay pantalla";

struct ArgumentosCaja {
  std::optional<std::filesystem::path> web;  // serve this folder instead of the built-in page
  bool silencioso = false;                   // start at login; starts exactly as without it
  // Tests only.
  std::optional<std::string> url_actualizacion;
  std::optional<std::string> llave_actualizacion;  // Base64 of the minisign public-key file
  std::optional<std::filesystem::path> ca;         // the outbound client trusts only this CA file
};

// velantro-caja [--web DIR] [--silencioso] [--actualizacion-url URL] [--actualizacion-llave B64]
// [--ca ARCHIVO]; none for anything else.
std::optional<ArgumentosCaja> leer_argumentos_caja(const std::vector<std::string>& args);

// Whether the update task starts: not with VELANTRO_SIN_ACTUALIZAR set to any valid text (the
// empty one too), not without a key.
bool tarea_actualizacion_habilitada(const ServiciosHub& s, std::string_view llave);

// The window's first place: each side min(ANCHO × ALTO, 95 % of the work area), never below the
// minimum, centred in the work area (its left and top edges kept inside it when the minimum is
// larger). None without a work area: the toolkit then centres ANCHO × ALTO.
std::optional<plataforma::Area> lugar_ventana(const std::optional<plataforma::Area>& trabajo);

// The tray's three items, in order.
std::vector<plataforma::ElementoMenu> menu_bandeja();

// The script that hands the page a pairing link: a "velantro-enlace" event with it as detail.
std::string script_enlace(std::string_view enlace);

}  // namespace velantro::caja
