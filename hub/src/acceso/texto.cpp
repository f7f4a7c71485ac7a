#include "acceso/texto.hpp"

#include <cstdint>

#include "bd/almacen.hpp"
#include "comun/texto.hpp"

namespace velantro {
namespace {

bool es_espacio(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes the code point starting at `i`; sets `largo` to its byte count (1 for a stray byte,
// which then never counts as white space).
char32_t punto_en(std::string_view t, std::size_t i, std::size_t& largo) {
  auto b = static_cast<unsigned char>(t[i]);
  std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (n == 0 || i + n > t.size()) {
    largo = 1;
    return 0xFFFFFFFF;
  }
  char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < n; ++k) {
    auto s = static_cast<unsigned char>(t[i + k]);
    if ((s & 0xC0) != 0x80) {
      largo = 1;
      return 0xFFFFFFFF;
    }
    c = (c << 6) | (s & 0x3F);
  }
  largo = n;
  return c;
}

// Start of the code point that ends at `fin` (exclusive).
std::size_t inicio_del_anterior(std::string_view t, std::size_t fin) {
  std::size_t i = fin - 1;
  while (i > 0 && fin - i < 4 && (static_cast<unsigned char>(t[i]) & 0xC0) == 0x80) --i;
  return i;
}

}  // namespace

bool ascii_visible(std::string_view v) {
  for (char c : v) {
    auto b = static_cast<unsigned char>(c);
    if (b != '\t' && (b < 0x20 || b > 0x7E)) return false;
  }
  return true;
}

std::string_view recortar(std::string_view t) {
  std::size_t ini = 0, fin = t.size(), largo = 0;
  while (ini < fin && es_espacio(punto_en(t, ini, largo))) ini += largo;
  while (fin > ini) {
    std::size_t p = inicio_del_anterior(t, fin);
    if (p < ini) break;
    if (!es_espacio(punto_en(t, p, largo)) || p + largo != fin) break;
    fin = p;
  }
  return t.substr(ini, fin - ini);
}

std::size_t caracteres(std::string_view t) {
  std::size_t n = 0;
  for (char c : t) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

bool iguales_sin_mayusculas(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

std::string texto_en(const Json& documento, std::initializer_list<std::string_view> ruta) {
  const Json& v = bd::valor_en_ruta(documento, ruta);
  return v.is_string() ? v.get<std::string>() : std::string();
}

}  // namespace velantro
