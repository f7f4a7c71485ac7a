#include "http/empaquetar_web.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>
#include <utility>

#include "comun/archivos.hpp"

namespace velantro {

namespace fs = std::filesystem;

namespace {

// `carpeta` is canonical; `camino` holds the canonical directories from the base down to it,
// so a link back into one of them (which would recurse forever) is caught.
Hecho recorrer(const fs::path& base, const fs::path& carpeta, const std::string& prefijo, std::vector<fs::path>& camino,
               std::vector<ArchivoEnCarpeta>& salida) {
  std::error_code ec;
  fs::directory_iterator it(carpeta, ec), fin;
  for (; !ec && it != fin; it.increment(ec)) {
    const fs::path& visto = it->path();
    std::string ruta = prefijo.empty() ? visto.filename().string() : prefijo + "/" + visto.filename().string();
    std::error_code ec_real;
    fs::path real = fs::canonical(visto, ec_real);
    if (ec_real) return fallo("\"" + ruta + "\" no se puede resolver: " + ec_real.message());
    if (!ruta_dentro(base, real)) return fallo("\"" + ruta + "\" apunta fuera de la carpeta web");
    auto estado = fs::status(real, ec_real);
    if (ec_real) return fallo("\"" + ruta + "\": " + ec_real.message());
    if (fs::is_directory(estado)) {
      if (std::find(camino.begin(), camino.end(), real) != camino.end())
        return fallo("\"" + ruta + "\" lleva de vuelta a una carpeta que la contiene");
      camino.push_back(real);
      if (auto r = recorrer(base, real, ruta, camino, salida); !r) return r;
      camino.pop_back();
    } else if (fs::is_regular_file(estado)) {
      salida.push_back(ArchivoEnCarpeta{std::move(ruta), std::move(real)});
    } else {
      return fallo("\"" + ruta + "\" no es un archivo ni una carpeta");
    }
  }
  if (ec) return fallo("no se pudo leer la carpeta \"" + carpeta.string() + "\": " + ec.message());
  return {};
}

}  // namespace

Resultado<std::vector<ArchivoEnCarpeta>> listar_carpeta_web(const fs::path& carpeta) {
  std::error_code ec;
  fs::path base = fs::canonical(carpeta, ec);
  if (ec) return fallo(fmt::format("no se pudo abrir la carpeta web \"{}\": {}", carpeta.string(), ec.message()));
  if (!fs::is_directory(base, ec)) return fallo(fmt::format("\"{}\" no es una carpeta", carpeta.string()));
  std::vector<ArchivoEnCarpeta> salida;
  std::vector<fs::path> camino{base};
  if (auto r = recorrer(base, base, "", camino, salida); !r) return std::unexpected(r.error());
  std::sort(salida.begin(), salida.end(), [](const auto& a, const auto& b) { return a.ruta < b.ruta; });
  return salida;
}

std::string literal_cpp(std::string_view bytes) {
  constexpr std::size_t COLUMNAS = 96;
  std::string salida;
  salida.reserve(bytes.size() * 2 + 8);
  // Built a character at a time (g++ 12 gives false -Wrestrict warnings for short literal copies).
  std::string linea(1, '"');
  auto cerrar_linea = [&] {
    salida.append(4, ' ');
    salida.append(linea);
    salida.push_back('"');
    salida.push_back('\n');
    linea.assign(1, '"');
  };
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\' || c == '?') {
      // "?" too: g++ warns of "??=" and the like as trigraphs even where they are ignored.
      linea.push_back('\\');
      linea.push_back(static_cast<char>(c));
    } else if (c >= 0x20 && c < 0x7f) {
      linea.push_back(static_cast<char>(c));
    } else {
      // Always three digits: an octal escape never swallows a digit that follows it.
      linea.push_back('\\');
      linea.push_back(static_cast<char>('0' + (c >> 6)));
      linea.push_back(static_cast<char>('0' + ((c >> 3) & 7)));
      linea.push_back(static_cast<char>('0' + (c & 7)));
    }
    if (linea.size() >= COLUMNAS) cerrar_linea();
  }
  if (linea.size() > 1 || salida.empty()) cerrar_linea();
  return salida;
}

Resultado<std::string> fuente_web_incluida(const fs::path& carpeta) {
  auto archivos = listar_carpeta_web(carpeta);
  if (!archivos) return std::unexpected(archivos.error());

  std::string fuente =
      "// Generated from the web build by empaquetar_web at build time; not to be edited.\n"
      "#include <span>\n\n"
      "#include \"http/archivos_web.hpp\"\n\n"
      "namespace velantro {\n\n";
  if (archivos->empty()) {
    fuente += "std::span<const ArchivoIncluido> tabla_web_incluida() { return {}; }\n\n}  // namespace velantro\n";
    return fuente;
  }
  fuente += "namespace {\n\n";
  for (std::size_t i = 0; i < archivos->size(); ++i) {
    const auto& a = (*archivos)[i];
    auto bytes = leer_archivo(a.origen);
    if (!bytes) return fallo(fmt::format("no se pudo leer \"{}\"", a.ruta));
    fuente += fmt::format("const char A{}[] =\n", i);
    fuente += literal_cpp(*bytes);
    fuente.back() = ';';
    fuente += "\n\n";
  }
  fuente += "constexpr ArchivoIncluido TABLA[] = {\n";
  for (std::size_t i = 0; i < archivos->size(); ++i) {
    const auto& ruta = (*archivos)[i].ruta;
    std::string literal = literal_cpp(ruta);
    literal.erase(0, 4);  // the indentation
    literal.pop_back();   // the line's end
    // A long path spans several literals, one per line: joined with spaces it stays one.
    std::replace(literal.begin(), literal.end(), '\n', ' ');
    fuente += fmt::format("    {{{{{}, {}}}, {{A{}, sizeof A{} - 1}}}},\n", literal, ruta.size(), i, i);
  }
  fuente +=
      "};\n\n"
      "}  // namespace\n\n"
      "std::span<const ArchivoIncluido> tabla_web_incluida() { return TABLA; }\n\n"
      "}  // namespace velantro\n";
  return fuente;
}

}  // namespace velantro
