#include "comun/texto.hpp"

#include <algorithm>

namespace velantro {

std::string minusculas(std::string_view t) {
  std::string s(t);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

int valor_hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::size_t largo_utf8(std::string_view t) {
  if (t.empty()) return 0;
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(t[i]); };
  const auto cont = [&](std::size_t i) { return i < t.size() && (b(i) & 0xC0) == 0x80; };
  const unsigned char c = b(0);
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    if ((c == 0xE0 && b(1) < 0xA0) || (c == 0xED && b(1) > 0x9F)) return 0;  // overlong, surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if ((c == 0xF0 && b(1) < 0x90) || (c == 0xF4 && b(1) > 0x8F)) return 0;  // overlong, past U+10FFFF
    return 4;
  }
  return 0;
}

std::string utf8_reemplazado(std::string_view bytes) {
  std::string r;
  r.reserve(bytes.size());
  while (!bytes.empty()) {
    if (auto n = largo_utf8(bytes)) {
      r.append(bytes.substr(0, n));
      bytes.remove_prefix(n);
    } else {
      r += "\xEF\xBF\xBD";
      bytes.remove_prefix(1);
    }
  }
  return r;
}

std::string_view primeros_caracteres(std::string_view t, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t vistos = 0; i < t.size() && vistos < n; ++vistos) i += std::max<std::size_t>(1, largo_utf8(t.substr(i)));
  return t.substr(0, i);
}

}  // namespace velantro
