// The web tree carried by the program: building it, looking files up, the fallback handler over
// it, and a started hub that serves it in place of its folder.
#include "http/archivos_web.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "acceso/control_acceso.hpp"
#include "comun/cripto.hpp"
#include "soporte/hub_prueba.hpp"
#include "soporte/peticiones.hpp"

namespace velantro {
namespace {

using namespace std::string_view_literals;

// The tests compare against these views, which point at literals that last for the whole run. The
// one at INDICE also has its address compared, so it has to stay a view and not become a string
// built per test.
constexpr std::string_view INDICE = "<!doctype html><title>caja</title>";
constexpr std::string_view SCRIPT = "import './x.js';";
constexpr std::string_view MANIFIESTO = "{\"name\":\"Velantro\"}";
constexpr std::string_view SW = "self.addEventListener('fetch',()=>{});";
// NUL, a byte that is no UTF-8 and a gzip signature: served untouched all the same.
constexpr std::string_view BINARIO = "wOF2\0\x01\xff\xfe\x1f\x8b\x08\0fin"sv;

// The set covers root files, a nested file, one two folders deep and a name with no extension.
// Cases that ask for an unknown path expect INDICE back, so removing index.html here breaks them.
std::vector<ArchivoWeb> archivos_de_prueba() {
  return {{"index.html", std::string(INDICE)},
          {"assets/index-jQFB000L.js", std::string(SCRIPT)},
          {"manifest.webmanifest", std::string(MANIFIESTO)},
          {"sw.js", std::string(SW)},
          {"assets/fuentes/manrope.woff2", std::string(BINARIO)},
          {"LICENCIA", "texto"}};
}

// ASSERT_ macros cannot be used in a function that returns a value, so a failed build is recorded
// with EXPECT_TRUE and the caller gets a null pointer.
std::shared_ptr<const ArbolWeb> arbol_de_prueba() {
  auto a = ArbolWeb::de_archivos(archivos_de_prueba());
  EXPECT_TRUE(a) << a.error().mensaje;
  return a ? *a : nullptr;
}

Peticion peticion(std::string metodo, std::string ruta, Cabeceras cabeceras = {}) {
  return pruebas::peticion_de(std::move(metodo), std::move(ruta), {}, std::move(cabeceras));
}

// One table shape for the handler alone and for a started hub.
struct CasoServir {
  // Becomes the suffix of the test's name through the lambda at the end of each table, so it must
  // be unique within its table and hold just letters, digits and underscores.
  const char* nombre;
  const char* metodo;
  const char* destino;
  const char* tipo;
  // A view with its own length, so the comparison runs past the NUL inside BINARIO. A const char*
  // would stop there after four bytes.
  std::string_view cuerpo;
  bool politica = false;  // through a hub: the page's policy header expected
};

class ServirArchivo : public ::testing::TestWithParam<CasoServir> {};

// Calls the handler directly, with no hub around it, so what is checked here is the handler's own
// output before other layers add headers.
TEST_P(ServirArchivo, ElArchivoOLaPagina) {
  const auto& c = GetParam();
  auto manejador = servir_archivo(arbol_de_prueba());
  // The client offers gzip and br on purpose: the header count below then shows that the offer
  // changes nothing in the answer.
  auto p = peticion(c.metodo, c.destino, {{"accept-encoding", "gzip, br"}});
  Respuesta r = manejador(p);
  EXPECT_EQ(r.estado, 200u);
  ASSERT_NE(r.cabecera("content-type"), nullptr);
  EXPECT_EQ(*r.cabecera("content-type"), c.tipo);
  EXPECT_TRUE(r.cuerpo == c.cuerpo) << r.cuerpo;
  // The bytes travel in the body; the answer must not refer to a file instead.
  EXPECT_FALSE(r.archivo);
  // The policy and the default headers belong to the outer layers; nothing is re-encoded. The
  // validator is the digest of the bytes.
  EXPECT_EQ(r.cabeceras.size(), 2u);
  ASSERT_NE(r.cabecera("etag"), nullptr);
  // The double quotes are part of an entity tag's syntax in HTTP, so they belong to the expected
  // value.
  EXPECT_EQ(*r.cabecera("etag"), fmt::format("\"{}\"", sha256_hex(r.cuerpo)));
}

INSTANTIATE_TEST_SUITE_P(
    Arbol, ServirArchivo,
    ::testing::Values(CasoServir{"raiz", "GET", "/", "text/html", INDICE},
                      CasoServir{"sin_barra", "GET", "", "text/html", INDICE},
                      CasoServir{"ruta_de_la_pagina", "GET", "/mesas/12", "text/html", INDICE},
                      CasoServir{"script", "GET", "/assets/index-jQFB000L.js", "text/javascript", SCRIPT},
                      CasoServir{"manifiesto", "GET", "/manifest.webmanifest", "application/manifest+json", MANIFIESTO},
                      CasoServir{"trabajador", "GET", "/sw.js", "text/javascript", SW},
                      CasoServir{"binario_intacto", "GET", "/assets/fuentes/manrope.woff2", "font/woff2", BINARIO},
                      CasoServir{"sin_extension", "GET", "/LICENCIA", "application/octet-stream", "texto"},
                      CasoServir{"varias_barras_al_frente", "GET", "///sw.js", "text/javascript", SW},
                      CasoServir{"barras_repetidas_dentro", "GET", "/assets//index-jQFB000L.js", "text/javascript",
                                 SCRIPT},
                      CasoServir{"carpeta_con_barra", "GET", "/assets/", "text/html", INDICE},
                      CasoServir{"carpeta_sin_barra", "GET", "/assets/fuentes", "text/html", INDICE},
                      CasoServir{"otra_grafia_de_carpeta", "GET", "/ASSETS/index-jQFB000L.js", "text/html", INDICE},
                      CasoServir{"otra_grafia_de_archivo", "GET", "/SW.JS", "text/html", INDICE},
                      CasoServir{"api_sin_ruta", "GET", "/api/nada", "text/html", INDICE},
                      CasoServir{"punto_punto_no_sube", "GET", "/assets/../sw.js", "text/html", INDICE},
                      CasoServir{"escape_no_se_decodifica", "GET", "/sw%2Ejs", "text/html", INDICE},
                      CasoServir{"otro_metodo_mismo_archivo", "POST", "/sw.js", "text/javascript", SW},
                      CasoServir{"otro_metodo_la_pagina", "PUT", "/api/ops2", "text/html", INDICE}),
    [](const auto& i) { return std::string(i.param.nombre); });

// The fallback page is the tree's own index.html. Without it an unknown path turns into an empty
// 404, while a file that is present is still served.
TEST(ServirArchivoSinIndice, EsUn404VacioSalvoLosArchivosQueTiene) {
  auto arbol = ArbolWeb::de_archivos({{"assets/app.js", std::string(SCRIPT)}});
  ASSERT_TRUE(arbol);
  auto manejador = servir_archivo(*arbol);
  // /assets/ is a folder of this tree, since app.js lies in it, yet it answers like an unknown
  // path: a folder has no content of its own.
  for (const char* ruta : {"/", "/index.html", "/mesas/12", "/assets/"}) {
    auto p = peticion("GET", ruta);
    Respuesta r = manejador(p);
    EXPECT_EQ(r.estado, 404u) << ruta;
    EXPECT_TRUE(r.cuerpo.empty()) << ruta;
  }
  auto p = peticion("GET", "/assets/app.js");
  Respuesta r = manejador(p);
  EXPECT_EQ(r.estado, 200u);
  EXPECT_EQ(r.cuerpo, SCRIPT);
}

struct CasoBusqueda {
  const char* nombre;
  const char* ruta;
  // This is the stored spelling, not the asked one: sw.js/ must come back as sw.js.
  const char* hallada;  // the path the tree keeps; nullptr: nothing found
};

class BuscarEnElArbol : public ::testing::TestWithParam<CasoBusqueda> {};

TEST_P(BuscarEnElArbol, PartePorParte) {
  const auto& c = GetParam();
  auto arbol = arbol_de_prueba();
  auto a = arbol->archivo(c.ruta);
  if (!c.hallada) {
    // The streamed text is evaluated just when the expectation fails, that is, when something was
    // found, so the dereference has a value behind it.
    EXPECT_FALSE(a) << a->ruta;
    return;
  }
  ASSERT_TRUE(a);
  EXPECT_EQ(a->ruta, c.hallada);
}

// A lookup splits the path at slashes, drops empty parts and compares the remaining names whole.
// /assets//fuentes///manrope.woff2 becomes three parts and matches; // leaves none and finds
// nothing. A name that is a prefix of a stored one, or longer than it (sw.json against sw.js),
// does not match.
INSTANTIATE_TEST_SUITE_P(
    Arbol, BuscarEnElArbol,
    ::testing::Values(CasoBusqueda{"exacta", "assets/index-jQFB000L.js", "assets/index-jQFB000L.js"},
                      CasoBusqueda{"barras_de_mas", "/assets//fuentes///manrope.woff2", "assets/fuentes/manrope.woff2"},
                      CasoBusqueda{"barra_final", "sw.js/", "sw.js"}, CasoBusqueda{"carpeta", "assets", nullptr},
                      CasoBusqueda{"carpeta_anidada", "assets/fuentes/", nullptr},
                      CasoBusqueda{"mayusculas", "Index.html", nullptr},
                      CasoBusqueda{"prefijo_de_un_nombre", "assets/index-jQFB000L", nullptr},
                      CasoBusqueda{"nombre_mas_largo", "sw.json", nullptr}, CasoBusqueda{"punto", "./sw.js", nullptr},
                      CasoBusqueda{"vacia", "", nullptr}, CasoBusqueda{"solo_barras", "//", nullptr}),
    [](const auto& i) { return std::string(i.param.nombre); });

struct CasoRechazo {
  const char* nombre;
  std::vector<const char*> rutas;
};

class ArbolRechazado : public ::testing::TestWithParam<CasoRechazo> {};

// Runs the same paths through both builders, so the one that owns its bytes and the one that
// refers to static ones must refuse the same lists. The content is always x, which leaves the
// paths as the sole reason for a refusal.
TEST_P(ArbolRechazado, NoSeArma) {
  std::vector<ArchivoWeb> archivos;
  std::vector<ArchivoIncluido> incluidos;
  for (const char* r : GetParam().rutas) {
    archivos.push_back({r, "x"});
    incluidos.push_back({r, "x"});
  }
  EXPECT_FALSE(ArbolWeb::de_archivos(std::move(archivos)));
  EXPECT_FALSE(ArbolWeb::de_incluidos(incluidos));
}

// One bad path refuses the whole list, even beside a good index.html. Duplicates are judged after
// splitting: assets//a.js/ reduces to assets and a.js, the same as assets/a.js. A name used as
// both file and folder is refused in either order: assets comes before assets/a.js in one case,
// a/b after a/b/c/d.js in the other.
INSTANTIATE_TEST_SUITE_P(
    Arbol, ArbolRechazado,
    ::testing::Values(CasoRechazo{"dos_veces", {"index.html", "a.js", "index.html"}},
                      CasoRechazo{"dos_veces_con_otra_escritura", {"assets/a.js", "assets//a.js/"}},
                      CasoRechazo{"archivo_y_carpeta", {"assets", "index.html", "assets/a.js"}},
                      CasoRechazo{"archivo_y_carpeta_honda", {"a/b/c/d.js", "a/b"}},
                      CasoRechazo{"vacia", {"index.html", ""}}, CasoRechazo{"solo_barras", {"/"}},
                      CasoRechazo{"sube", {"../secreto"}}, CasoRechazo{"punto_dentro", {"assets/./a.js"}}),
    [](const auto& i) { return std::string(i.param.nombre); });

TEST(ArbolWebArmado, LosBytesEstaticosNoSeCopian) {
  // Must be static: the constexpr table below stores its address, and a constant expression may
  // not hold the address of an automatic variable.
  static constexpr char GRANDE[] = "contenido de un archivo grande";
  // sizeof counts the closing NUL, 31 bytes here, so one is taken off to leave the 30 of the text.
  static constexpr ArchivoIncluido TABLA[] = {{"assets/b.js", {GRANDE, sizeof GRANDE - 1}}, {"index.html", INDICE}};
  auto arbol = ArbolWeb::de_incluidos(TABLA);
  ASSERT_TRUE(arbol) << arbol.error().mensaje;
  // Files are counted, not folders: assets adds nothing to the two.
  EXPECT_EQ((*arbol)->cuantos(), 2u);
  auto a = (*arbol)->archivo("assets/b.js");
  ASSERT_TRUE(a);
  // Compares addresses, not text. A copy would hold equal bytes and still fail here.
  EXPECT_EQ(a->bytes.data(), GRANDE);
  EXPECT_EQ(a->bytes.size(), sizeof GRANDE - 1);
  EXPECT_EQ((*arbol)->archivo("index.html")->bytes.data(), INDICE.data());
}

TEST(ArbolWebArmado, LosBytesPropiosSobrevivenALaLista) {
  // Many short texts: each lives inside its own string object, so a view taken before the
  // storage settled would dangle.
  std::vector<ArchivoWeb> archivos;
  for (int i = 0; i < 200; ++i) archivos.push_back({"a/" + std::to_string(i) + ".txt", fmt::format("n{}", i)});
  // A long content beside the short ones, too big to live inside the string object, so both ways a
  // string keeps its bytes are covered.
  archivos.push_back({"grande.bin", std::string(100000, '\x7f')});
  auto arbol = ArbolWeb::de_archivos(std::move(archivos));
  ASSERT_TRUE(arbol) << arbol.error().mensaje;
  ASSERT_EQ((*arbol)->cuantos(), 201u);
  for (int i = 0; i < 200; ++i) {
    auto a = (*arbol)->archivo("a/" + std::to_string(i) + ".txt");
    ASSERT_TRUE(a) << i;
    EXPECT_EQ(a->bytes, fmt::format("n{}", i));
  }
  EXPECT_EQ((*arbol)->archivo("grande.bin")->bytes, std::string(100000, '\x7f'));
}

// A started hub given both the tree and a folder with other content.
class HubConArbol : public ::testing::Test {
 protected:
  // Runs once per suite, not per test. ServirDesdeElHub inherits it and is a suite of its own, so
  // a hub is started for each of the two and the shared pointer is reused after the teardown.
  static void SetUpTestSuite() {
    hub_ = new pruebas::HubPrueba([](OpcionesHub& o) {
      o.archivos_web = arbol_de_prueba();
      // An ofstream does not create missing folders, so without this the two writes below could
      // fail silently.
      std::filesystem::create_directories(o.carpeta_web);
      std::ofstream(o.carpeta_web / "index.html") << "<p>de la carpeta</p>";
      // Exists in the folder and not in the tree. Asking for it must give the tree's page, which
      // shows that the folder is not consulted even for a file the tree lacks.
      std::ofstream(o.carpeta_web / "solo-en-carpeta.js") << "carpeta";
    });
  }
  static void TearDownTestSuite() {
    delete hub_;
    hub_ = nullptr;
  }
  static pruebas::HubPrueba* hub_;
};
pruebas::HubPrueba* HubConArbol::hub_ = nullptr;

// The fixture already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class ServirDesdeElHub : public HubConArbol, public ::testing::WithParamInterface<CasoServir> {};

// Repeats the handler's checks through a real request, where the outer layers have added their
// headers. The folder's index.html has a different text, so the body tells which source answered.
TEST_P(ServirDesdeElHub, ElArbolGanaALaCarpeta) {
  const auto& c = GetParam();
  auto r = hub_->pedir(c.metodo, c.destino, {}, {{"Accept-Encoding", "gzip"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->estado, 200u);
  ASSERT_NE(r->cabecera("content-type"), nullptr);
  EXPECT_EQ(*r->cabecera("content-type"), c.tipo);
  EXPECT_TRUE(r->cuerpo == c.cuerpo) << r->cuerpo;
  EXPECT_EQ(r->cuantas("content-encoding"), 0u);
  if (c.politica) {
    // Counting first catches a header sent twice and guards the dereference that follows.
    ASSERT_EQ(r->cuantas("content-security-policy"), 1u);
    EXPECT_EQ(*r->cabecera("content-security-policy"), CSP_HTML);
  } else {
    EXPECT_EQ(r->cuantas("content-security-policy"), 0u);
  }
  // std::pair deduces const char* from the literals, so three pairs of different lengths share one
  // type and can sit in one list.
  for (auto [nombre, valor] : {std::pair{"cache-control", "no-cache"}, std::pair{"x-frame-options", "DENY"},
                               std::pair{"x-content-type-options", "nosniff"}}) {
    ASSERT_EQ(r->cuantas(nombre), 1u) << nombre;
    EXPECT_EQ(*r->cabecera(nombre), valor) << nombre;
  }
}

// The policy header follows the answer, not the asked name: /solo-en-carpeta.js ends at the HTML
// page and carries it, while the script and the font do not. The query is cut off before the
// lookup, so ?v=3&enlace=x still finds the script.
INSTANTIATE_TEST_SUITE_P(
    Hub, ServirDesdeElHub,
    ::testing::Values(CasoServir{"raiz", "GET", "/", "text/html", INDICE, true},
                      CasoServir{"ruta_de_la_pagina", "GET", "/mesas/12", "text/html", INDICE, true},
                      // From the main register: past the device check, no route claims it, the page answers;
                      // no policy header under /api/.
                      CasoServir{"api_sin_ruta", "GET", "/api/nada", "text/html", INDICE, false},
                      CasoServir{"api_con_barra_final", "GET", "/api/info/", "text/html", INDICE, false},
                      CasoServir{"consulta_ignorada", "GET", "/assets/index-jQFB000L.js?v=3&enlace=x",
                                 "text/javascript", SCRIPT, false},
                      CasoServir{"carpeta_del_arbol", "GET", "/assets/", "text/html", INDICE, true},
                      CasoServir{"archivo_solo_en_la_carpeta", "GET", "/solo-en-carpeta.js", "text/html", INDICE, true},
                      CasoServir{"binario_con_gzip_pedido", "GET", "/assets/fuentes/manrope.woff2", "font/woff2",
                                 BINARIO, false}),
    [](const auto& i) { return std::string(i.param.nombre); });

TEST_F(HubConArbol, HeadDaLasCabecerasDelArchivoSinCuerpo) {
  // Both requests go over this one connection, which is what lets the second reveal stray bytes
  // left by the first.
  auto c = pruebas::ConexionHttp::abrir("127.0.0.1", hub_->puerto());
  ASSERT_TRUE(c);
  auto r = c->pedir("HEAD", "/sw.js");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->estado, 200u);
  // The length is that of the body a GET would bring, 38 bytes for SW, though none of them is
  // sent.
  EXPECT_EQ(*r->cabecera("content-length"), std::to_string(SW.size()));
  EXPECT_EQ(*r->cabecera("content-type"), "text/javascript");
  // A body after the HEAD answer would be read as this one.
  auto siguiente = c->pedir("GET", "/manifest.webmanifest");
  ASSERT_TRUE(siguiente);
  EXPECT_EQ(siguiente->cuerpo, MANIFIESTO);
}

// Having a tree is what switches the folder off, not having a page in it: /mesas/12 falls back to
// the tree's missing index.html and stops there.
TEST(HubSinIndiceEnElArbol, EsUn404VacioAunqueLaCarpetaTengaPagina) {
  auto arbol = ArbolWeb::de_archivos({{"sw.js", std::string(SW)}});
  ASSERT_TRUE(arbol);
  pruebas::HubPrueba h([&](OpcionesHub& o) {
    o.archivos_web = *arbol;
    std::filesystem::create_directories(o.carpeta_web);
    std::ofstream(o.carpeta_web / "index.html") << "<p>de la carpeta</p>";
  });
  auto r = h.pedir("GET", "/mesas/12");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->estado, 404u);
  EXPECT_TRUE(r->cuerpo.empty());
  // The default headers are put on the 404 as well, once.
  EXPECT_EQ(r->cuantas("x-content-type-options"), 1u);
}

}  // namespace
}  // namespace velantro
