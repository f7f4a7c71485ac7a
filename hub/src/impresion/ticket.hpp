// Ticket text layout: word wrapping to the paper's width and the printer's code page (858,
// selected on the printer with ESC t 19). Printer commands are appended to `bytes` directly by
// the caller; every piece of text goes through agregar_texto_ticket.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace velantro {

struct Ticket {
  std::vector<std::uint8_t> bytes;
  std::size_t columnas = 48;  // characters per line; at least 1 (0 is taken as 1)
};

// Splits the text into paragraphs at every line feed and words at every blank, wraps each
// paragraph to `columnas` code points (cutting longer words into pieces), converts each line
// with codificar_ticket and ends it with 0x0A. Never fails.
void agregar_texto_ticket(Ticket& ticket, std::string_view texto);

// One line of `columnas` hyphens.
void agregar_separador(Ticket& ticket);

// The code-page byte of one character, or none for a character that prints as nothing
// (emoji, symbols, joiners, variation selectors). Control characters give "?" so that text
// from a device can never act as a printer command.
std::optional<std::uint8_t> codificar_ticket(char32_t caracter);

}  // namespace velantro
