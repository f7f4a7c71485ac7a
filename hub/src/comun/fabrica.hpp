// Factory values (config/fabrica.json, shared with the page's build).
#pragma once
#include <string>

namespace velantro {

struct ValoresFabrica {
  std::string clave_local;          // factory default local key: never accepted as the local key
  std::string codigo_dueno;         // factory owner code
  std::string codigo_autorizacion;  // factory authorisation code
  std::string codigo_panel_ventas;  // factory sales-panel code
};

const ValoresFabrica& fabrica();

}  // namespace velantro
