// The folder service as devices reach it: a started hub serving a fixture tree over HTTP.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>

#include "http/servir_carpeta.hpp"
#include "soporte/hub_prueba.hpp"

namespace velantro {
namespace {

namespace fs = std::filesystem;
using pruebas::HubPrueba;

// The two index pages have different bodies, so a request answered with the wrong index fails on
// its content even when status and type match.
constexpr std::string_view INDICE_CARPETA = "<!doctype html><title>caja</title>";
constexpr std::string_view INDICE_SUB = "<p>sub</p>";
constexpr std::string_view SCRIPT_CARPETA = "console.log('hola');";

// Parent folders are made first because an output stream does not create them. Binary mode keeps
// the bytes as given, which the large-file comparison relies on, and the temporary stream closes
// at the end of the statement, so the file is complete before a request asks for it.
void escribir(const fs::path& p, std::string_view texto) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << texto;
}

// The tree: web/ inside the test's folder, with a secret file beside it (outside web/).
void armar_arbol(const fs::path& tmp) {
  fs::path web = tmp / "web";
  escribir(web / "index.html", INDICE_CARPETA);
  escribir(web / "app.js", SCRIPT_CARPETA);
  escribir(web / "estilo.css", "body{}");
  escribir(web / "manifest.webmanifest", "{}");
  escribir(web / "fuente.woff2", "wOF2");
  // The upper-case extension checks that the type lookup ignores case, while the path itself stays
  // case-sensitive.
  escribir(web / "logo.PNG", "png");
  escribir(web / "sin_extension", "x");
  escribir(web / "sub" / "index.html", INDICE_SUB);
  // This folder exists and holds a file but no index.html, so asking for it must end in a 404 and
  // not in a listing.
  escribir(web / "vacia" / "nada.txt", "n");
  escribir(tmp / "secreto.txt", "secreto");
  escribir(tmp / "web-otro" / "x.txt", "al lado");
  // Two of the links lead out of web/, one to a file and one to a sibling folder whose name starts
  // with "web", so a plain prefix comparison of paths would take it for an inner one. The third,
  // atajo.js, stays inside and must be served.
  fs::create_symlink(tmp / "secreto.txt", web / "fuga.txt");
  fs::create_symlink(tmp / "web-otro", web / "otro");
  fs::create_symlink(web / "app.js", web / "atajo.js");
}

// One hub and one tree serve a whole suite. The parameterized class below derives from this one
// and runs as a suite of its own, so set-up and tear-down happen again for it with the same static
// pointer. Suites run one after the other, so the pointer is free again by then.
class CarpetaWeb : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The hub comes first because it owns the temporary folder the tree is written into. Files
    // therefore appear after the hub was built, and it has to find them when a request arrives.
    hub_ = new HubPrueba([](OpcionesHub&) {});
    armar_arbol(hub_->temporal());
  }
  static void TearDownTestSuite() {
    delete hub_;
    hub_ = nullptr;
  }
  static HubPrueba* hub_;
};
HubPrueba* CarpetaWeb::hub_ = nullptr;

// The counts matter as much as the values: a handler that added its own copy of a default header
// would still show the right value but would send it twice.
void cabeceras_por_defecto(const pruebas::RespuestaHttp& r) {
  EXPECT_EQ(r.cuantas("cache-control"), 1u);
  EXPECT_EQ(r.cuantas("x-frame-options"), 1u);
  EXPECT_EQ(r.cuantas("x-content-type-options"), 1u);
  for (auto [nombre, valor] : {std::pair{"cache-control", "no-cache"}, std::pair{"x-frame-options", "DENY"},
                               std::pair{"x-content-type-options", "nosniff"}}) {
    // An absent header gives a null pointer, which is turned into an empty string so that the
    // check fails with the header's name and does not crash.
    const std::string* v = r.cabecera(nombre);
    EXPECT_EQ(v ? *v : "", valor) << nombre;
  }
}

// One request and its whole expected answer. The first field becomes part of the test's name, so
// it must be unique and made of letters, digits and underscores.
struct CasoArchivo {
  const char* nombre;
  const char* destino;
  unsigned estado;
  const char* tipo;
  std::string_view cuerpo;
};

class ArchivosDeLaCarpeta : public CarpetaWeb, public ::testing::WithParamInterface<CasoArchivo> {};

