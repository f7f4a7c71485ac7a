// identidad.dat's record: the reading rules, the exact text form and the opening of the seed it
// protects. identidad.cpp loads and creates the file through these; the fuzz target reads
// outside text through them too.
#pragma once
#include <openssl/crypto.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "identidad/identidad.hpp"

namespace velantro {

// The record as it stands in the file (`version` is read, checked and always written as 1).
struct Guardada {
  std::string publica;
  std::string protegida;
  std::string metodo;
  std::int64_t creada = 0;
  bool operator==(const Guardada&) const = default;
};

// The record by the reading rules; none when the text does not check out. Members the record
// does not know are ignored; fractions and exponent forms are not whole numbers.
std::optional<Guardada> leer_guardada(std::string_view texto);

// Text form: one member per line, two spaces in, no line break after the closing brace.
std::string texto_guardada(const Guardada& g);

// The identity the record holds on this computer; none when it does not check out. Every copy
// of the seed made on the way is erased, so a refused record leaves nothing behind.
std::optional<Identidad> abrir_guardada(const Guardada& g, const PlataformaIdentidad& plataforma);

// Erases a copy of the seed or of its protected form, so none outlives its use.
template <class Bytes>
void borrar(Bytes& b) {
  if (!b.empty()) OPENSSL_cleanse(b.data(), b.size());
}

// The identity of a seed: its key pair, public key in hex and installation identifier.
Identidad identidad_de(const std::array<std::uint8_t, 32>& semilla, std::int64_t creada);

}  // namespace velantro
