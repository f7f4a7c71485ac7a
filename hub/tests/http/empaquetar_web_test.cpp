// Listing a web build folder and writing the source that embeds it: order, paths, links, and
// bytes that come back out of the emitted literals unchanged.
#include "http/empaquetar_web.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "soporte/carpeta_temporal.hpp"

namespace velantro {
namespace {

namespace fs = std::filesystem;
using pruebas::CarpetaTemporal;

// Creates missing parent folders, so a case can name a nested file directly. Binary mode matters
// because the contents are compared byte by byte later.
void escribir_fuente(const fs::path& p, std::string_view bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// The counter is an int because an unsigned char would wrap from 255 to 0 and never end the loop.
// The result includes the bytes a literal cannot hold as they are, such as the line end, the quote
// and the backslash.
std::string todos_los_bytes() {
  std::string t;
  for (int i = 0; i < 256; ++i) t += static_cast<char>(i);
  return t;
}

// Reads the C++ string literals at the start of `t` (spaces and line ends between them), as the
// compiler joins them, and leaves `t` after the last one. Any escape the language has is read,
// not only those the writer uses today.
std::string leer_literales(std::string_view& t) {
  // Characters are consumed from the caller's view, so the caller can go on parsing right after
  // the last literal.
  std::string salida;
  auto octal = [](char c) { return c >= '0' && c <= '7'; };
  // Each round reads one literal and appends it, which joins neighbours just as adjacent literals
  // are joined in C++. Blanks are skipped before looking for a quote, so they are gone from the
  // view even when no further literal follows.
  for (;;) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\n')) t.remove_prefix(1);
    if (t.empty() || t.front() != '"') return salida;
    t.remove_prefix(1);
    while (!t.empty() && t.front() != '"') {
      char c = t.front();
      t.remove_prefix(1);
      // A literal cannot span lines, so a bare line end inside one means that the emitted source
      // would not compile.
      if (c == '\n') {
        ADD_FAILURE() << "fin de línea dentro de un literal";
        return salida;
      }
      if (c != '\\') {
        salida += c;
        continue;
      }
      char e = t.front();
      t.remove_prefix(1);
      static const std::map<char, char> SIMPLES{{'n', '\n'}, {'t', '\t'},  {'r', '\r'}, {'a', '\a'},
                                                {'b', '\b'}, {'f', '\f'},  {'v', '\v'}, {'\\', '\\'},
                                                {'"', '"'},  {'\'', '\''}, {'?', '?'}};
      if (auto s = SIMPLES.find(e); s != SIMPLES.end()) {
        salida += s->second;
      } else if (octal(e)) {
        int v = e - '0';
        // An octal escape takes at most three digits. "\0001" is therefore a zero byte followed by
        // the character "1", while "\01" would be the single byte 1.
        for (int n = 1; n < 3 && !t.empty() && octal(t.front()); ++n) {
          v = v * 8 + (t.front() - '0');
          t.remove_prefix(1);
        }
        salida += static_cast<char>(v);
      } else if (e == 'x') {
        int v = 0;
        // A hex escape has no digit limit and swallows all the hex digits that follow. A writer
        // that put "\x1b" directly before "9" would be caught here, because the value read back
        // would differ.
        while (!t.empty() && std::isxdigit(static_cast<unsigned char>(t.front()))) {
          v = v * 16 + std::stoi(std::string(1, t.front()), nullptr, 16);
          t.remove_prefix(1);
        }
        salida += static_cast<char>(v);
      } else {
        ADD_FAILURE() << "escape desconocido \\" << e;
      }
    }
    // The inner loop ends either at the closing quote or at the end of the text; only the latter
    // is an error.
    if (t.empty()) {
      ADD_FAILURE() << "literal sin cerrar";
      return salida;
    }
    t.remove_prefix(1);
  }
}

// Keeps the listing's order without sorting, so comparing the result checks the order as well as
// the contents.
std::vector<std::string> rutas(const std::vector<ArchivoEnCarpeta>& archivos) {
  std::vector<std::string> r;
  for (const auto& a : archivos) r.push_back(a.ruta);
  return r;
}

TEST(ListarCarpetaWeb, TodoEnOrdenFijoConBarras) {
  CarpetaTemporal tmp;
  fs::path web = tmp.ruta() / "dist";
  escribir_fuente(web / "index.html", "<p>");
  escribir_fuente(web / "z.txt", "z");
  // Files whose name starts with a dot are listed like the others.
  escribir_fuente(web / ".oculto", "o");
  escribir_fuente(web / "assets" / "b.js", "b");
  escribir_fuente(web / "assets" / "a.css", "a");
  escribir_fuente(web / "assets" / "a" / "hondo.svg", "h");
  escribir_fuente(web / "assets" / "sub" / "c.txt", "c");
  // An empty folder leaves no trace in the listing, which names files only.
  fs::create_directories(web / "vacia");
  // One link has an absolute target and the other a relative one, resolved from the folder that
  // holds the link. Both stay inside the folder and are followed, so c.txt is listed twice: under
  // its own path and under the link's.
  fs::create_symlink(web / "assets" / "b.js", web / "atajo.js");
  fs::create_symlink("assets/sub", web / "enlace_carpeta");

  auto lista = listar_carpeta_web(web);
  ASSERT_TRUE(lista) << lista.error().mensaje;
  // Byte order of whole paths: "." < "/" < letters, so "assets/a.css" comes before "assets/a/...".
  EXPECT_EQ(rutas(*lista),
            (std::vector<std::string>{".oculto", "assets/a.css", "assets/a/hondo.svg", "assets/b.js",
                                      "assets/sub/c.txt", "atajo.js", "enlace_carpeta/c.txt", "index.html", "z.txt"}));
  // The listed path keeps the link's name, while the origin is the real file behind it. That is
  // why the expected values are made canonical.
  std::map<std::string, fs::path> origen;
  for (const auto& a : *lista) origen[a.ruta] = a.origen;
  EXPECT_EQ(origen["atajo.js"], fs::canonical(web / "assets" / "b.js"));
  EXPECT_EQ(origen["enlace_carpeta/c.txt"], fs::canonical(web / "assets" / "sub" / "c.txt"));

  // Listed through a path with "." and a link to the folder: the same relative paths.
  fs::create_symlink(web, tmp.ruta() / "otro_nombre");
  auto otra = listar_carpeta_web(tmp.ruta() / "." / "otro_nombre");
  ASSERT_TRUE(otra) << otra.error().mensaje;
  EXPECT_EQ(rutas(*otra), rutas(*lista));
}

// `preparar` adds the one offending entry to an otherwise acceptable folder, and `culpable` is the
// part of the message that must identify it.
struct CasoRefusado {
  const char* nombre;
  std::function<void(const fs::path& tmp, const fs::path& web)> preparar;
  const char* culpable;  // named in the message
};

class ListarRehusa : public ::testing::TestWithParam<CasoRefusado> {};

// The ordinary index.html shows that one bad entry refuses the whole listing and is not silently
// left out. The secret file and the neighbouring folder lie outside `web` as targets for the
// links.
TEST_P(ListarRehusa, ConElNombreDelCulpable) {
  CarpetaTemporal tmp;
  fs::path web = tmp.ruta() / "dist";
  escribir_fuente(web / "index.html", "<p>");
  escribir_fuente(tmp.ruta() / "secreto.txt", "secreto");
  escribir_fuente(tmp.ruta() / "dist-vecina" / "x.txt", "x");
  GetParam().preparar(tmp.ruta(), web);
  auto lista = listar_carpeta_web(web);
  ASSERT_FALSE(lista) << "se listaron " << lista->size();
  EXPECT_NE(lista.error().mensaje.find(GetParam().culpable), std::string::npos) << lista.error().mensaje;
  // The source writer must refuse the same folder, so no partial table can be emitted.
  auto fuente = fuente_web_incluida(web);
  EXPECT_FALSE(fuente);
}

INSTANTIATE_TEST_SUITE_P(
    Carpeta, ListarRehusa,
    ::testing::Values(
        CasoRefusado{
            "enlace_a_archivo_de_fuera",
            [](const fs::path& tmp, const fs::path& web) { fs::create_symlink(tmp / "secreto.txt", web / "fuga.txt"); },
            "fuga.txt"},
        CasoRefusado{"enlace_relativo_que_sube",
                     [](const fs::path&, const fs::path& web) {
                       escribir_fuente(web / "assets" / "a.js", "a");
                       // Seen from dist/assets, "../.." is the temporary folder, so the link
                       // reaches the file outside dist.
                       fs::create_symlink("../../secreto.txt", web / "assets" / "fuga.txt");
                     },
                     "assets/fuga.txt"},
        // Shares the folder's name as a prefix, but is not inside it.
        CasoRefusado{
            "enlace_a_carpeta_vecina",
            [](const fs::path& tmp, const fs::path& web) { fs::create_symlink(tmp / "dist-vecina", web / "vecina"); },
            "vecina"},
        CasoRefusado{
            "enlace_roto",
            [](const fs::path& tmp, const fs::path& web) { fs::create_symlink(tmp / "no-existe", web / "roto.js"); },
            "roto.js"},
        CasoRefusado{"enlace_a_la_carpeta_misma",
                     [](const fs::path&, const fs::path& web) { fs::create_symlink(".", web / "bucle"); }, "bucle"},
        CasoRefusado{"enlace_a_un_ancestro_interior",
                     [](const fs::path&, const fs::path& web) {
                       escribir_fuente(web / "a" / "b" / "c.js", "c");
                       // From dist/a/b, "../.." is dist itself. The target lies inside the folder,
                       // yet following it would lead back to a/b/arriba without end, so it is
                       // refused like the link to ".".
                       fs::create_symlink("../..", web / "a" / "b" / "arriba");
                     },
                     "a/b/arriba"},
        CasoRefusado{"fifo",
                     [](const fs::path&, const fs::path& web) { ASSERT_EQ(::mkfifo((web / "tubo").c_str(), 0600), 0); },
                     "tubo"}),
    [](const auto& i) { return std::string(i.param.nombre); });

// Both cases must be errors: an empty list would look like a web build without files.
TEST(ListarCarpetaWeb, SinCarpetaOUnArchivoEnSuLugar) {
  CarpetaTemporal tmp;
  EXPECT_FALSE(listar_carpeta_web(tmp.ruta() / "no-existe"));
  escribir_fuente(tmp.ruta() / "archivo", "x");
  EXPECT_FALSE(listar_carpeta_web(tmp.ruta() / "archivo"));
}

TEST(LiteralCpp, DevuelveLosMismosBytes) {
  std::string largo;
  // Since 37 is odd, i * 37 modulo 256 takes all 256 values before it repeats, so the long text
  // mixes bytes of each kind with changing neighbours.
  for (int i = 0; i < 5000; ++i) largo += static_cast<char>((i * 37) & 0xff);
  // The question marks are split across literals so that this source contains no trigraph itself,
  // though the joined text does. The explicit length 18 is needed because the text begins with a
  // zero byte, where the pointer constructor would stop: 1 + 4 + 1 + 1 + 1 + 6 + 1 + 1 + 1 + 1 =
  // 18.
  for (std::string bytes : {std::string(), todos_los_bytes(),
                            std::string("?"
                                        "?=?"
                                        "?/\"\\'"),
                            // An escape followed by digits, hex letters and "?" must end where it should.
                            std::string("\0"
                                        "1234\x01"
                                        "7\x7f"
                                        "abcdef\x1b"
                                        "?\xff"
                                        "9",
                                        18),
                            std::string(300, '"'), largo}) {
    std::string texto = literal_cpp(bytes);
    std::string_view resto = texto;
    EXPECT_TRUE(leer_literales(resto) == bytes) << texto;
    // Nothing may follow the literals, not even a separator, since the callers of `literal_cpp`
    // supply that.
    EXPECT_TRUE(resto.empty()) << resto;
    // Short lines of their own: a huge file never becomes one enormous source line.
    for (std::size_t i = 0, fin; i < texto.size(); i = fin + 1) {
      fin = texto.find('\n', i);
      // Each line must end with a line end, the last one included.
      ASSERT_NE(fin, std::string::npos);
      std::string_view linea(texto.data() + i, fin - i);
      EXPECT_LE(linea.size(), 110u);
      EXPECT_TRUE(linea.starts_with("    \"") && linea.ends_with('"')) << linea;
    }
  }
}

// The emitted rows: {{path}, size}, {array, sizeof array - 1}}, in order.
struct Fila {
  std::string ruta;
  std::size_t largo;
  std::string arreglo;
};

// Parses the emitted table in step with the writer's exact layout, so a change to spacing or
// punctuation there has to be repeated here. Without a table it returns no rows, which the caller
// notices when it compares the paths.
std::vector<Fila> filas(std::string_view fuente) {
  std::vector<Fila> salida;
  auto tabla = fuente.find("TABLA[] = {\n");
  if (tabla == std::string_view::npos) return salida;
  // 12 is the length of the searched text "TABLA[] = {\n", so the view starts at the first row.
  std::string_view t = fuente.substr(tabla + 12);
  while (t.starts_with("    {{")) {
    t.remove_prefix(6);
    Fila f;
    // A path may be spread over several literals and lines; the reader joins them and leaves the
    // view at the comma before the size.
    f.ruta = leer_literales(t);
    EXPECT_TRUE(t.starts_with(", "));
    t.remove_prefix(2);
    std::size_t fin = t.find('}');
    f.largo = std::stoul(std::string(t.substr(0, fin)));
    t.remove_prefix(fin);
    EXPECT_TRUE(t.starts_with("}, {"));
    t.remove_prefix(4);
    fin = t.find(',');
    f.arreglo = std::string(t.substr(0, fin));
    // The "- 1" leaves out the zero byte that ends the string literal and is not part of the file.
    EXPECT_TRUE(t.substr(fin).starts_with(", sizeof " + f.arreglo + " - 1}},\n"));
    t.remove_prefix(t.find('\n') + 1);
    salida.push_back(std::move(f));
  }
  EXPECT_TRUE(t.starts_with("};")) << t.substr(0, 80);
  return salida;
}

// Returns the bytes of one emitted array. A missing array is recorded as a failure of its own,
// because the empty string returned then could also come from an empty file.
std::string arreglo(std::string_view fuente, const std::string& nombre) {
  std::string cabeza = "const char " + nombre + "[] =\n";
  auto i = fuente.find(cabeza);
  if (i == std::string_view::npos) {
    ADD_FAILURE() << "falta " << nombre;
    return {};
  }
  std::string_view t = fuente.substr(i + cabeza.size());
  std::string bytes = leer_literales(t);
  EXPECT_TRUE(t.starts_with(";")) << nombre;
  return bytes;
}

TEST(FuenteWebIncluida, CadaArchivoVuelveIgualYEnOrden) {
  CarpetaTemporal tmp;
  fs::path web = tmp.ruta() / "dist";
  // The samples cover the awkward cases: quotes, a backslash and UTF-8 in the contents, all byte
  // values followed by 1000 zeros (1256 bytes), an empty file, a path with spaces and quotes, and
  // a name of 153 bytes.
  std::map<std::string, std::string> esperado{{"index.html", "<!doctype html><script src=\"/assets/a.js\"></script>\n"},
                                              {"assets/a.js", "console.log(\"¿qué?\\n\");"},
                                              {"assets/fuentes/x.woff2", todos_los_bytes() + std::string(1000, '\0')},
                                              {"vacio.txt", ""},
                                              {"con espacio y \"comillas\".txt", "e"},
                                              {std::string(150, 'n') + ".js", "largo"}};
  for (const auto& [ruta, bytes] : esperado) escribir_fuente(web / ruta, bytes);

  auto fuente = fuente_web_incluida(web);
  ASSERT_TRUE(fuente) << fuente.error().mensaje;
  EXPECT_NE(fuente->find("#include \"http/archivos_web.hpp\""), std::string::npos);
  EXPECT_NE(fuente->find("std::span<const ArchivoIncluido> tabla_web_incluida() { return TABLA; }"), std::string::npos);

  auto leidas = filas(*fuente);
  std::vector<std::string> orden;
  for (const auto& f : leidas) orden.push_back(f.ruta);
  auto lista = listar_carpeta_web(web);
  ASSERT_TRUE(lista);
  // The rows must follow the order of the listing, so the same folder gives the same table order
  // each time.
  EXPECT_EQ(orden, rutas(*lista));
  ASSERT_EQ(leidas.size(), esperado.size());
  for (const auto& f : leidas) {
    // The size written in the row must match the path as read back, so a wrongly counted escape in
    // the path shows up here.
    EXPECT_EQ(f.largo, f.ruta.size()) << f.ruta;
    // Checked before the lookup below, because operator[] on a map would quietly insert an empty
    // entry for an unknown path.
    ASSERT_TRUE(esperado.contains(f.ruta)) << f.ruta;
    EXPECT_TRUE(arreglo(*fuente, f.arreglo) == esperado[f.ruta]) << f.ruta;
  }
}

}  // namespace
}  // namespace velantro
