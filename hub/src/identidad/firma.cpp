// Ed25519 through OpenSSL 3: the key pair of a seed, signatures with it, and the check of a
// signature under a public key.
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "identidad/boleto.hpp"
#include "identidad/identidad.hpp"

namespace velantro {
namespace {

struct BorrarPkey {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct BorrarMdCtx {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Pkey = std::unique_ptr<EVP_PKEY, BorrarPkey>;

// OpenSSL refuses a 32-byte Ed25519 seed only when it cannot allocate; the identity is the
// first thing the hub makes, so there is nothing sensible to go on with.
[[noreturn]] void openssl_roto(const char* que) {
  std::fprintf(stderr, "velantro: OpenSSL Ed25519 failed (%s)\n", que);
  std::abort();
}

Pkey llave_de_semilla(std::span<const std::uint8_t, 32> semilla) {
  Pkey p(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, semilla.data(), semilla.size()));
  if (!p) openssl_roto("private key");
  return p;
}

Pkey pkey_publica(std::span<const std::uint8_t, 32> llave) {
  return Pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, llave.data(), llave.size()));
}

// The encodings of the eight points of small order (and of those with y >= p), the sign bit
// (top bit of the last byte) left out: the identity, the point of order 2, the two of order 4
// and the four of order 8.
constexpr std::array<std::array<std::uint8_t, 32>, 7> ORDEN_PEQUENO{{
    {0x00},
    {0x01},
    {0x26, 0xe8, 0x95, 0x8f, 0xc2, 0xb2, 0x27, 0xb0, 0x45, 0xc3, 0xf4, 0x89, 0xf2, 0xef, 0x98, 0xf0,
     0xd5, 0xdf, 0xac, 0x05, 0xd3, 0xc6, 0x33, 0x39, 0xb1, 0x38, 0x02, 0x88, 0x6d, 0x53, 0xfc, 0x05},
    {0xc7, 0x17, 0x6a, 0x70, 0x3d, 0x4d, 0xd8, 0x4f, 0xba, 0x3c, 0x0b, 0x76, 0x0d, 0x10, 0x67, 0x0f,
     0x2a, 0x20, 0x53, 0xfa, 0x2c, 0x39, 0xcc, 0xc6, 0x4e, 0xc7, 0xfd, 0x77, 0x92, 0xac, 0x03, 0x7a},
    // p - 1, p and p + 1: y = -1 (order 2), and the second encodings of y = 0 and y = 1.
    {0xec, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
    {0xed, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
    {0xee, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
}};

bool de_orden_pequeno(std::span<const std::uint8_t, 32> llave) {
  for (const auto& p : ORDEN_PEQUENO) {
    bool igual = (llave[31] & 0x7f) == p[31];
    for (std::size_t i = 0; i < 31 && igual; ++i) igual = llave[i] == p[i];
    if (igual) return true;
  }
  return false;
}

}  // namespace

bool llave_publica_valida(std::span<const std::uint8_t, 32> llave) {
  return !de_orden_pequeno(llave) && pkey_publica(llave) != nullptr;
}

bool firma_valida(const LlavePublica& llave, std::span<const std::uint8_t> mensaje,
                  std::span<const std::uint8_t> firma) {
  if (firma.size() != 64) return false;
  Pkey p = pkey_publica(llave);
  std::unique_ptr<EVP_MD_CTX, BorrarMdCtx> ctx(EVP_MD_CTX_new());
  if (!p || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, p.get()) != 1) return false;
  // Ed25519 is one-shot: EVP_DigestVerify, never the Update/Final pair.
  return EVP_DigestVerify(ctx.get(), firma.data(), firma.size(), mensaje.data(), mensaje.size()) == 1;
}

std::array<std::uint8_t, 32> publica_de_semilla(std::span<const std::uint8_t, 32> semilla) {
  Pkey p = llave_de_semilla(semilla);
  std::array<std::uint8_t, 32> publica{};
  std::size_t largo = publica.size();
  if (EVP_PKEY_get_raw_public_key(p.get(), publica.data(), &largo) != 1 || largo != publica.size()) {
    openssl_roto("public key");
  }
  return publica;
}

std::vector<std::uint8_t> LlaveFirma::firmar(std::span<const std::uint8_t> mensaje) const {
  Pkey p = llave_de_semilla(semilla);
  std::unique_ptr<EVP_MD_CTX, BorrarMdCtx> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, p.get()) != 1) openssl_roto("sign init");
  std::vector<std::uint8_t> firma(64);
  std::size_t largo = firma.size();
  // Ed25519 is one-shot: EVP_DigestSign, never the Update/Final pair.
  if (EVP_DigestSign(ctx.get(), firma.data(), &largo, mensaje.data(), mensaje.size()) != 1 || largo != 64) {
    openssl_roto("sign");
  }
  return firma;
}

}  // namespace velantro
