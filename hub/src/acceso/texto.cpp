#include "acceso/texto.hpp"

#include "bd/almacen.hpp"
#include "comun/texto.hpp"

namespace velantro {

bool ascii_visible(std::string_view v) {
  for (char c : v) {
    auto b = static_cast<unsigned char>(c);
    if (b != '\t' && (b < 0x20 || b > 0x7E)) return false;
  }
  return true;
}

std::string texto_en(const Json& documento, std::initializer_list<std::string_view> ruta) {
  const Json& v = bd::valor_en_ruta(documento, ruta);
  return v.is_string() ? v.get<std::string>() : std::string();
}

}  // namespace velantro
