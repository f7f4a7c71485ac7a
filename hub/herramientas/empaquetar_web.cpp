// empaquetar_web CARPETA SALIDA: writes the C++ source that embeds every file under CARPETA (the
// web build) into SALIDA. Run by the build; it fails, and so the build does, on anything the
// listing refuses.
#include "http/empaquetar_web.hpp"

#include <iostream>

#include "comun/archivos.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "uso: empaquetar_web CARPETA SALIDA\n";
    return 2;
  }
  auto fuente = velantro::fuente_web_incluida(argv[1]);
  if (!fuente) {
    std::cerr << "empaquetar_web: " << fuente.error().mensaje << "\n";
    return 1;
  }
  // Written aside and renamed, so an interrupted run never leaves half a source for the compiler.
  std::filesystem::path salida = argv[2];
  std::filesystem::path tmp = salida;
  tmp += ".tmp";
  auto r = velantro::escribir_y_sincronizar(tmp, *fuente, 0644);
  if (r) r = velantro::renombrar_y_sincronizar(tmp, salida);
  if (!r) {
    std::cerr << "empaquetar_web: " << salida.string() << ": " << r.error().mensaje << "\n";
    return 1;
  }
  return 0;
}
