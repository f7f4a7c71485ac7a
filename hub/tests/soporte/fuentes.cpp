/*
 * Finds the source tree and loads JSON from it, reporting a bad file as a test failure rather than
 * an exception.
 */
#include "soporte/fuentes.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "comun/archivos.hpp"

namespace velantro::pruebas {

std::filesystem::path raiz_fuentes() {
  if (const char* f = std::getenv("VELANTRO_FUENTES"); f && *f) return f;
  // Three levels up from hub/tests/soporte is the root of the tree.
  return std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "..";
}

Json json_de_fuentes(const std::filesystem::path& relativa) {
  const auto ruta = raiz_fuentes() / relativa;
  auto texto = leer_archivo(ruta);
  if (!texto) {
    ADD_FAILURE() << "no se pudo leer " << ruta;
    return nullptr;
  }
  // With exceptions off, malformed text yields a discarded value, checked next.
  Json j = Json::parse(*texto, nullptr, false);
  if (j.is_discarded()) {
    ADD_FAILURE() << ruta << " no es JSON";
    return nullptr;
  }
  return j;
}

}  // namespace velantro::pruebas
