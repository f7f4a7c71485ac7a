/*
 * Builds a fixed table of web files and answers requests from it. Both factories normalise each
 * path, fill the entries and hand the still mutable tree to one shared step, which sorts it,
 * refuses clashing paths, computes the validators and only then gives it out as const. Lookups
 * normalise the requested path the same way and binary-search the table, so they depend on that
 * sort. The handler shares ownership of the tree, which keeps it alive as long as the handler.
 */
#include "http/archivos_web.hpp"

#include <algorithm>
#include <filesystem>
#include <set>
#include <utility>

#include "http/servir_carpeta.hpp"
#include "http/validadores.hpp"

namespace velantro {

namespace {

// The parts of `ruta` joined by one "/"; none when it has no part or a "." or ".." part, which
// no file of the tree can have.
std::optional<std::string> normalizada(std::string_view ruta) {
  std::string salida;
  salida.reserve(ruta.size());
  while (!ruta.empty()) {
    std::size_t fin = std::min(ruta.find('/'), ruta.size());
    std::string_view parte = ruta.substr(0, fin);
    // The last part has no "/" after it, so skipping fin + 1 would pass the end: for "b", fin is 1
    // and only 1 character may be dropped, not 2.
    ruta.remove_prefix(std::min(fin + 1, ruta.size()));
    if (parte.empty()) continue;
    if (parte == "." || parte == "..") return std::nullopt;
    if (!salida.empty()) salida += '/';
    salida += parte;
  }
  if (salida.empty()) return std::nullopt;
  return salida;
}

Resultado<std::string> ruta_valida(std::string_view ruta) {
  auto n = normalizada(ruta);
  if (!n) return fallo("ruta de archivo web no válida: \"" + std::string(ruta) + "\"");
  return std::move(*n);
}

}  // namespace

Resultado<std::shared_ptr<const ArbolWeb>> ArbolWeb::armar(std::shared_ptr<ArbolWeb> arbol) {
  auto& e = arbol->entradas_;
  // Puts equal paths side by side for the check below, and gives the order that the binary search
  // in archivo relies on.
  std::sort(e.begin(), e.end(), [](const Entrada& a, const Entrada& b) { return a.ruta < b.ruta; });
  for (std::size_t i = 1; i < e.size(); ++i)
    if (e[i].ruta == e[i - 1].ruta) return fallo("dos archivos web en \"" + e[i].ruta + "\"");
  // Every proper prefix of a path is a directory, so it may not also be a file.
  std::set<std::string_view> carpetas;
  // Neighbours alone would not reveal this clash: "a", "a-b", "a/c" sort in that order, because
  // "-" comes before "/". The set holds views into the entries' paths, so the entries must not
  // move or change while it is in use.
  for (const auto& entrada : e) {
    std::string_view r = entrada.ruta;
    // For "a/b/c" this inserts "a" and "a/b".
    for (auto i = r.find('/'); i != std::string_view::npos; i = r.find('/', i + 1)) carpetas.insert(r.substr(0, i));
  }
  for (const auto& entrada : e)
    if (carpetas.contains(entrada.ruta)) return fallo("\"" + entrada.ruta + "\" es archivo y carpeta a la vez");
  for (auto& entrada : e) entrada.etag = etag_de_contenido(entrada.bytes);
  return std::shared_ptr<const ArbolWeb>(std::move(arbol));
}

Resultado<std::shared_ptr<const ArbolWeb>> ArbolWeb::de_incluidos(std::span<const ArchivoIncluido> archivos) {
  // The constructor is private, so std::make_shared could not call it.
  std::shared_ptr<ArbolWeb> arbol(new ArbolWeb());
  arbol->entradas_.reserve(archivos.size());
  for (const auto& a : archivos) {
    auto ruta = ruta_valida(a.ruta);
    if (!ruta) return std::unexpected(ruta.error());
    arbol->entradas_.push_back(Entrada{std::move(*ruta), a.bytes});
  }
  return armar(std::move(arbol));
}

Resultado<std::shared_ptr<const ArbolWeb>> ArbolWeb::de_archivos(std::vector<ArchivoWeb> archivos) {
  std::shared_ptr<ArbolWeb> arbol(new ArbolWeb());
  arbol->propios_.reserve(archivos.size());
  arbol->entradas_.reserve(archivos.size());
  for (auto& a : archivos) {
    auto ruta = ruta_valida(a.ruta);
    if (!ruta) return std::unexpected(ruta.error());
    arbol->propios_.push_back(std::move(a.bytes));
    // The bytes stay empty here and are filled by index below, so propios_ and entradas_ must grow
    // in step.
    arbol->entradas_.push_back(Entrada{std::move(*ruta), {}});
  }
  // Views taken once every string sits in its final place.
  for (std::size_t i = 0; i < arbol->entradas_.size(); ++i) arbol->entradas_[i].bytes = arbol->propios_[i];
  return armar(std::move(arbol));
}

std::optional<ArchivoIncluido> ArbolWeb::archivo(std::string_view ruta) const {
  auto n = normalizada(ruta);
  if (!n) return std::nullopt;
  auto it = std::lower_bound(entradas_.begin(), entradas_.end(), *n,
                             [](const Entrada& e, const std::string& r) { return e.ruta < r; });
  if (it == entradas_.end() || it->ruta != *n) return std::nullopt;
  return ArchivoIncluido{it->ruta, it->bytes, it->etag};
}

Manejador servir_archivo(std::shared_ptr<const ArbolWeb> arbol) {
  return [arbol = std::move(arbol)](Peticion& p) {
    std::string_view ruta = p.ruta;
    while (ruta.starts_with('/')) ruta.remove_prefix(1);
    std::optional<ArchivoIncluido> elegido;
    if (!ruta.empty()) elegido = arbol->archivo(ruta);
    // The single page answers every path its own navigation may use.
    if (!elegido) elegido = arbol->archivo("index.html");
    Respuesta r;
    if (!elegido) {
      r.estado = 404;
      return r;
    }
    // The type comes from the path of the file found, not from the request: a navigation path
    // answered with index.html still gets the type for ".html".
    r.poner_cabecera("content-type", std::string(tipo_por_extension(std::filesystem::path(elegido->ruta))));
    r.cuerpo.assign(elegido->bytes);
    validar(p, r, std::string(elegido->etag));
    return r;
  };
}

}  // namespace velantro
