/*
 * Parses the embedded vendor JSON once, on the first call, into a constant that later calls share;
 * a missing or non-text member throws there, leaving the next call to try again.
 */
#include "comun/proveedor.hpp"

#include <nlohmann/json.hpp>

#include "proveedor_generado.hpp"

namespace velantro {

const ValoresProveedor& proveedor() {
  static const ValoresProveedor valores = [] {
    auto j = nlohmann::json::parse(generado_proveedor::PROVEEDOR_JSON);
    const auto& llaves = j.at("llavesBoleto");
    const auto& act = j.at("actualizacion");
    return ValoresProveedor{
        {llaves.at("k1").get<std::string>(), llaves.at("k2").get<std::string>(), llaves.at("k3").get<std::string>()},
        act.at("url").get<std::string>(),
        act.at("llave").get<std::string>()};
  }();
  return valores;
}

}  // namespace velantro
