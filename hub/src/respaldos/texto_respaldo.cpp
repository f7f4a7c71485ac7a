/*
 * Cuts one level of JSON text into views by moving an index over it. The helpers take a position
 * and find where a string or a value ends, giving nullopt when the text runs out, and the readers
 * turn that into the malformed-JSON failure. Brackets are counted without comparing their kinds,
 * so `[1}` passes here as one value and is left to whoever parses the view. The views point into
 * the caller's text, which must outlive them.
 */
#include "respaldos/texto_respaldo.hpp"

#include <cstring>
#include <optional>
#include <set>

#include "comun/json.hpp"

namespace velantro {
namespace {

constexpr std::string_view MAL_FORMADO = "malformed JSON in the backup";

bool blanco(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t saltar_blancos(std::string_view t, std::size_t i) {
  while (i < t.size() && blanco(t[i])) ++i;
  return i;
}

// The end of the string that starts at t[i] == '"'.
std::optional<std::size_t> fin_de_texto(std::string_view t, std::size_t i) {
  // Starts behind the opening quote, and the backslash count below never goes back past i. In
  // `"a\"b"` the quote at 3 has one backslash before it and is skipped; the one at 5 has none, so
  // the end is 6.
  for (++i; i < t.size();) {
    const void* p = std::memchr(t.data() + i, '"', t.size() - i);
    if (!p) return std::nullopt;
    std::size_t j = static_cast<std::size_t>(static_cast<const char*>(p) - t.data());
    // An odd run of backslashes before it escapes it.
    std::size_t barras = 0;
    while (j - barras > i && t[j - barras - 1] == '\\') ++barras;
    if (barras % 2 == 0) return j + 1;
    i = j + 1;
  }
  return std::nullopt;
}

// The end of the value that starts at t[i]; the inside of containers is matched, not checked.
std::optional<std::size_t> fin_de_valor(std::string_view t, std::size_t i) {
  if (i >= t.size()) return std::nullopt;
  if (t[i] == '"') return fin_de_texto(t, i);
  if (t[i] == '{' || t[i] == '[') {
    std::size_t hondura = 0;
    for (std::size_t j = i; j < t.size(); ++j) {
      const char c = t[j];
      if (c == '"') {
        auto f = fin_de_texto(t, j);
        if (!f) return std::nullopt;
        // The end is one past the closing quote and ++j steps onto it. Jumping over the string
        // keeps brackets inside it out of the count.
        j = *f - 1;
      } else if (c == '{' || c == '[') {
        ++hondura;
      } else if (c == '}' || c == ']') {
        // Cannot wrap below zero: the first character is an opener, and the scan returns as soon
        // as the count is back at 0.
        if (--hondura == 0) return j + 1;
      }
    }
    return std::nullopt;
  }
  // A number or a literal runs up to a blank, a comma or a closer, unchecked: `tru` passes here.
  // No characters at all, as in `{"a":,}`, is a failure.
  std::size_t j = i;
  while (j < t.size() && !blanco(t[j]) && t[j] != ',' && t[j] != '}' && t[j] != ']') ++j;
  if (j == i) return std::nullopt;
  return j;
}

Hecho mal_formado() { return fallo(std::string(MAL_FORMADO)); }

}  // namespace

Resultado<std::vector<MiembroTexto>> miembros_de_objeto(std::string_view t) {
  std::vector<MiembroTexto> r;
  std::set<std::string, std::less<>> vistos;
  std::size_t i = saltar_blancos(t, 0);
  if (i >= t.size() || t[i] != '{') return fallo(std::string(MAL_FORMADO));
  i = saltar_blancos(t, i + 1);
  if (i < t.size() && t[i] == '}') {
    if (saltar_blancos(t, i + 1) != t.size()) return fallo(std::string(MAL_FORMADO));
    return r;
  }
  while (true) {
    if (i >= t.size() || t[i] != '"') return fallo(std::string(MAL_FORMADO));
    auto fin_nombre = fin_de_texto(t, i);
    if (!fin_nombre) return fallo(std::string(MAL_FORMADO));
    auto nombre = leer_json_estricto(t.substr(i, *fin_nombre - i));
    if (!nombre || !nombre->is_string()) return fallo(std::string(MAL_FORMADO));
    std::string n = nombre->get<std::string>();
    if (!vistos.insert(n).second) return fallo("duplicate field `" + n + "`");
    i = saltar_blancos(t, *fin_nombre);
    if (i >= t.size() || t[i] != ':') return fallo(std::string(MAL_FORMADO));
    i = saltar_blancos(t, i + 1);
    auto fin = fin_de_valor(t, i);
    if (!fin) return fallo(std::string(MAL_FORMADO));
    r.push_back(MiembroTexto{std::move(n), t.substr(i, *fin - i)});
    i = saltar_blancos(t, *fin);
    if (i < t.size() && t[i] == ',') {
      // The loop then demands a quote, so a trailing comma as in `{"a":1,}` fails.
      i = saltar_blancos(t, i + 1);
      continue;
    }
    if (i < t.size() && t[i] == '}' && saltar_blancos(t, i + 1) == t.size()) return r;
    return fallo(std::string(MAL_FORMADO));
  }
}

bool es_arreglo(std::string_view t) {
  const std::size_t i = saltar_blancos(t, 0);
  return i < t.size() && t[i] == '[';
}

Hecho por_cada_elemento(std::string_view t, const std::function<Hecho(std::string_view)>& cada) {
  std::size_t i = saltar_blancos(t, 0);
  if (i >= t.size() || t[i] != '[') return mal_formado();
  i = saltar_blancos(t, i + 1);
  if (i < t.size() && t[i] == ']') return saltar_blancos(t, i + 1) == t.size() ? Hecho{} : mal_formado();
  while (true) {
    auto fin = fin_de_valor(t, i);
    if (!fin) return mal_formado();
    // Elements are handed over while the scan goes on, so a malformed tail is noticed after `cada`
    // has already acted on those before it.
    if (auto r = cada(t.substr(i, *fin - i)); !r) return r;
    i = saltar_blancos(t, *fin);
    if (i < t.size() && t[i] == ',') {
      i = saltar_blancos(t, i + 1);
      continue;
    }
    if (i < t.size() && t[i] == ']' && saltar_blancos(t, i + 1) == t.size()) return {};
    return mal_formado();
  }
}

bool es_json_valido(std::string_view texto) {
  try {
    return Json::accept(texto.begin(), texto.end());
  } catch (...) {
    // An exception, such as a failed allocation, is answered as not valid instead of reaching the
    // caller.
    return false;
  }
}

}  // namespace velantro
