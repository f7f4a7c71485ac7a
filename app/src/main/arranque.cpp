/*
 * Holds independent, stateless functions, none calling another, that work out the shell's options,
 * update switch, window place, tray items and link script.
 */
#include "main/arranque.hpp"

#include <algorithm>

#include "comun/json.hpp"

namespace velantro::caja {

std::optional<ArgumentosCaja> leer_argumentos_caja(const std::vector<std::string>& args) {
  ArgumentosCaja a;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& n = args[i];
    if (n == "--silencioso") {
      a.silencioso = true;
      continue;
    }
    // From here on an option takes the next argument as its value, whatever it looks like: "--web
    // --silencioso" sets the folder to "--silencioso". `args` must not include the program's own
    // name, which would be refused as unknown.
    if (i + 1 >= args.size()) return std::nullopt;
    const std::string& v = args[++i];
    if (n == "--web")
      a.web = v;
    else if (n == "--actualizacion-url")
      a.url_actualizacion = v;
    else if (n == "--actualizacion-llave")
      a.llave_actualizacion = v;
    else if (n == "--ca")
      a.ca = v;
    else
      return std::nullopt;
  }
  return a;
}

bool tarea_actualizacion_habilitada(const ServiciosHub& s, std::string_view llave) {
  if (variable_entorno(s, VARIABLE_SIN_ACTUALIZAR)) return false;
  return !llave.empty();
}

std::optional<plataforma::Area> lugar_ventana(const std::optional<plataforma::Area>& trabajo) {
  if (!trabajo || trabajo->ancho <= 0 || trabajo->alto <= 0) return std::nullopt;
  const auto lado = [](int ideal, int minimo, int disponible) {
    return std::max(minimo, std::min(ideal, static_cast<int>(static_cast<long long>(disponible) * 95 / 100)));
  };
  // A 1366 × 768 area at 0, 0 gives 1280 × 729 at 43, 19. One 800 wide gives the minimum of 900,
  // and the max with 0 keeps its left edge in view.
  plataforma::Area a;
  a.ancho = lado(ANCHO, ANCHO_MINIMO, trabajo->ancho);
  a.alto = lado(ALTO, ALTO_MINIMO, trabajo->alto);
  a.x = trabajo->x + std::max(0, (trabajo->ancho - a.ancho) / 2);
  a.y = trabajo->y + std::max(0, (trabajo->alto - a.alto) / 2);
  return a;
}

std::vector<plataforma::ElementoMenu> menu_bandeja() {
  return {{"abrir", "Abrir Velantro"},
          {"enlace", "Copiar enlace del local"},
          {"salir", "Salir (detiene la caja principal)"}};
}

std::string script_enlace(std::string_view enlace) {
  std::string s = "window.dispatchEvent(new CustomEvent('velantro-enlace', { detail: ";
  // The text around it has no quotes for the link, as they come with the JSON string written here.
  escribir_texto_json(s, enlace);
  s += " }))";
  return s;
}

}  // namespace velantro::caja