TEST_P(ArchivosDeLaCarpeta, Responde) {
  const auto& c = GetParam();
  auto r = hub_->pedir("GET", c.destino);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->estado, c.estado);
  // This must be an ASSERT, since the next line dereferences the pointer.
  ASSERT_NE(r->cabecera("content-type"), nullptr);
  EXPECT_EQ(*r->cabecera("content-type"), c.tipo);
  EXPECT_EQ(r->cuerpo, c.cuerpo);
  cabeceras_por_defecto(*r);
}

// Refused paths expect exactly what missing ones get: status 404 with the root index as the body.
// Escapes are decoded before the path is judged, so "/%61pp.js" is "/app.js" (0x61 is "a") and
// "/%2e%2e/secreto.txt" is refused like "/../secreto.txt". Malformed escapes such as "%2" or "%zz"
// are refused and not taken literally, unlike in form decoding.
INSTANTIATE_TEST_SUITE_P(
    Hub, ArchivosDeLaCarpeta,
    ::testing::Values(CasoArchivo{"raiz", "/", 200, "text/html", INDICE_CARPETA},
                      CasoArchivo{"script", "/app.js", 200, "text/javascript", SCRIPT_CARPETA},
                      CasoArchivo{"consulta_ignorada", "/app.js?v=3&token=abc", 200, "text/javascript", SCRIPT_CARPETA},
                      CasoArchivo{"barras_de_mas", "//app.js", 200, "text/javascript", SCRIPT_CARPETA},
                      CasoArchivo{"escape_normal", "/%61pp.js", 200, "text/javascript", SCRIPT_CARPETA},
                      CasoArchivo{"css", "/estilo.css", 200, "text/css", "body{}"},
                      CasoArchivo{"manifiesto", "/manifest.webmanifest", 200, "application/manifest+json", "{}"},
                      CasoArchivo{"fuente", "/fuente.woff2", 200, "font/woff2", "wOF2"},
                      CasoArchivo{"extension_en_mayusculas", "/logo.PNG", 200, "image/png", "png"},
                      CasoArchivo{"sin_extension", "/sin_extension", 200, "application/octet-stream", "x"},
                      CasoArchivo{"directorio_con_barra", "/sub/", 200, "text/html", INDICE_SUB},
                      CasoArchivo{"directorio_sin_barra", "/sub", 200, "text/html", INDICE_SUB},
                      CasoArchivo{"enlace_dentro", "/atajo.js", 200, "text/javascript", SCRIPT_CARPETA},
                      CasoArchivo{"no_existe", "/mesas/12", 404, "text/html", INDICE_CARPETA},
                      CasoArchivo{"api_sin_ruta", "/api/nada", 404, "text/html", INDICE_CARPETA},
                      CasoArchivo{"otra_grafia", "/APP.JS", 404, "text/html", INDICE_CARPETA},
                      CasoArchivo{"directorio_sin_indice", "/vacia/", 404, "text/html", INDICE_CARPETA},
                      CasoArchivo{"sube", "/../secreto.txt", 404, "text/html", INDICE_CARPETA},
                      CasoArchivo{"sube_desde_sub", "/sub/../../secreto.txt", 404, "text/html", INDICE_CARPETA},
                      CasoArchivo{"sube_codificado", "/%2e%2e/secreto.txt", 404, "text/html", INDICE_CARPETA},
                      CasoArchivo{"sube_codificado_mayusculas", "/sub/%2E%2E/%2E%2E/secreto.txt", 404, "text/html",
                                  INDICE_CARPETA},
                      CasoArchivo{"barra_codificada", "/..%2fsecreto.txt", 404, "text/html", INDICE_CARPETA},
                      CasoArchivo{"nulo_codificado", "/app.js%00.html", 404, "text/html", INDICE_CARPETA},
                      CasoArchivo{"barra_invertida", "/sub%5c..%5c..%5csecreto.txt", 404, "text/html", INDICE_CARPETA},
                      CasoArchivo{"escape_roto", "/app.js%2", 404, "text/html", INDICE_CARPETA},
                      CasoArchivo{"escape_no_hex", "/%zzapp.js", 404, "text/html", INDICE_CARPETA},
                      CasoArchivo{"enlace_que_escapa", "/fuga.txt", 404, "text/html", INDICE_CARPETA},
                      CasoArchivo{"carpeta_vecina_por_enlace", "/otro/x.txt", 404, "text/html", INDICE_CARPETA}),
    [](const auto& i) { return std::string(i.param.nombre); });

