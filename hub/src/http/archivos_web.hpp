// The web-file tree carried by the program, and the router's fallback over it. The tree is fixed
// for the life of the process and read without a lock.
#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "comun/error.hpp"
#include "http/http.hpp"

namespace velantro {

// One file seen in place: in static storage (the arrays the build embeds), or inside a tree.
struct ArchivoIncluido {
  std::string_view ruta;
  std::string_view bytes;
  std::string_view etag{};  // the tree's strong validator of the bytes (set by ArbolWeb::archivo)
};

// One file whose bytes the tree takes over.
struct ArchivoWeb {
  std::string ruta;
  std::string bytes;
};

class ArbolWeb {
 public:
  // Paths are relative, "/"-separated; repeated or trailing "/" are ignored. Refused: a path with
  // no name, a "." or ".." part, two files at one path, a path that is both a file and a
  // directory. The bytes are kept where they are, not copied.
  static Resultado<std::shared_ptr<const ArbolWeb>> de_incluidos(std::span<const ArchivoIncluido> archivos);
  // The same, for bytes held in memory (the tree keeps them).
  static Resultado<std::shared_ptr<const ArbolWeb>> de_archivos(std::vector<ArchivoWeb> archivos);

  // The file at `ruta` (its path as the tree keeps it, and its bytes, both valid while the tree
  // lives), compared part by part and case-sensitively; none for a directory or a path that
  // names nothing.
  std::optional<ArchivoIncluido> archivo(std::string_view ruta) const;
  std::size_t cuantos() const { return entradas_.size(); }

 private:
  struct Entrada {
    std::string ruta;  // normalised: parts joined by one "/"
    std::string_view bytes;
    std::string etag;  // computed once, when the tree is made
  };
  ArbolWeb() = default;
  static Resultado<std::shared_ptr<const ArbolWeb>> armar(std::shared_ptr<ArbolWeb> arbol);

  std::vector<Entrada> entradas_;     // sorted by ruta
  std::vector<std::string> propios_;  // storage behind the views of de_archivos
};

// The fallback for every method and path no route claims: the file at the request's path
// (query and leading "/" dropped), else the tree's index.html with 200; 404 with an empty body
// when the tree has no index.html. Every file carries its ETag; If-None-Match naming it is 304.
Manejador servir_archivo(std::shared_ptr<const ArbolWeb> arbol);

// The tree the build embedded from the web build, or none when the build had no web build.
// Defined by the small library that carries the embedded files (hub/cli/web_incluida.cpp).
std::shared_ptr<const ArbolWeb> archivos_web_incluidos();

// The embedded files, sorted by path; defined by the source the build generates from the web
// build (http/empaquetar_web.hpp), only when there is one.
std::span<const ArchivoIncluido> tabla_web_incluida();

}  // namespace velantro
