/*
 * Tests text byte by byte, as unsigned values so bytes from 0x80 up fail; empty text passes.
 */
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

}  // namespace velantro
