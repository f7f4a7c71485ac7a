// Turns a web build folder into C++ source that carries its files, for the build to compile
// into the program (the tool hub/herramientas/empaquetar_web.cpp is a thin main around this).
#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "comun/error.hpp"

namespace velantro {

struct ArchivoEnCarpeta {
  std::string ruta;              // relative to the folder, parts joined by "/"
  std::filesystem::path origen;  // the file read for it (a link already resolved)
};

// Every file under `carpeta`, sorted by relative path (byte order), hidden files included. A
// link is followed when it resolves inside the folder; a link that leads out of it, a broken
// link, a link back into a directory on its own way, and anything that is neither a regular
// file nor a directory fail the whole listing, so a web build never ships half embedded.
Resultado<std::vector<ArchivoEnCarpeta>> listar_carpeta_web(const std::filesystem::path& carpeta);

// `bytes` as adjacent C++ narrow string literals, at most about 100 columns per line, each line
// indented by four spaces; printable ASCII stays readable, every other byte is a three-digit
// octal escape.
std::string literal_cpp(std::string_view bytes);

// The whole generated source for the files under `carpeta`: one array per file and the table
// behind tabla_web_incluida() (http/archivos_web.hpp), in listing order.
Resultado<std::string> fuente_web_incluida(const std::filesystem::path& carpeta);

}  // namespace velantro
