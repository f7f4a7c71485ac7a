// Ed25519 through OpenSSL 3: the key pair of a seed and signatures with it.
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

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

}  // namespace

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
