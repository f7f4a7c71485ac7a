/*
 * Handles UTF-8 text at three levels: ASCII-only case work on bytes, hand-written decoding for
 * trimming, counting and repair, and ICU for Unicode lowering and name folding. largo_utf8 is the
 * strict judge of a sequence and sets the step for counting, cutting and replacing, where a bad
 * byte counts as one character. Trimming uses the looser punto_en, which only has to recognise
 * white space.
 */
#include "comun/texto.hpp"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>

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
  // The lead byte's high bits give the length; 0 marks a continuation byte or an impossible lead.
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
    // Each continuation byte adds six bits: E2 80 89 goes 0x2, 0x80, 0x2009, a white-space
    // character.
    c = (c << 6) | (s & 0x3F);
  }
  largo = n;
  return c;
}

// Start of the code point that ends at `fin` (exclusive).
std::size_t inicio_del_anterior(std::string_view t, std::size_t fin) {
  // Needs fin above 0. Goes back over at most three continuation bytes; in malformed text the
  // result may not be a true start, so recortar checks it.
  std::size_t i = fin - 1;
  while (i > 0 && fin - i < 4 && (static_cast<unsigned char>(t[i]) & 0xC0) == 0x80) --i;
  return i;
}

}  // namespace

// ASCII letters only; bytes of multi-byte characters stay as they are.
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
  // Includes the bounds check, so a truncated sequence gives 0 and the later reads of b(1) stay
  // inside the text.
  const auto cont = [&](std::size_t i) { return i < t.size() && (b(i) & 0xC0) == 0x80; };
  const unsigned char c = b(0);
  if (c < 0x80) return 1;
  // C0 and C1 could only begin overlong forms, so two-byte leads start at C2.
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
      // One U+FFFD per bad byte: a cut-off E2 82 gives two. Each takes three bytes, so the result
      // can outgrow the reserved size.
      r += "\xEF\xBF\xBD";
      bytes.remove_prefix(1);
    }
  }
  return r;
}

std::string_view primeros_caracteres(std::string_view t, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t vistos = 0; i < t.size() && vistos < n; ++vistos)
    i += std::max<std::size_t>(1, largo_utf8(t.substr(i)));
  return t.substr(0, i);
}

std::size_t caracteres(std::string_view t) {
  std::size_t k = 0;
  for (std::size_t i = 0; i < t.size(); ++k) {
    const std::size_t l = largo_utf8(t.substr(i));
    i += l ? l : 1;
  }
  return k;
}

std::string_view recortar(std::string_view t) {
  std::size_t ini = 0, fin = t.size(), largo = 0;
  while (ini < fin && es_espacio(punto_en(t, ini, largo))) ini += largo;
  while (fin > ini) {
    std::size_t p = inicio_del_anterior(t, fin);
    // Stray continuation bytes after leading white space can lead back into the part already
    // trimmed.
    if (p < ini) break;
    // The length must reach exactly fin: in a space followed by a stray 0x80, the space decodes
    // but the stray byte must not be trimmed with it.
    if (!es_espacio(punto_en(t, p, largo)) || p + largo != fin) break;
    fin = p;
  }
  return t.substr(ini, fin - ini);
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

std::string minusculas_unicode(std::string_view t) {
  // The root locale by its C name, straight on the UTF-8: an icu::Locale would first build ICU's
  // cache of locales, most of a MiB of its code and tables made resident for one lowering.
  std::string s;
  s.reserve(t.size());
  icu::StringByteSink<std::string> salida(&s);
  UErrorCode e = U_ZERO_ERROR;
  icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(t.data(), static_cast<std::int32_t>(t.size())), salida, nullptr, e);
  // On failure the output may be partial, so it is dropped for the ASCII lowering.
  return U_SUCCESS(e) ? s : minusculas(t);
}

// Reduces a name to a plain form: "  Ñandú   AZUL " becomes "nandu azul". Decomposition splits
// accents into separate marks, which the loop can then drop; if it fails, the text goes on
// undecomposed.
std::string nombre_normalizado(std::string_view t) {
  UErrorCode e = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(e);
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(t.data(), static_cast<std::int32_t>(t.size())));
  if (U_SUCCESS(e)) {
    icu::UnicodeString d = nfd->normalize(u, e);
    if (U_SUCCESS(e)) u = std::move(d);
  }
  u.foldCase();
  icu::UnicodeString r;
  bool espacio = false;
  // Steps by code point, so a surrogate pair is never split.
  for (std::int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
    const UChar32 c = u.char32At(i);
    if (u_isUWhiteSpace(c)) {
      // A space is only noted here and written before the next kept character, so runs collapse
      // and leading or trailing white space disappears.
      espacio = !r.isEmpty();
      continue;
    }
    if (u_charType(c) == U_NON_SPACING_MARK) continue;
    if (espacio) r.append(static_cast<UChar>(' '));
    espacio = false;
    r.append(c);
  }
  std::string s;
  r.toUTF8String(s);
  return s;
}

}  // namespace velantro
