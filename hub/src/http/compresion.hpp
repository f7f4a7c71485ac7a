// Gzip of the hub's JSON answers (the only includer of zlib). Static files are never touched:
// they go out byte for byte as stored, whatever the request accepts.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "comun/error.hpp"
#include "http/http.hpp"
#include "http/router.hpp"

namespace velantro {

// JSON answers longer than this are compressed; shorter ones would gain less than the header costs.
inline constexpr std::size_t UMBRAL_COMPRESION = 8 * 1024;

// Whether an Accept-Encoding value allows gzip: "gzip" (or "x-gzip", or "*" when gzip is not
// named) with a quality above 0.
bool acepta_gzip(std::string_view accept_encoding);

// The gzip member of `texto` (level 6).
Resultado<std::string> comprimir_gzip(std::string_view texto);

// A stream whose pieces are the gzip member of `interior`'s, after the bytes of `inicio`.
std::shared_ptr<FlujoCuerpo> flujo_gzip(std::string inicio, std::shared_ptr<FlujoCuerpo> interior);

// The layer over /api/: a JSON answer, or a stream, longer than UMBRAL_COMPRESION carries `Vary:
// Accept-Encoding` and is compressed when the request accepts gzip.
Capa comprimir_json();

}  // namespace velantro
