// The register read off the write path, through a started hub: the streamed text is the
// canonical one, gzip only when asked and only for JSON, validators for the snapshot and the
// static files, and a client that leaves halfway leaves no read open behind it.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "bd/registro.hpp"
#include "comun/cripto.hpp"
#include "reglas/secretos.hpp"
#include "soporte/caja_prueba.hpp"
#include "soporte/conectar_tcp.hpp"
#include "soporte/hub_prueba.hpp"

namespace velantro {
namespace {

using namespace pruebas;
using namespace std::chrono_literals;

// Requests go over HTTP to a hub started by the fixture, and the answers are compared with text
// built straight from its database or with files written to its web folder. The fixture registers
// an admin session before each test body, and later writes through the API send that session's
// token. Rows are seeded directly into the database, then a test varies accept-encoding or
// if-none-match and checks status, headers and body together. The last test talks over a bare
// socket so that it can hang up partway, then probes the WAL until the abandoned reads are gone.
constexpr std::string_view TOKEN_INSTANTANEA = "sesion-de-ana";

// Window bits 15 plus 16 make zlib accept a gzip wrapper only, so a bare deflate or zlib stream
// fails here. A truncated body stops the loop with an error code other than Z_STREAM_END, which
// the check after the loop reports.
std::string descomprimir_gzip(const std::string& gz) {
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
  std::string salida;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
  z.avail_in = static_cast<uInt>(gz.size());
  int rc = Z_OK;
  while (rc == Z_OK) {
    char bufer[65536];
    z.next_out = reinterpret_cast<Bytef*>(bufer);
    z.avail_out = sizeof bufer;
    rc = inflate(&z, Z_NO_FLUSH);
    // avail_out is the space left unused: with 65000 of 65536 bytes free, 536 are appended.
    salida.append(bufer, sizeof bufer - z.avail_out);
  }
  EXPECT_EQ(rc, Z_STREAM_END);
  inflateEnd(&z);
  return salida;
}

class Instantaneas : public ::testing::Test {
 public:
  Instantaneas() {
    caja.estado().sesiones.con([](auto& t) {
      // Sessions are keyed by the token's hash, while requests carry the token itself. The last
      // value lies 3'600'000 past the same clock the hub is given.
      t[sha256_hex(TOKEN_INSTANTANEA)] = SesionEmp{"e-ana", "Ana", {"admin"}, true, caja_ahora() + 3'600'000};
    });
  }
  // Static, so the lambda that initialises caja can call it without capturing a fixture still
  // under construction.
  static std::int64_t caja_ahora() { return AHORA_PRUEBA + 3'600'000; }
  // What GET /api/registro must send: the tree's canonical text with the secrets hidden.
  std::string esperado() {
    auto r = registro_con_candado(caja.estado().bd.bloquear());
    EXPECT_TRUE(r && *r);
    // Secrets are masked in a separate copy, so the register that was read keeps its own values.
    Json g = **r;
    g["ajustes"] = ocultar_secretos("ajustes", g["ajustes"]);
    for (auto& e : g["empleados"]) e = ocultar_secretos("empleados", e);
    return texto_canonico(g);
  }
  // A register well past one streamed piece, with lists the snapshot sorts.
  void sembrar(int productos, std::size_t relleno) {
    caja.guardar(
        "ajustes", "unico",
        Json{{"negocio", {{"nombre", "La Fonda"}}}, {"seguridad", {{"codigoAutorizacion", "pbkdf2$1$aa$bb"}}}});
    caja.guardar("empleados", "e1", Json{{"id", "e1"}, {"codigo", "pbkdf2$1$cc$dd"}});
    // The notes alone set the size: 3000 products of 100 characters give 300,000, and 4000 of 1000
    // give 4,000,000.
    for (int i = 0; i < productos; ++i)
      caja.guardar("productos", fmt::format("p{}", i),
                   Json{{"nombre", "Taco " + std::to_string(i)}, {"nota", std::string(relleno, 'x')}});
    // The table stored first has the higher orden, so insertion order and sorted order differ.
    caja.guardar("mesas", "m1", Json{{"orden", 2}});
    caja.guardar("mesas", "m2", Json{{"orden", 1}});
    caja.guardar("cortes", "c1", Json{{"fecha", "2025-03-01"}});
    caja.guardar("cortes", "c2", Json{{"fecha", "2025-03-02"}});
    // A numeric fecha among text ones, and below it c4 repeating c2's date, make the sort face a
    // mixed type and a tie.
    caja.guardar("cortes", "c3", Json{{"fecha", 5}});
    caja.guardar("cortes", "c4", Json{{"fecha", "2025-03-02"}, {"n", 2}});
  }
  // How many readers hold the WAL: a checkpoint that cannot truncate it reports busy.
  bool wal_libre() {
    return caja.estado().bd.con([](bd::Conexion& c) {
      auto s = c.preparar("pragma wal_checkpoint(TRUNCATE)");
      if (!s) return false;
      auto fila = s->paso();
      return fila && *fila && s->columna_entero(0) == 0;
    });
  }
  // Goes through the API, unlike sembrar, so the row takes the same path as a tablet's write. The
  // result is empty when no answer came, so callers assert it before reading.
  std::optional<RespuestaHttp> escribir(const std::string& id) {
    const Json cuerpo{
        {"ops", Json::array({Json{{"tabla", "insumos"},
                                  {"tipo", "upsert"},
                                  {"filas", Json::array({Json{{"id", id}, {"datos", {{"existencia", 4}}}}})}}})},
        {"de", "tableta-1"}};
    return caja.pedir("POST", "/api/ops", cuerpo.dump(),
                      {{"content-type", "application/json"}, {"x-sesion", std::string(TOKEN_INSTANTANEA)}});
  }

