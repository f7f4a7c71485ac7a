/*
 * Parses the generated JSON on the first call and returns that same object afterwards. A missing
 * key throws, and the next call then parses again.
 */
#include "comun/fabrica.hpp"

#include <nlohmann/json.hpp>

#include "fabrica_generado.hpp"

namespace velantro {

const ValoresFabrica& fabrica() {
  static const ValoresFabrica valores = [] {
    auto j = nlohmann::json::parse(generado::FABRICA_JSON);
    return ValoresFabrica{j.at("claveLocal").get<std::string>(), j.at("codigoDueno").get<std::string>(),
                          j.at("codigoAutorizacion").get<std::string>(), j.at("codigoPanelVentas").get<std::string>()};
  }();
  return valores;
}

}  // namespace velantro
