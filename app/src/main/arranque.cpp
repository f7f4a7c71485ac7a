#include "main/arranque.hpp"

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

std::vector<plataforma::ElementoMenu> menu_bandeja() {
  return {{"abrir", "Abrir Velantro"},
          {"enlace", "Copiar enlace del local"},
          {"salir", "Salir (detiene la caja principal)"}};
}

std::string script_enlace(std::string_view enlace) {
  std::string s = "window.dispatchEvent(new CustomEvent('velantro-enlace', { detail: ";
  escribir_texto_json(s, enlace);
  s += " }))";
  return s;
}

}  // namespace velantro::caja
