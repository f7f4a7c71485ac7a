// Secret text: "pbkdf2$<iterations>$<salt hex>$<hash hex>", the one form the hub stores a code
// in, and the check of a code against a stored value in any of the forms it has had.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace velantro {

inline constexpr std::string_view PREFIJO_SECRETO = "pbkdf2$";
inline constexpr std::uint32_t ITERACIONES_PBKDF2 = 60000;

// PBKDF2-HMAC-SHA-256 of the code's bytes, 32 bytes as lower-case hex; empty when OpenSSL
// refuses (which matches nothing).
std::string pbkdf2_hex(std::string_view codigo, std::span<const std::uint8_t> sal, std::uint32_t iteraciones);
std::string derivar_pbkdf2(std::string_view codigo, std::span<const std::uint8_t> sal, std::uint32_t iteraciones);
// 16 fresh random bytes of salt, 60000 iterations. Costly: never call under the config lock.
std::string hash_secreto(std::string_view codigo);
// Constant-time; accepts the secret text, a bare SHA-256 hex and plain text.
bool verificar_codigo(std::string_view guardado, std::string_view codigo);
// An old stored form: exactly 64 hexadecimal digits of either case, a bare SHA-256 of the code.
bool es_sha256_desnudo(std::string_view guardado);

}  // namespace velantro
