// The folder service: the router's fallback when no embedded web tree is given. Serves the
// regular files under one folder by request path, a directory's index.html for a directory,
// and the folder's index.html with 404 for everything else.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "http/http.hpp"

namespace velantro {

// The handler over `carpeta`. The folder is resolved on every request, so it may appear (or be
// rebuilt) while the hub runs.
Manejador servir_carpeta(std::filesystem::path carpeta);

// Content type by the file name's extension (ASCII case ignored); "application/octet-stream"
// when the extension is unknown or there is none.
std::string_view tipo_por_extension(const std::filesystem::path& archivo);

// Percent-decodes a path; none for a malformed escape.
std::optional<std::string> decodificar_ruta(std::string_view ruta);

}  // namespace velantro
