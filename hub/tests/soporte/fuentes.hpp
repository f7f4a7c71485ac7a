// Files of the source tree that tests read (shared case tables, seed corpora). CTest passes the
// tree in VELANTRO_FUENTES; run by hand, a test finds it from this file's own place.
#pragma once
#include <filesystem>
#include <string>

#include "comun/json.hpp"

namespace velantro::pruebas {

std::filesystem::path raiz_fuentes();
// The JSON of a file under the source tree; a test failure (and null) when it is missing or malformed.
Json json_de_fuentes(const std::filesystem::path& relativa);

}  // namespace velantro::pruebas
