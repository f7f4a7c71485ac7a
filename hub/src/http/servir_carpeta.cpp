/*
 * Answers a request path with a file under one folder. The path is decoded and vetted, joined to
 * the folder's canonical form, then canonicalised again and checked to be still inside before it
 * becomes a 200 answer that carries the file's path, not its bytes. That answer gets its ETag from
 * a digest table shared by the requests of one handler, and there it may turn into a 304. A path
 * that yields no file falls back to the folder's index.html with 404, or to an empty 404.
 */
#include "http/servir_carpeta.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <tuple>
#include <utility>

#include "comun/archivos.hpp"
#include "comun/texto.hpp"
#include "http/validadores.hpp"

namespace velantro {

namespace fs = std::filesystem;

namespace {

// Keys are lower case and without the dot, because the lookup lowers the extension and drops its
// dot before comparing.
constexpr std::array<std::pair<std::string_view, std::string_view>, 26> TIPOS{{
    {"html", "text/html"},       {"htm", "text/html"},       {"js", "text/javascript"},
    {"mjs", "text/javascript"},  {"css", "text/css"},        {"json", "application/json"},
    {"map", "application/json"}, {"svg", "image/svg+xml"},   {"webmanifest", "application/manifest+json"},
    {"woff2", "font/woff2"},     {"woff", "font/woff"},      {"ttf", "font/ttf"},
    {"otf", "font/otf"},         {"png", "image/png"},       {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},      {"gif", "image/gif"},       {"webp", "image/webp"},
    {"avif", "image/avif"},      {"ico", "image/x-icon"},    {"txt", "text/plain"},
    {"xml", "application/xml"},  {"pdf", "application/pdf"}, {"wasm", "application/wasm"},
    {"mp3", "audio/mpeg"},       {"wav", "audio/wav"},
}};

// The canonical form of `ruta` when it is a regular file inside `base` (itself canonical).
std::optional<fs::path> archivo_dentro(const fs::path& base, const fs::path& ruta) {
  std::error_code ec;
  // Symbolic links are resolved here, before the containment check, so a link inside the folder
  // that points outside it is refused. A path that does not exist fails here too.
  fs::path real = fs::canonical(ruta, ec);
  if (ec || !fs::is_regular_file(real, ec) || ec) return std::nullopt;
  if (!ruta_dentro(base, real)) return std::nullopt;
  return real;
}

// The relative path a request names, or none when it may not name anything under the folder.
std::optional<fs::path> relativa(std::string_view ruta) {
  auto texto = decodificar_ruta(ruta);
  if (!texto) return std::nullopt;
  std::string_view t = *texto;
  while (t.starts_with('/')) t.remove_prefix(1);
  // Runs on the decoded text, so "%5C" and "%00" are refused just like the raw characters.
  if (t.find('\\') != std::string_view::npos || t.find('\0') != std::string_view::npos) return std::nullopt;
  fs::path rel(t);
  if (rel.has_root_path()) return std::nullopt;
  // Whole components are compared: "a/%2e%2e/b" is refused, while a file called "a..b" passes.
  for (const auto& parte : rel)
    if (parte == "..") return std::nullopt;
  // Empty for "/", which the caller takes as the folder itself.
  return rel;
}

Respuesta de_archivo(unsigned estado, fs::path archivo) {
  Respuesta r;
  r.estado = estado;
  // The type is read from the path before the next line moves it away.
  r.poner_cabecera("content-type", std::string(tipo_por_extension(archivo)));
  r.archivo = std::move(archivo);
  return r;
}

// Each file's digest, computed once per version of it (its size and time), since the folder may
// be rebuilt while the hub runs.
class Huellas {
 public:
  std::optional<std::string> de(const fs::path& archivo) {
    std::error_code ec;
    const auto tam = fs::file_size(archivo, ec);
    if (ec) return std::nullopt;
    const auto hora = fs::last_write_time(archivo, ec);
    if (ec) return std::nullopt;
    // A rebuilt file has another size or time and so another key; the digest of its earlier
    // version is simply not found again.
    const Clave clave{archivo.string(), tam, hora.time_since_epoch().count()};
    {
      // The lock is dropped while the file is read and hashed, so a large file does not hold up
      // other requests. Two threads may then compute the same digest, and emplace keeps the first.
      std::lock_guard<std::mutex> l(m_);
      if (auto it = vistas_.find(clave); it != vistas_.end()) return it->second;
    }
    auto bytes = leer_archivo(archivo);
    // A size other than the one in the key means the file changed in between. No digest is stored
    // then, and the answer goes out without an ETag.
    if (!bytes || bytes->size() != tam) return std::nullopt;
    std::string etag = etag_de_contenido(*bytes);
    std::lock_guard<std::mutex> l(m_);
    // Entries of old versions are not removed one by one; the whole table is emptied instead, so
    // it never holds more than 4097.
    if (vistas_.size() > 4096) vistas_.clear();
    vistas_.emplace(clave, etag);
    return etag;
  }

