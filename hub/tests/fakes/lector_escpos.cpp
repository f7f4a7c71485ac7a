/*
 * Turns a stream of printer commands into readable text and compares two streams for tests. The
 * reader walks the bytes once, replacing each command it knows with a bracketed label and printing
 * the rest as characters or hex. The comparison works on the raw bytes and uses the reader only to
 * explain a difference, since the text is not reversible: a printed "[inicio]" looks the same as
 * the command.
 */
#include "fakes/lector_escpos.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace velantro::pruebas {

namespace {

// The printed character of a code page 858 byte above 0x7F (only those the hub writes).
const char* caracter_858(std::uint8_t b) {
  // Results are UTF-8 text; nullptr tells the reader to show the byte in hex.
  switch (b) {
    case 0xAD: return "¡";
    case 0xF8: return "°";
    case 0xFA: return "·";
    case 0xA8: return "¿";
    case 0xB5: return "Á";
    case 0x90: return "É";
    case 0xD6: return "Í";
    case 0xA5: return "Ñ";
    case 0xE0: return "Ó";
    case 0xE9: return "Ú";
    case 0x9A: return "Ü";
    case 0xA0: return "á";
    case 0x82: return "é";
    case 0xA1: return "í";
    case 0xA4: return "ñ";
    case 0xA2: return "ó";
    case 0xA3: return "ú";
    case 0x81: return "ü";
    case 0xD5: return "€";
    default: return nullptr;
  }
}

// The high digit carries the width and the low digit the height, so 0x11 doubles both. Other
// values are shown in hex: 0x22 gives "[tamaño 22]".
std::string tamano(std::uint8_t n) {
  switch (n) {
    case 0x00: return "[normal]";
    case 0x01: return "[doble alto]";
    case 0x10: return "[doble ancho]";
    case 0x11: return "[doble]";
    default: return fmt::format("[tamaño {:02X}]", n);
  }
}

}  // namespace

// For 1B 45 01 41 1B 45 00 0A the index goes 0, 3, 4, 7, 8 and the result is
// "[negrita]A[/negrita]" and a newline. An unknown or truncated command is not dropped: its first
// byte is shown in hex and the following ones are read as ordinary data, so a final 1B 45 gives
// "[1B]E".
std::string leer_escpos(std::span<const std::uint8_t> b) {
  std::string s;
  const std::size_t n = b.size();
  // True when k bytes starting at i exist; each branch asks for its full command length before
  // reading the arguments.
  auto hay = [&](std::size_t i, std::size_t k) { return i + k <= n; };
  for (std::size_t i = 0; i < n;) {
    const std::uint8_t c = b[i];
    if (c == 0x1B && hay(i, 2)) {
      const std::uint8_t cmd = b[i + 1];
      if (cmd == 0x40) {
        s += "[inicio]";
        i += 2;
        continue;
      }
      if (cmd == 0x74 && hay(i, 3)) {
        s += fmt::format("[tabla {}]", b[i + 2]);
        i += 3;
        continue;
      }
      if (cmd == 0x61 && hay(i, 3)) {
        const std::uint8_t a = b[i + 2];
        s += a == 0 ? "[izquierda]" : a == 1 ? "[centro]" : a == 2 ? "[derecha]" : fmt::format("[alinear {}]", a);
        i += 3;
        continue;
      }
      if (cmd == 0x45 && hay(i, 3)) {
        // Any nonzero argument counts as bold on.
        s += b[i + 2] != 0 ? "[negrita]" : "[/negrita]";
        i += 3;
        continue;
      }
      if (cmd == 0x42 && hay(i, 4)) {
        s += fmt::format("[zumbador {} {}]", b[i + 2], b[i + 3]);
        i += 4;
        continue;
      }
    }
    if (c == 0x1D && hay(i, 3)) {
      if (b[i + 1] == 0x21) {
        s += tamano(b[i + 2]);
        i += 3;
        continue;
      }
      if (b[i + 1] == 0x56) {
        const std::uint8_t m = b[i + 2];
        // These two forms carry one more byte: 1D 56 42 03 gives "[corte parcial 3]" and takes
        // four bytes. Other values take three, as does a 0x41 or 0x42 cut off at the end of the
        // stream, which shows its own value: "[corte 65]" for 0x41.
        if ((m == 0x41 || m == 0x42) && hay(i, 4)) {
          s += m == 0x42 ? fmt::format("[corte parcial {}]", b[i + 3]) : fmt::format("[corte {}]", b[i + 3]);
          i += 4;
        } else {
          s += fmt::format("[corte {}]", m);
          i += 3;
        }
        continue;
      }
    }
    // A line feed becomes a real newline, so the output keeps the lines of the ticket.
    if (c == 0x0A) {
      s += "\n";
    } else if (c >= 0x20 && c < 0x7F) {
      s += static_cast<char>(c);
    } else if (const char* u = caracter_858(c)) {
      s += u;
    } else {
      s += fmt::format("[{:02X}]", c);
    }
    ++i;
  }
  return s;
}

std::string leer_escpos(std::string_view bytes) {
  // Reinterprets the same memory without copying it; the bytes only have to live for the call.
  return leer_escpos(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

::testing::AssertionResult mismos_bytes_escpos(std::string_view esperado, std::span<const std::uint8_t> obtenido) {
  const std::string_view o(reinterpret_cast<const char*>(obtenido.data()), obtenido.size());
  if (esperado == o) return ::testing::AssertionSuccess();
  // The four-iterator form stops at the end of the shorter stream. If one is a prefix of the
  // other, the reported position is the shorter length: "abc" against "ab" differs at byte 2.
  const auto par = std::mismatch(esperado.begin(), esperado.end(), o.begin(), o.end());
  const auto donde = static_cast<std::size_t>(par.first - esperado.begin());
  return ::testing::AssertionFailure() << "the streams differ at byte " << donde << " (expected " << esperado.size()
                                       << " bytes, got " << o.size() << ")\n--- expected ---\n"
                                       << leer_escpos(esperado) << "\n--- got ---\n"
                                       << leer_escpos(o) << "\n---";
}

}  // namespace velantro::pruebas
