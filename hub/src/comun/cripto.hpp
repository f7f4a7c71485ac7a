// Hashes, random bytes, hex and base64 (OpenSSL).
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velantro {

// SHA-256 of the text's bytes as 64 lower-case hex characters.
std::string sha256_hex(std::string_view texto);
std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> datos);
std::array<std::uint8_t, 32> sha256(std::string_view texto);

// 24 strong random bytes as 48 lower-case hex characters.
std::string token_aleatorio();

// Strong random bytes; aborts only if the system's random source is broken.
void bytes_aleatorios(std::span<std::uint8_t> destino);

std::string a_hex(std::span<const std::uint8_t> datos);
// Decodes hex of either case; none for odd length or a non-hex character.
std::optional<std::vector<std::uint8_t>> de_hex(std::string_view texto);

// RFC 4648 standard alphabet with "=" padding.
std::string a_base64(std::span<const std::uint8_t> datos);
// Only the canonical padded form is accepted.
std::optional<std::vector<std::uint8_t>> de_base64(std::string_view texto);
// RFC 4648 section 5 ("-" and "_") without padding. Strict: "=", "+", "/" or any other byte
// outside the alphabet, an impossible length and non-zero bits after the last whole byte all
// refuse, so one byte string has exactly one text.
std::optional<std::vector<std::uint8_t>> de_base64url(std::string_view texto);
std::string a_base64url(std::span<const std::uint8_t> datos);

// Constant-time equality: different lengths are false at once, else no early exit.
bool iguales_tiempo_constante(std::string_view a, std::string_view b);

}  // namespace velantro
