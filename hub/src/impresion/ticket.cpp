/*
 * Turns UTF-8 text into printer bytes wrapped to the ticket's width. The text is decoded to code
 * points first, so that widths count characters and not bytes, then cut at line feeds, wrapped
 * word by word and encoded only when a finished line is emitted. Output is appended to `bytes`, so
 * the order of the calls is the order on paper.
 */
#include "impresion/ticket.hpp"

#include <unicode/utf8.h>

#include <cstdint>
#include <string>

namespace velantro {

namespace {

// Code points of the text; an ill-formed sequence counts as one U+FFFD (which prints "?").
std::u32string decodificar(std::string_view texto) {
  std::u32string salida;
  salida.reserve(texto.size());
  const auto* s = reinterpret_cast<const std::uint8_t*>(texto.data());
  const auto largo = static_cast<std::int32_t>(texto.size());
  std::int32_t i = 0;
  while (i < largo) {
    UChar32 c;
    U8_NEXT(s, i, largo, c);
    salida.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
  }
  return salida;
}

// Widths were measured before this step, so a character that prints as nothing still took up a
// column when the line was wrapped.
void emitir_linea(Ticket& t, std::u32string_view linea) {
  for (char32_t c : linea)
    if (auto b = codificar_ticket(c)) t.bytes.push_back(*b);
  t.bytes.push_back(0x0A);
}

// Greedy wrapping. With 10 columns, "hola mundo feliz" gives "hola mundo" (4 + 1 + 5 = 10 fits)
// and then "feliz", since 10 + 1 + 5 is too long.
void agregar_parrafo(Ticket& t, std::u32string_view parrafo, std::size_t columnas) {
  std::u32string linea;
  std::size_t inicio = 0;
  while (true) {
    const auto fin = parrafo.find(U' ', inicio);
    const auto palabra =
        parrafo.substr(inicio, fin == std::u32string_view::npos ? std::u32string_view::npos : fin - inicio);
    const std::size_t n = palabra.size();
    if (n > columnas) {
      if (!linea.empty()) emitir_linea(t, linea);
      for (std::size_t p = 0; p < n; p += columnas) emitir_linea(t, palabra.substr(p, columnas));
      linea.clear();
    } else {
      // Two blanks in a row yield an empty word that still adds its separator, so inner spacing
      // survives; leading blanks vanish because the line is still empty.
      const std::size_t separador = linea.empty() ? 0 : 1;
      if (linea.size() + separador + n > columnas) {
        emitir_linea(t, linea);
        linea.clear();
      }
      if (!linea.empty()) linea.push_back(U' ');
      linea.append(palabra);
    }
    if (fin == std::u32string_view::npos) break;
    inicio = fin + 1;
  }
  // Runs for an empty paragraph too, so consecutive line feeds leave blank lines on the paper.
  emitir_linea(t, linea);
}

}  // namespace

void agregar_texto_ticket(Ticket& ticket, std::string_view texto) {
  // With a width of 0 the loop that cuts long words would never advance.
  const std::size_t columnas = ticket.columnas == 0 ? 1 : ticket.columnas;
  const std::u32string todo = decodificar(texto);
  const std::u32string_view vista(todo);
  std::size_t inicio = 0;
  while (true) {
    const auto fin = vista.find(U'\n', inicio);
    agregar_parrafo(ticket,
                    vista.substr(inicio, fin == std::u32string_view::npos ? std::u32string_view::npos : fin - inicio),
                    columnas);
    if (fin == std::u32string_view::npos) break;
    inicio = fin + 1;
  }
}

void agregar_separador(Ticket& ticket) {
  agregar_texto_ticket(ticket, std::string(ticket.columnas == 0 ? 1 : ticket.columnas, '-'));
}

std::optional<std::uint8_t> codificar_ticket(char32_t c) {
  if (c >= 0x1F000 || (c >= 0x2600 && c <= 0x27BF) || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F)) return std::nullopt;
  if (c < 0x20 || c == 0x7F) return 0x3F;
  if (c < 0x80) return static_cast<std::uint8_t>(c);
  switch (c) {
    case U'¡': return 0xAD;
    case U'°': return 0xF8;
    case U'·': return 0xFA;
    case U'¿': return 0xA8;
    case U'Á': return 0xB5;
    case U'É': return 0x90;
    case U'Í': return 0xD6;
    case U'Ñ': return 0xA5;
    case U'Ó': return 0xE0;
    case U'Ú': return 0xE9;
    case U'Ü': return 0x9A;
    // Grave, circumflex and diaeresis vowels share the byte of the acute one; only "ü" keeps its
    // own.
    case U'á':
    case U'à':
    case U'â':
    case U'ä': return 0xA0;
    case U'é':
    case U'è':
    case U'ê':
    case U'ë': return 0x82;
    case U'í':
    case U'ì':
    case U'î':
    case U'ï': return 0xA1;
    case U'ñ': return 0xA4;
    case U'ó':
    case U'ò':
    case U'ô':
    case U'ö': return 0xA2;
    case U'ú':
    case U'ù':
    case U'û': return 0xA3;
    case U'ü': return 0x81;
    case U'€': return 0xD5;
    // Typographic signs become one ASCII byte each, an ellipsis a single dot, so no line outgrows
    // its measured width.
    case U'\u2013':
    case U'\u2014': return 0x2D;
    case U'\u2018':
    case U'\u2019': return 0x27;
    case U'\u201C':
    case U'\u201D': return 0x22;
    case U'\u2022': return 0x2A;
    case U'\u2026': return 0x2E;
    default: return 0x3F;
  }
}

}  // namespace velantro
