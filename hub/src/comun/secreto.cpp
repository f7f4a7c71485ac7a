/*
 * Derives salted hashes of codes and checks a code against a stored value. hash_secreto draws a
 * salt and derivar_pbkdf2 writes it, with the iteration count, into the stored text;
 * verificar_codigo reads both back and derives again from the code it is given. The shape of the
 * stored value decides which comparison applies.
 */
#include "comun/secreto.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cstddef>
#include <optional>

#include "comun/cripto.hpp"
#include "comun/texto.hpp"

namespace velantro {
namespace {

constexpr std::size_t BYTES_SAL = 16;
constexpr std::size_t BYTES_HASH = 32;
// Highest count accepted from a stored text, since that count sets how long a check runs.
// ITERACIONES_PBKDF2 must not exceed it, or new secrets would fail to verify.
constexpr std::uint32_t ITERACIONES_MAXIMAS = 2000000;
constexpr std::size_t LARGO_SHA256_HEX = 64;

// Decimal, an optional leading "+", nothing else.
std::optional<std::uint32_t> leer_iteraciones(std::string_view t) {
  if (t.starts_with('+')) t.remove_prefix(1);
  if (t.empty() || !std::all_of(t.begin(), t.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
    return std::nullopt;
  std::uint32_t n = 0;
  auto [fin, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
  // A count past 32 bits, such as 4294967296, ends here as an error.
  if (ec != std::errc() || fin != t.data() + t.size()) return std::nullopt;
  return n;
}

}  // namespace

std::string pbkdf2_hex(std::string_view codigo, std::span<const std::uint8_t> sal, std::uint32_t iteraciones) {
  // OpenSSL takes lengths and count as int, so the limits are checked before the casts.
  if (iteraciones == 0 || iteraciones > static_cast<std::uint32_t>(INT_MAX) || codigo.size() > INT_MAX ||
      sal.size() > INT_MAX)
    return {};  // matches nothing
  // An empty view may carry a null pointer; a real address with length 0 is passed instead.
  static const std::uint8_t vacio = 0;
  std::array<std::uint8_t, BYTES_HASH> hash{};
  if (PKCS5_PBKDF2_HMAC(codigo.data() ? codigo.data() : "", static_cast<int>(codigo.size()),
                        sal.empty() ? &vacio : sal.data(), static_cast<int>(sal.size()), static_cast<int>(iteraciones),
                        EVP_sha256(), static_cast<int>(hash.size()), hash.data()) != 1)
    return {};
  return a_hex(hash);
}

std::string derivar_pbkdf2(std::string_view codigo, std::span<const std::uint8_t> sal, std::uint32_t iteraciones) {
  std::string hash = pbkdf2_hex(codigo, sal, iteraciones);
  if (hash.empty()) return {};
  std::string t(PREFIJO_SECRETO);
  t += std::to_string(iteraciones);
  t += '$';
  t += a_hex(sal);
  t += '$';
  t += hash;
  return t;
}

std::string hash_secreto(std::string_view codigo) {
  std::array<std::uint8_t, BYTES_SAL> sal{};
  bytes_aleatorios(sal);
  return derivar_pbkdf2(codigo, sal, ITERACIONES_PBKDF2);
}

bool verificar_codigo(std::string_view guardado, std::string_view codigo) {
  // Without this, an empty stored value would reach the plain comparison with an empty code.
  if (guardado.empty() || codigo.empty()) return false;
  if (guardado.starts_with(PREFIJO_SECRETO)) {
    std::array<std::string_view, 4> partes;
    std::size_t n = 0;
    std::string_view resto = guardado;
    for (;;) {
      auto p = resto.find('$');
      // Tested before storing, so a fifth piece is refused instead of written past the array.
      if (n == partes.size()) return false;
      partes[n++] = resto.substr(0, p);
      if (p == std::string_view::npos) break;
      resto.remove_prefix(p + 1);
    }
    if (n != partes.size()) return false;
    // "+60000" or "060000" passes here but fails the whole-text comparison, where the count is
    // written as "60000".
    auto iteraciones = leer_iteraciones(partes[1]);
    if (!iteraciones || *iteraciones < 1 || *iteraciones > ITERACIONES_MAXIMAS) return false;
    if (partes[2].size() % 2 != 0) return false;
    auto sal = de_hex(partes[2]);
    if (!sal) return false;
    // Only the exact written form can match: the derived text is compared whole.
    return iguales_tiempo_constante(derivar_pbkdf2(codigo, *sal, *iteraciones), guardado);
  }
  if (es_sha256_desnudo(guardado)) {
    return iguales_tiempo_constante(sha256_hex(codigo), minusculas(guardado));
  }
  return iguales_tiempo_constante(guardado, codigo);
}

bool es_sha256_desnudo(std::string_view guardado) {
  return guardado.size() == LARGO_SHA256_HEX &&
         std::all_of(guardado.begin(), guardado.end(), [](char c) { return valor_hex(c) >= 0; });
}

}  // namespace velantro
