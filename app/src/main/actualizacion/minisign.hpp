// minisign public keys and signatures, checked with OpenSSL's Ed25519: the signature of the file
// (BLAKE2b-512 of it for "ED", the bytes themselves for the legacy "Ed") and the global signature
// over that signature and the trusted comment.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "comun/error.hpp"

namespace velantro::caja {

struct LlaveMinisign {
  std::array<std::uint8_t, 8> id{};
  std::array<std::uint8_t, 32> llave{};
};

struct FirmaMinisign {
  bool prehash = true;  // "ED"
  std::array<std::uint8_t, 8> id{};
  std::array<std::uint8_t, 64> firma{};
  std::string comentario_confiable;
  std::array<std::uint8_t, 64> firma_global{};
};

// The public-key file's text ("untrusted comment: ..." and the key line).
Resultado<LlaveMinisign> leer_llave_minisign(std::string_view archivo);
// The same file as one Base64 text (the form a build carries: 152 characters).
Resultado<LlaveMinisign> leer_llave_minisign_base64(std::string_view base64);
// The signature file's text (four lines).
Resultado<FirmaMinisign> leer_firma_minisign(std::string_view archivo);

// The key's id, the signature of the file's exact bytes and of the trusted comment.
Hecho verificar_minisign(const LlaveMinisign& llave, const FirmaMinisign& firma, const std::filesystem::path& archivo);

}  // namespace velantro::caja