 private:
  using Clave = std::tuple<std::string, std::uintmax_t, long long>;
  std::mutex m_;
  std::map<Clave, std::string> vistas_;
};

Respuesta servir(const fs::path& carpeta, const Peticion& p, Huellas& huellas) {
  auto con_etag = [&](Respuesta r) {
    if (r.archivo)
      if (auto etag = huellas.de(*r.archivo)) validar(p, r, std::move(*etag));
    return r;
  };
  std::error_code ec;
  fs::path base = fs::canonical(carpeta, ec);
  if (!ec) {
    if (auto rel = relativa(p.ruta)) {
      fs::path objetivo = rel->empty() ? base : base / *rel;
      if (fs::is_directory(objetivo, ec)) objetivo /= "index.html";
      if (auto real = archivo_dentro(base, objetivo)) return con_etag(de_archivo(200, std::move(*real)));
    }
    // This answer skips con_etag, so an If-None-Match cannot turn the 404 into a 304.
    if (auto indice = archivo_dentro(base, base / "index.html")) return de_archivo(404, std::move(*indice));
  }
  Respuesta vacia;
  vacia.estado = 404;
  return vacia;
}

}  // namespace

std::optional<std::string> decodificar_ruta(std::string_view ruta) {
  std::string salida;
  salida.reserve(ruta.size());
  for (std::size_t i = 0; i < ruta.size(); ++i) {
    if (ruta[i] != '%') {
      salida += ruta[i];
      continue;
    }
    // Both digits must exist: "%41" has size 3 and passes at i = 0, "%4" has size 2 and is
    // refused.
    if (i + 2 >= ruta.size()) return std::nullopt;
    int alto = valor_hex(ruta[i + 1]), bajo = valor_hex(ruta[i + 2]);
    if (alto < 0 || bajo < 0) return std::nullopt;
    // For "%41" this is 4 * 16 + 1 = 65, "A". The result is not decoded again, so "%2541" gives
    // "%41".
    salida += static_cast<char>(alto * 16 + bajo);
    i += 2;
  }
  return salida;
}

std::string_view tipo_por_extension(const fs::path& archivo) {
  std::string ext = archivo.extension().string();
  // extension() keeps the dot, so a name ending in "." gives just "." and counts as having none.
  if (ext.size() < 2) return "application/octet-stream";
  ext.erase(0, 1);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  for (auto [e, tipo] : TIPOS)
    if (e == ext) return tipo;
  return "application/octet-stream";
}

Manejador servir_carpeta(fs::path carpeta) {
  // The table holds a mutex and cannot be copied; behind a shared pointer the handler stays
  // copyable and its copies use one table.
  return [carpeta = std::move(carpeta), huellas = std::make_shared<Huellas>()](Peticion& p) {
    return servir(carpeta, p, *huellas);
  };
}

}  // namespace velantro
