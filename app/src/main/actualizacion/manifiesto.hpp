// The update manifest: {"version", "notas", "plataformas": {"linux-x86_64": {"url", "firma"}}},
// `firma` the Base64 text of a minisign signature file of the package (the new program file).
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "comun/error.hpp"

namespace velantro::caja {

inline constexpr std::string_view PLATAFORMA = "linux-x86_64";

struct Oferta {
  std::string version;
  std::optional<std::string> notas;
  std::string url;
  std::string firma;  // the signature file's text
};

// "x.y.z", each a decimal number of at most 9 digits without a sign.
std::optional<std::array<std::uint32_t, 3>> leer_version(std::string_view v);
// Whether `nueva` is above `actual` as x.y.z; false when either is not one.
bool es_mas_nueva(std::string_view nueva, std::string_view actual);

// The offer for this platform when the manifest's version is above `actual`; none when it is not
// or the manifest lists no package for this platform; an error when it cannot be read.
Resultado<std::optional<Oferta>> leer_manifiesto(std::string_view texto, std::string_view actual);

// The trusted comment a package of that version must carry.
std::string comentario_esperado(std::string_view version);

// Whether the address may be fetched: https, or plain http to a loopback host only.
bool direccion_permitida(std::string_view url);

}  // namespace velantro::caja
