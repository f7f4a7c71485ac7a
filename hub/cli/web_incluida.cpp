// archivos_web_incluidos(): the tree over the files the build embedded from the web build. Built
// with VELANTRO_WEB_INCLUIDA beside the generated table when the source tree had a web build;
// without it the program has no tree and serves its web folder.
#include <spdlog/spdlog.h>

#include <memory>
#include <utility>

#include "http/archivos_web.hpp"

namespace velantro {

std::shared_ptr<const ArbolWeb> archivos_web_incluidos() {
#ifdef VELANTRO_WEB_INCLUIDA
  static const std::shared_ptr<const ArbolWeb> arbol = [] {
    auto a = ArbolWeb::de_incluidos(tabla_web_incluida());
    if (a) return std::move(*a);
    // The generator already refused such a tree; should it slip through, the folder serves.
    spdlog::error("la página incluida en el programa no se puede usar: {}", a.error().mensaje);
    return std::shared_ptr<const ArbolWeb>();
  }();
  return arbol;
#else
  return nullptr;
#endif
}

}  // namespace velantro