TEST_F(CarpetaWeb, UnArchivoGrandeLlegaEnteroPorTrozos) {
  // The size is 196608 + 7 = 196615 bytes, so a transfer in 64 KiB pieces would end with a short
  // one of 7 bytes.
  std::string bytes(3 * 64 * 1024 + 7, '\0');
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 azar(7);
  for (auto& b : bytes) b = static_cast<char>(azar());
  escribir(hub_->web() / "grande.bin", bytes);
  auto c = pruebas::ConexionHttp::abrir("127.0.0.1", hub_->puerto());
  ASSERT_TRUE(c);
  // Twice on one connection: the first transfer must leave the connection usable.
  for (int vez = 0; vez < 2; ++vez) {
    auto r = c->pedir("GET", "/grande.bin");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->estado, 200u);
    EXPECT_EQ(*r->cabecera("content-length"), std::to_string(bytes.size()));
    // Comparing inside EXPECT_TRUE keeps a failure from printing both bodies of almost 200 KB.
    EXPECT_TRUE(r->cuerpo == bytes);
    cabeceras_por_defecto(*r);
  }
  // A small file after the large ones shows that no leftover bytes are waiting on the connection.
  auto r = c->pedir("GET", "/app.js");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->cuerpo, SCRIPT_CARPETA);
}

// HEAD must announce the length a GET would have, here 20 bytes, while sending none of them. Both
// requests use the same connection on purpose, as stray body bytes would only show up there.
TEST_F(CarpetaWeb, HeadDaLasCabecerasSinCuerpo) {
  auto c = pruebas::ConexionHttp::abrir("127.0.0.1", hub_->puerto());
  ASSERT_TRUE(c);
  auto r = c->pedir("HEAD", "/app.js");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->estado, 200u);
  EXPECT_EQ(*r->cabecera("content-length"), std::to_string(SCRIPT_CARPETA.size()));
  EXPECT_EQ(*r->cabecera("content-type"), "text/javascript");
  // Had a body followed, it would be read as the next answer.
  auto siguiente = c->pedir("GET", "/sub/");
  ASSERT_TRUE(siguiente);
  EXPECT_EQ(siguiente->cuerpo, INDICE_SUB);
}

struct CasoSinIndice {
  const char* nombre;
  bool crear_carpeta;
};

// Each case builds its own hub, because the shared tree always has an index page.
class SinIndice : public ::testing::TestWithParam<CasoSinIndice> {};

TEST_P(SinIndice, EsUn404Vacio) {
  HubPrueba h;
  if (GetParam().crear_carpeta) escribir(h.web() / "app.js", SCRIPT_CARPETA);
  for (const char* destino : {"/", "/nada", "/../secreto.txt"}) {
    auto r = h.pedir("GET", destino);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->estado, 404u) << destino;
    EXPECT_TRUE(r->cuerpo.empty()) << destino;
    cabeceras_por_defecto(*r);
  }
  // The missing index only affects the fallback body: the other files of the folder are still
  // served.
  if (GetParam().crear_carpeta) {
    auto r = h.pedir("GET", "/app.js");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->estado, 200u);
  }
}

INSTANTIATE_TEST_SUITE_P(Hub, SinIndice,
                         ::testing::Values(CasoSinIndice{"carpeta_sin_indice", true},
                                           CasoSinIndice{"sin_carpeta", false}),
                         [](const auto& i) { return std::string(i.param.nombre); });

// Only the last extension counts, so "a.tar.gz" is looked up as "gz" and is unknown. A name that
// is just a dot and letters, like ".png", has no extension, and "a." has an empty one; both get
// the generic binary type.
TEST(TipoPorExtension, TablaYDesconocidos) {
  struct Caso {
    const char* archivo;
    const char* tipo;
  };
  for (auto c : {Caso{"a.html", "text/html"}, Caso{"a.js", "text/javascript"}, Caso{"a.css", "text/css"},
                 Caso{"a.json", "application/json"}, Caso{"a.svg", "image/svg+xml"},
                 Caso{"a.webmanifest", "application/manifest+json"}, Caso{"a.woff2", "font/woff2"},
                 Caso{"a.png", "image/png"}, Caso{"A.HTML", "text/html"}, Caso{"a.tar.gz", "application/octet-stream"},
                 Caso{"a", "application/octet-stream"}, Caso{".png", "application/octet-stream"},
                 Caso{"a.", "application/octet-stream"}})
    EXPECT_EQ(tipo_por_extension(c.archivo), c.tipo) << c.archivo;
}

}  // namespace
}  // namespace velantro
