// Layout of ticket text: wrapping by code points and the code page 858 conversion.
#include "impresion/ticket.hpp"

#include <gtest/gtest.h>

#include <string>

#include "fakes/lector_escpos.hpp"

namespace velantro {
namespace {

using pruebas::mismos_bytes_escpos;

// Checks how text becomes printer bytes: wrapping to a width in columns, the separator line, and
// the byte chosen for a single character. The text cases start from an empty ticket, add one text
// and compare the whole byte buffer, so anything extra written would show. The last test calls the
// character conversion directly, at the edges of its ranges. This helper repeats a string rather
// than a char because a letter such as ñ takes two bytes in UTF-8.
std::string veces(std::size_t n, const std::string& s) {
  std::string r;
  for (std::size_t i = 0; i < n; ++i) r += s;
  return r;
}

// nombre becomes part of the test's name in GoogleTest, so it must be unique and use only letters,
// digits and underscores. esperado holds the bytes for the printer, not UTF-8: there ñ is the
// single byte A4.
struct CasoTexto {
  const char* nombre;
  std::size_t columnas;
  std::string texto;
  std::string esperado;  // bytes
};

class TextoTicket : public ::testing::TestWithParam<CasoTexto> {};

TEST_P(TextoTicket, EnvuelveYConvierte) {
  const auto& c = GetParam();
  Ticket t{{}, c.columnas};
  agregar_texto_ticket(t, c.texto);
  EXPECT_TRUE(mismos_bytes_escpos(c.esperado, t.bytes));
}

// A word joins the line only if the line, one blank and the word fit: 15 + 1 + 16 = 32 fits, 16 +
// 1 + 16 = 33 does not. A word longer than the line is cut into pieces, and what follows it starts
// a new line: 70 letters give 32, 32 and 6, then an empty line because no text is left.
INSTANTIATE_TEST_SUITE_P(
    Casos, TextoTicket,
    ::testing::Values(
        CasoTexto{"vacio_da_una_linea", 32, "", "\n"}, CasoTexto{"salto_final_da_linea_vacia", 32, "a\n", "a\n\n"},
        CasoTexto{"parrafos_vacios_en_medio", 32, "a\n\nb", "a\n\nb\n"},
        CasoTexto{"dos_blancos_dentro_se_conservan", 32, "uno  dos", "uno  dos\n"},
        CasoTexto{"blancos_iniciales_desaparecen", 32, "  dos", "dos\n"},
        CasoTexto{"palabra_larga_en_trozos_y_linea_vacia", 32, std::string(70, 'x'),
                  std::string(32, 'x') + "\n" + std::string(32, 'x') + "\n" + std::string(6, 'x') + "\n\n"},
        CasoTexto{"palabra_larga_tras_texto_empieza_linea", 10, "ab " + std::string(12, 'y') + " c",
                  "ab\n" + std::string(10, 'y') + "\nyy\nc\n"},
        CasoTexto{"linea_justa_corta_antes_de_la_palabra", 32, std::string(32, 'a') + " otra",
                  std::string(32, 'a') + "\notra\n"},
        CasoTexto{"linea_justa_con_blanco_final", 32, std::string(32, 'a') + " ", std::string(32, 'a') + "\n\n"},
        CasoTexto{"blanco_final_cabe_y_se_imprime", 32, "fin ", "fin \n"},
        CasoTexto{"dieciseis_y_dieciseis_no_caben", 32, std::string(16, 'a') + " " + std::string(16, 'b'),
                  std::string(16, 'a') + "\n" + std::string(16, 'b') + "\n"},
        CasoTexto{"quince_y_dieciseis_caben", 32, std::string(15, 'a') + " " + std::string(16, 'b'),
                  std::string(15, 'a') + " " + std::string(16, 'b') + "\n"},
        // Length is code points: 32 "ñ" (64 UTF-8 bytes) fill exactly one line.
        CasoTexto{"cuenta_puntos_de_codigo_no_bytes", 32, veces(32, "ñ") + " x", std::string(32, '\xA4') + "\nx\n"},
        // The emoji is dropped on paper but still counts: 1 + 1 + 6 = 8 columns.
        CasoTexto{"emoji_cuenta_aunque_no_se_imprima", 8, "\U0001F373 huevos x", " huevos\nx\n"},
        CasoTexto{"pina", 32, "Piña", "\x50\x69\xA4\x61\n"}, CasoTexto{"euro", 32, "€5", "\xD5\x35\n"},
        CasoTexto{"punto_medio", 32, "a · b", "a \xFA b\n"},
        CasoTexto{"acentos_y_signos", 48, "¿Qué? ¡Sí! Ñandú Ángel Éxito Índigo Óscar Último Güero ü",
                  "\xA8Qu\x82? \xADS\xA1! \xA5\x61nd\xA3 \xB5ngel \x90xito \xD6ndigo \xE0scar \xE9ltimo\n"
                  "G\x81\x65ro \x81\n"},
        CasoTexto{"variantes_plegadas", 48, "àâä èêë ìîï òôö ùû",
                  "\xA0\xA0\xA0 \x82\x82\x82 \xA1\xA1\xA1 \xA2\xA2\xA2 \xA3\xA3\n"},
        CasoTexto{"puntuacion_tipografica_a_ascii", 48, "\u2013\u2014\u2018\u2019\u201C\u201D\u2022\u2026 25°",
                  "--''\"\"*. 25\xF8\n"},
        CasoTexto{"letras_sin_byte_dan_interrogacion", 48, "ÀÂÄÈÊËÌÒÙÛ çÇ ãõ ß", "?????????? ?? ?? ?\n"},
        // Device text never becomes a printer command: ESC, GS, CR, TAB, DEL print as "?".
        CasoTexto{"controles_no_llegan_a_la_impresora", 32, "a\x1B@b\x1DV\tc\rd\x7F\x07", "a?@b?V?c?d??\n"},
        CasoTexto{"utf8_mal_formado_da_interrogacion", 32,
                  "a\xFF"
                  "b",
                  "a?b\n"},
        CasoTexto{"simbolos_y_unidores_se_omiten", 32, "a\u2600\u27BF\u200D\uFE0F\U0001F000b", "ab\n"}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST(SeparadorTicket, LlenaElAnchoExacto) {
  // The separator has to follow the ticket's own width, so both 32 and 48 columns are tried.
  for (std::size_t columnas : {32u, 48u}) {
    Ticket t{{}, columnas};
    agregar_separador(t);
    EXPECT_TRUE(mismos_bytes_escpos(std::string(columnas, '-') + "\n", t.bytes)) << columnas;
  }
}

// byte is an int so that -1 can mark a dropped character without taking one of the values 0 to
// 255.
struct CasoCaracter {
  char32_t caracter;
  int byte;  // -1: nothing is printed
};

TEST(CodificarTicket, BordesDeLosRangos) {
  // Many values sit on both sides of a limit: 0x25FF prints a question mark (0x3F), 0x2600 and
  // 0x27BF print nothing, and 0x27C0 is a question mark again.
  const CasoCaracter casos[] = {
      {U'A', 0x41},   {U'~', 0x7E},   {0x00, 0x3F},   {0x1B, 0x3F}, {0x1F, 0x3F},   {0x7F, 0x3F},    {0x80, 0x3F},
      {0xA0, 0x3F},   {U'Ç', 0x3F},   {0x25FF, 0x3F}, {0x2600, -1}, {0x27BF, -1},   {0x27C0, 0x3F},  {0x200C, 0x3F},
      {0x200D, -1},   {0xFDFF, 0x3F}, {0xFE00, -1},   {0xFE0F, -1}, {0xFE10, 0x3F}, {0x1EFFF, 0x3F}, {0x1F000, -1},
      {0x10FFFF, -1}, {U'€', 0xD5},   {U'ü', 0x81},   {U'Ü', 0x9A},
  };
  for (const auto& c : casos) {
    const auto b = codificar_ticket(c.caracter);
    // No value means the character is left out, which differs from 0x3F, where a question mark
    // takes its place.
    if (c.byte < 0)
      EXPECT_FALSE(b.has_value()) << std::hex << static_cast<unsigned>(c.caracter);
    else
      EXPECT_EQ(b, std::optional<std::uint8_t>(static_cast<std::uint8_t>(c.byte)))
          << std::hex << static_cast<unsigned>(c.caracter);
  }
}

}  // namespace
}  // namespace velantro