  // Members are built before the constructor body runs, so the hub already exists when the session
  // is added.
  HubPrueba caja{[](OpcionesHub& o) { o.reloj = [] { return caja_ahora(); }; }};
};

TEST_F(Instantaneas, ElRegistroPorPartesEsElTextoCanonicoConYSinGzip) {
  sembrar(3000, 100);
  const std::string texto = esperado();
  // Guards the test itself: a small register could fit in one piece and prove nothing about
  // streaming.
  ASSERT_GT(texto.size(), 200'000u);

  auto plano = caja.pedir("GET", "/api/registro");
  ASSERT_TRUE(plano);
  EXPECT_EQ(plano->estado, 200u);
  EXPECT_EQ(plano->cabecera("content-encoding"), nullptr);
  ASSERT_NE(plano->cabecera("transfer-encoding"), nullptr);
  EXPECT_EQ(*plano->cabecera("vary"), "Accept-Encoding");
  EXPECT_EQ(plano->cuerpo, texto);
  EXPECT_EQ(plano->cuerpo.find("pbkdf2$"), std::string::npos);

  // The second value prefers br, yet gzip at q=0.5 is still acceptable and is what comes back; the
  // wildcard admits gzip too.
  for (std::string ae : {"gzip", "br;q=1, gzip;q=0.5", "*"}) {
    auto z = caja.pedir("GET", "/api/registro", {}, {{"accept-encoding", ae}});
    ASSERT_TRUE(z) << ae;
    ASSERT_NE(z->cabecera("content-encoding"), nullptr) << ae;
    EXPECT_EQ(*z->cabecera("content-encoding"), "gzip");
    EXPECT_LT(z->cuerpo.size(), texto.size() / 4);
    EXPECT_EQ(descomprimir_gzip(z->cuerpo), texto) << ae;
  }
  // A q of 0 refuses gzip by name, so finding the word in the header is not enough to compress.
  for (std::string ae : {"gzip;q=0", "br", "identity"}) {
    auto z = caja.pedir("GET", "/api/registro", {}, {{"accept-encoding", ae}});
    ASSERT_TRUE(z) << ae;
    EXPECT_EQ(z->cabecera("content-encoding"), nullptr) << ae;
    EXPECT_EQ(z->cuerpo, texto) << ae;
  }
  // A short JSON answer is not worth compressing.
  auto info = caja.pedir("GET", "/api/info", {}, {{"accept-encoding", "gzip"}});
  ASSERT_TRUE(info);
  EXPECT_EQ(info->cabecera("content-encoding"), nullptr);
  EXPECT_TRUE(leer_json(info->cuerpo));
}

TEST_F(Instantaneas, ElRegistroSeRevalidaConSuEtiquetaYCambiaConCadaEscritura) {
  sembrar(10, 10);
  auto a = caja.pedir("GET", "/api/registro");
  ASSERT_TRUE(a && a->estado == 200u);
  ASSERT_NE(a->cabecera("etag"), nullptr);
  const std::string etag = *a->cabecera("etag");

  auto igual = caja.pedir("GET", "/api/registro", {}, {{"if-none-match", etag}});
  ASSERT_TRUE(igual);
  EXPECT_EQ(igual->estado, 304u);
  EXPECT_TRUE(igual->cuerpo.empty());
  // The 304 has to repeat the validator and the caching headers although it carries no body.
  EXPECT_EQ(*igual->cabecera("etag"), etag);
  EXPECT_EQ(*igual->cabecera("vary"), "Accept-Encoding");
  EXPECT_EQ(*igual->cabecera("cache-control"), "no-cache");

  auto w = escribir("i1");
  ASSERT_TRUE(w);
  ASSERT_EQ(w->estado, 200u) << w->cuerpo;
  // The tag from before the write must no longer match, and the new body must already hold the
  // row.
  auto despues = caja.pedir("GET", "/api/registro", {}, {{"if-none-match", etag}});
  ASSERT_TRUE(despues);
  EXPECT_EQ(despues->estado, 200u);
  EXPECT_NE(*despues->cabecera("etag"), etag);
  EXPECT_NE(despues->cuerpo.find("\"i1\""), std::string::npos);
}

TEST_F(Instantaneas, LosArchivosLlevanSuEtiquetaYNuncaSeComprimen) {
  std::filesystem::create_directories(caja.web());
  const std::string js(20'000, 'j');
  std::ofstream(caja.web() / "app.js") << js;
  std::ofstream(caja.web() / "index.html") << "<!doctype html><p>hola</p>";
  // Long enough and of a JSON type, so only its being a static file explains why it stays
  // uncompressed.
  std::ofstream(caja.web() / "datos.json") << std::string(20'000, ' ') << "{}";

  for (std::string ruta : {"/app.js", "/", "/datos.json"}) {
    auto r = caja.pedir("GET", ruta, {}, {{"accept-encoding", "gzip"}});
    ASSERT_TRUE(r && r->estado == 200u) << ruta;
    EXPECT_EQ(r->cabecera("content-encoding"), nullptr) << ruta;
    ASSERT_NE(r->cabecera("etag"), nullptr) << ruta;
    const std::string etag = *r->cabecera("etag");
    EXPECT_EQ(etag, "\"" + sha256_hex(r->cuerpo) + "\"") << ruta;
    // The matching tag comes second in the list, so comparing the whole header with one tag would
    // miss it.
    auto otra = caja.pedir("GET", ruta, {}, {{"if-none-match", "\"otra\", " + etag}});
    ASSERT_TRUE(otra) << ruta;
    EXPECT_EQ(otra->estado, 304u) << ruta;
    EXPECT_TRUE(otra->cuerpo.empty()) << ruta;
    EXPECT_EQ(*otra->cabecera("etag"), etag) << ruta;
    EXPECT_EQ(*otra->cabecera("cache-control"), "no-cache") << ruta;
    // Only the page at the root is checked for its content policy, which must survive on a 304.
    if (ruta == "/") {
      EXPECT_NE(otra->cabecera("content-security-policy"), nullptr);
    }
  }
  auto app = caja.pedir("GET", "/app.js");
  ASSERT_TRUE(app);
  EXPECT_EQ(app->cuerpo, js);
  auto viejo = caja.pedir("GET", "/app.js", {}, {{"if-none-match", "\"de-otra-version\""}});
  ASSERT_TRUE(viejo);
  EXPECT_EQ(viejo->estado, 200u);
}

TEST_F(Instantaneas, UnClienteQueSeVaAMitadNoDejaLecturaNiCandado) {
  sembrar(4000, 1000);
  // Baseline: the WAL is free before any client connects, so a busy result later points to the
  // abandoned reads.
  ASSERT_TRUE(wal_libre());
  for (int vez = 0; vez < 3; ++vez) {
    int fd = conectar_tcp("127.0.0.1", caja.puerto());
    ASSERT_GE(fd, 0);
    const std::string peticion =
        "GET /api/registro HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(caja.puerto()) + "\r\n\r\n";
    ASSERT_TRUE(enviar_todo(fd, peticion));
    char bufer[16384];
    std::size_t leidos = 0;
    // Stops after about 100,000 bytes of a body over 4,000,000 long, so the hub is still sending
    // when the socket closes.
    while (leidos < 100'000) {
      const ssize_t n = ::recv(fd, bufer, sizeof bufer, 0);
      ASSERT_GT(n, 0);
      leidos += static_cast<std::size_t>(n);
    }
    ::close(fd);
  }
  // The read transactions end with their connections; meanwhile writes go on.
  auto w = escribir("i2");
  ASSERT_TRUE(w);
  EXPECT_EQ(w->estado, 200u);
  bool libre = false;
  // The hub notices a closed connection in its own time, so the probe repeats up to 100 times, 50
  // ms apart, about 5 s in all.
  for (int i = 0; i < 100 && !libre; ++i) {
    libre = wal_libre();
    if (!libre) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(libre);
  auto entero = caja.pedir("GET", "/api/registro");
  ASSERT_TRUE(entero);
  EXPECT_TRUE(leer_json(entero->cuerpo));
}

}  // namespace
}  // namespace velantro
