// Renders an ESC/POS byte stream as plain text a person can read: printed text converted back
// from code page 858 to UTF-8, one line per line feed, and every command as a [tag].
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velantro::pruebas {

std::string leer_escpos(std::span<const std::uint8_t> bytes);
std::string leer_escpos(std::string_view bytes);

// Byte-for-byte comparison whose failure message shows both streams as the kitchen would
// read them, and the first differing offset.
::testing::AssertionResult mismos_bytes_escpos(std::string_view esperado, std::span<const std::uint8_t> obtenido);

}  // namespace velantro::pruebas
