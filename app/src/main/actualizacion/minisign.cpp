/*
 * Reads minisign key and signature files and checks a package against them. The readers split the
 * text into lines, decode the Base64 ones and copy fixed byte ranges into plain structs, so the
 * results do not depend on the input text. verificar_minisign then compares the key ids, checks
 * the global signature over the comment and last the package itself. A caller may rely on the
 * trusted comment only after that function succeeds.
 */
#include "main/actualizacion/minisign.hpp"

#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "comun/cripto.hpp"

namespace velantro::caja {
namespace {

constexpr std::string_view COMENTARIO = "untrusted comment: ";
constexpr std::string_view CONFIABLE = "trusted comment: ";

// The file's lines without their "\n" or "\r\n"; a final newline ends the last line.
std::vector<std::string_view> lineas(std::string_view t) {
  // The pieces are views into `t`, valid only as long as its text lives.
  std::vector<std::string_view> r;
  while (!t.empty()) {
    auto fin = t.find('\n');
    auto l = t.substr(0, fin);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    r.push_back(l);
    if (fin == std::string_view::npos) break;
    t.remove_prefix(fin + 1);
  }
  return r;
}

// The caller must have checked that `origen` holds at least desde + N bytes; memcpy does not.
template <std::size_t N>
void copiar(std::array<std::uint8_t, N>& destino, const std::vector<std::uint8_t>& origen, std::size_t desde) {
  std::memcpy(destino.data(), origen.data() + desde, N);
}

struct BorrarCtx {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct BorrarLlave {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};

// `firma` must point at 64 bytes. Ed25519 hashes the message itself, so no digest is named and the
// data goes in one call. OpenSSL reports a mismatch as 0 and other failures possibly as negative
// values, hence the comparison with 1.
bool ed25519_valida(const LlaveMinisign& llave, const std::uint8_t* firma, const std::uint8_t* datos,
                    std::size_t largo) {
  std::unique_ptr<EVP_PKEY, BorrarLlave> k(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, llave.llave.data(), llave.llave.size()));
  std::unique_ptr<EVP_MD_CTX, BorrarCtx> ctx(EVP_MD_CTX_new());
  if (!k || !ctx) return false;
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, k.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), firma, 64, datos, largo) == 1;
}

// BLAKE2b-512 of the file, read in pieces.
std::optional<std::array<std::uint8_t, 64>> blake2b_archivo(const std::filesystem::path& ruta) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(ruta.c_str(), "rbe"), &std::fclose);
  std::unique_ptr<EVP_MD_CTX, BorrarCtx> ctx(EVP_MD_CTX_new());
  if (!f || !ctx || EVP_DigestInit_ex(ctx.get(), EVP_blake2b512(), nullptr) != 1) return std::nullopt;
  std::vector<unsigned char> buf(1 << 16);
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), f.get())) > 0)
    if (EVP_DigestUpdate(ctx.get(), buf.data(), n) != 1) return std::nullopt;
  // fread returns 0 at the end and on an error alike; without this test a read cut short would
  // give the digest of a partial file.
  if (std::ferror(f.get())) return std::nullopt;
  std::array<std::uint8_t, 64> r{};
  unsigned largo = 0;
  if (EVP_DigestFinal_ex(ctx.get(), r.data(), &largo) != 1 || largo != r.size()) return std::nullopt;
  return r;
}

}  // namespace

Resultado<LlaveMinisign> leer_llave_minisign(std::string_view archivo) {
  auto l = lineas(archivo);
  if (l.size() < 2 || !l[0].starts_with(COMENTARIO)) return fallo("la llave pública no tiene el formato de minisign");
  auto b = de_base64(l[1]);
  // 42 bytes: the two letters, 8 of key id and 32 of key.
  if (!b || b->size() != 42 || (*b)[0] != 'E' || (*b)[1] != 'd')
    return fallo("la llave pública no es Ed25519 de minisign");
  LlaveMinisign k;
  copiar(k.id, *b, 2);
  copiar(k.llave, *b, 10);
  return k;
}

Resultado<LlaveMinisign> leer_llave_minisign_base64(std::string_view base64) {
  auto b = de_base64(base64);
  if (!b) return fallo("la llave pública no es Base64");
  return leer_llave_minisign(std::string_view(reinterpret_cast<const char*>(b->data()), b->size()));
}

Resultado<FirmaMinisign> leer_firma_minisign(std::string_view archivo) {
  auto l = lineas(archivo);
  if (l.size() < 4 || !l[0].starts_with(COMENTARIO) || !l[2].starts_with(CONFIABLE))
    return fallo("la firma no tiene el formato de minisign");
  auto f = de_base64(l[1]);
  auto g = de_base64(l[3]);
  // 74 bytes: two letters, 8 of key id and 64 of signature; the global signature is 64 bytes
  // alone.
  if (!f || f->size() != 74 || !g || g->size() != 64) return fallo("la firma no tiene el formato de minisign");
  FirmaMinisign s;
  if ((*f)[0] == 'E' && (*f)[1] == 'D')
    s.prehash = true;
  else if ((*f)[0] == 'E' && (*f)[1] == 'd')
    s.prehash = false;
  else
    return fallo("algoritmo de firma desconocido");
  copiar(s.id, *f, 2);
  copiar(s.firma, *f, 10);
  s.comentario_confiable = std::string(l[2].substr(CONFIABLE.size()));
  std::memcpy(s.firma_global.data(), g->data(), 64);
  return s;
}

Hecho verificar_minisign(const LlaveMinisign& llave, const FirmaMinisign& firma, const std::filesystem::path& archivo) {
  // The id is a label that gives a clearer message for the wrong key; the Ed25519 checks below
  // decide.
  if (llave.id != firma.id) return fallo("la firma es de otra llave");
  // The trusted comment is signed with the file's signature, so neither can be swapped alone.
  std::string global(reinterpret_cast<const char*>(firma.firma.data()), firma.firma.size());
  // The signed message is the 64 raw signature bytes followed by the comment without its "trusted
  // comment: " prefix, so a comment of 30 bytes makes a message of 94.
  global += firma.comentario_confiable;
  if (!ed25519_valida(llave, firma.firma_global.data(), reinterpret_cast<const std::uint8_t*>(global.data()),
                      global.size()))
    return fallo("el comentario confiable no está firmado");
  if (firma.prehash) {
    auto h = blake2b_archivo(archivo);
    if (!h) return fallo("no se pudo leer el paquete");
    if (!ed25519_valida(llave, firma.firma.data(), h->data(), h->size()))
      return fallo("la firma no corresponde al paquete");
    return {};
  }
  // The legacy form signs the bytes themselves (the package is capped, so it fits in memory).
  std::error_code ec;
  const auto largo = std::filesystem::file_size(archivo, ec);
  if (ec) return fallo("no se pudo leer el paquete");
  std::vector<std::uint8_t> datos(largo);
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(archivo.c_str(), "rbe"), &std::fclose);
  // The size was taken before opening, so the read must fill the buffer exactly and then meet the
  // end; a file that grew or shrank in between is refused.
  if (!f || std::fread(datos.data(), 1, datos.size(), f.get()) != datos.size() || std::fgetc(f.get()) != EOF)
    return fallo("no se pudo leer el paquete");
  if (!ed25519_valida(llave, firma.firma.data(), datos.data(), datos.size()))
    return fallo("la firma no corresponde al paquete");
  return {};
}

}  // namespace velantro::caja
