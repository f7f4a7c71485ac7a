/*
 * Wraps OpenSSL's hashing and random bytes, and converts bytes to and from hex and base64. A
 * failure of OpenSSL aborts the process, while malformed text is an ordinary result, nullopt. The
 * URL-safe variants only translate characters and padding around the standard base64 pair, so the
 * strict check in de_base64 serves both.
 */
#include "comun/cripto.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>

#include "comun/texto.hpp"

namespace velantro {

namespace {

constexpr char HEX[] = "0123456789abcdef";
constexpr char B64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives the 6-bit value of a character, or -1 outside the alphabet; "=" is also -1, so padding has
// to be removed first.
int valor_b64(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> datos) {
  std::array<std::uint8_t, 32> md{};
  unsigned int largo = 0;
  if (EVP_Digest(datos.data(), datos.size(), md.data(), &largo, EVP_sha256(), nullptr) != 1 || largo != md.size()) {
    // Only a broken OpenSSL gets here; a wrong hash would corrupt seals and tokens silently.
    std::fputs("velantro: SHA-256 unavailable\n", stderr);
    std::abort();
  }
  return md;
}

std::array<std::uint8_t, 32> sha256(std::string_view texto) {
  return sha256(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(texto.data()), texto.size()));
}

std::string sha256_hex(std::string_view texto) { return a_hex(sha256(texto)); }

void bytes_aleatorios(std::span<std::uint8_t> destino) {
  if (destino.empty()) return;
  if (RAND_bytes(destino.data(), static_cast<int>(destino.size())) != 1) {
    std::fputs("velantro: the system's random source failed\n", stderr);
    std::abort();
  }
}

std::string token_aleatorio() {
  std::array<std::uint8_t, 24> b{};
  bytes_aleatorios(b);
  return a_hex(b);
}

std::string a_hex(std::span<const std::uint8_t> datos) {
  std::string s;
  s.reserve(datos.size() * 2);
  for (auto b : datos) {
    // High half first: 0xAF becomes "af".
    s += HEX[b >> 4];
    s += HEX[b & 0xF];
  }
  return s;
}

std::optional<std::vector<std::uint8_t>> de_hex(std::string_view texto) {
  if (texto.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(texto.size() / 2);
  for (std::size_t i = 0; i < texto.size(); i += 2) {
    const int a = valor_hex(texto[i]);
    const int b = valor_hex(texto[i + 1]);
    if (a < 0 || b < 0) return std::nullopt;
    // For "4f", a is 4 and b is 15, giving 4 * 16 + 15 = 79.
    out.push_back(static_cast<std::uint8_t>(a << 4 | b));
  }
  return out;
}

std::string a_base64(std::span<const std::uint8_t> datos) {
  std::string s;
  // Each started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
  s.reserve((datos.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= datos.size(); i += 3) {
    // Three bytes form one 24-bit number, cut into four 6-bit indexes: "Man" is 0x4D616E, indexes
    // 19, 22, 5 and 46, so "TWFu".
    const std::uint32_t n = std::uint32_t{datos[i]} << 16 | std::uint32_t{datos[i + 1]} << 8 | datos[i + 2];
    s += B64[n >> 18 & 63];
    s += B64[n >> 12 & 63];
    s += B64[n >> 6 & 63];
    s += B64[n & 63];
  }
  const std::size_t resto = datos.size() - i;
  // One byte left fills two characters, the second padded with four zero bits: "M" becomes "TQ==".
  if (resto == 1) {
    const std::uint32_t n = std::uint32_t{datos[i]} << 16;
    s += B64[n >> 18 & 63];
    s += B64[n >> 12 & 63];
    s += "==";
  } else if (resto == 2) {
    const std::uint32_t n = std::uint32_t{datos[i]} << 16 | std::uint32_t{datos[i + 1]} << 8;
    s += B64[n >> 18 & 63];
    s += B64[n >> 12 & 63];
    s += B64[n >> 6 & 63];
    s += '=';
  }
  return s;
}

// Decodes leniently, then encodes the result again and compares. "TQ==" and "TR==" both decode to
// the byte 77, but 77 encodes to "TQ==", so "TR==" is refused.
std::optional<std::vector<std::uint8_t>> de_base64(std::string_view texto) {
  if (texto.size() % 4 != 0) return std::nullopt;
  std::size_t relleno = 0;
  while (relleno < 2 && relleno < texto.size() && texto[texto.size() - 1 - relleno] == '=') ++relleno;
  const std::string_view cuerpo = texto.substr(0, texto.size() - relleno);

  std::vector<std::uint8_t> out;
  out.reserve(cuerpo.size() * 3 / 4);
  std::uint32_t acumulado = 0;
  int bits = 0;
  for (char c : cuerpo) {
    const int v = valor_b64(c);
    if (v < 0) return std::nullopt;  // also a "=" inside the text
    // Bits already written out may stay above the pending ones; the mask bounds them and the 0xFF
    // below cuts them off.
    acumulado = (acumulado << 6 | static_cast<std::uint32_t>(v)) & 0xFFFFFF;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      // For "TQ==" the values 19 and 16 make 1232 with 12 bits; shifting out the 4 spare ones
      // leaves 77.
      out.push_back(static_cast<std::uint8_t>(acumulado >> bits & 0xFF));
    }
  }
  // Non-zero leftover bits or a wrong amount of padding make a second text for the same bytes.
  if (a_base64(out) != texto) return std::nullopt;
  return out;
}

std::optional<std::vector<std::uint8_t>> de_base64url(std::string_view texto) {
  // A remainder of one character carries only 6 bits, less than a byte.
  if (texto.size() % 4 == 1) return std::nullopt;
  std::string estandar;
  estandar.reserve(texto.size() + 2);
  for (char c : texto) {
    // These must be refused here, because after the translation de_base64 would take them as
    // valid.
    if (c == '+' || c == '/' || c == '=') return std::nullopt;
    estandar += c == '-' ? '+' : c == '_' ? '/' : c;
  }
  // Restores the padding: length 6 gets two "=", length 7 one, and length 8 none thanks to the
  // outer % 4.
  estandar.append((4 - texto.size() % 4) % 4, '=');
  // The canonical check of de_base64 refuses the non-zero trailing bits.
  return de_base64(estandar);
}

std::string a_base64url(std::span<const std::uint8_t> datos) {
  std::string s = a_base64(datos);
  while (!s.empty() && s.back() == '=') s.pop_back();
  for (char& c : s) c = c == '+' ? '-' : c == '/' ? '_' : c;
  return s;
}

bool iguales_tiempo_constante(std::string_view a, std::string_view b) {
  // CRYPTO_memcmp reads the same number of bytes from both, so the sizes must match first.
  if (a.size() != b.size()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace velantro
