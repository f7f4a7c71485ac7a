// Vendor-signed service tickets: base64url payload "." base64url Ed25519 signature, verified
// with one of the vendor's three public keys, and the rules that accept one for this register.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velantro {

inline constexpr std::int64_t VIGENCIA_MAX_BOLETO_MS = 259200000;
inline constexpr std::array<std::string_view, 3> NOMBRES_LLAVES_BOLETO{"k1", "k2", "k3"};

using LlavePublica = std::array<std::uint8_t, 32>;

// The vendor keys "k1", "k2", "k3". Each is checked once, here: 64 hex characters giving 32
// bytes that OpenSSL takes as an Ed25519 public key and that are none of the small-order
// points (OpenSSL accepts those, and a signature "verifies" under them for many messages). A
// bad or empty key is absent and verifies nothing.
class LlavesBoleto {
 public:
  LlavesBoleto() = default;  // no key at all
  explicit LlavesBoleto(const std::array<std::string, 3>& hex);
  // The key at that index (0 for "k1"), when it checked out.
  const std::optional<LlavePublica>& llave(std::size_t i) const { return llaves_[i]; }

 private:
  std::array<std::optional<LlavePublica>, 3> llaves_;
};

// The table of config/proveedor.json, checked at its first use.
const LlavesBoleto& llaves_boleto_proveedor();

// Whether 32 bytes are a public key worth verifying with (see LlavesBoleto).
bool llave_publica_valida(std::span<const std::uint8_t, 32> llave);

// The key a ticket names: no name is "k1"; only exactly "k1", "k2" or "k3" select one.
const std::optional<LlavePublica>* llave_proveedor(const LlavesBoleto& llaves, std::optional<std::string_view> nombre);

// The payload's bytes when the signature over them is valid under the key its `kid` names;
// nothing otherwise, without saying why. No lock, no side effect.
std::optional<std::vector<std::uint8_t>> verificar_boleto(std::string_view texto,
                                                          const LlavesBoleto& llaves = llaves_boleto_proveedor());

// Ed25519 (RFC 8032) check of a 64-byte signature.
bool firma_valida(const LlavePublica& llave, std::span<const std::uint8_t> mensaje,
                  std::span<const std::uint8_t> firma);

struct BoletoServicio {
  std::string tipo;
  std::string instalacion;
  std::int64_t hasta = 0;
};

// The payload as the record: an object with text `tipo` and `instalacion` and a JSON integer
// `hasta` that fits 64 bits (a decimal point or an exponent does not), or the array
// [tipo, instalacion, hasta]. Duplicate members make it unreadable.
std::optional<BoletoServicio> leer_boleto_servicio(std::span<const std::uint8_t> payload);

// The login's acceptance of a ticket text (already trimmed, not empty): it verifies, reads as
// BoletoServicio, `tipo` is exactly "servicio", `instalacion` trimmed equals the identifier
// ignoring ASCII case, ahora < hasta and hasta - ahora <= VIGENCIA_MAX_BOLETO_MS.
bool boleto_aceptado(std::string_view texto, std::string_view id_instalacion, std::int64_t ahora,
                     const LlavesBoleto& llaves = llaves_boleto_proveedor());

}  // namespace velantro
