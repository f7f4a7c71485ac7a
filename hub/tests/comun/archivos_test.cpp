/*
 * Checks the creation of private data folders, synced writes, renames and whole-file reads against
 * the real file system. Google Test builds a new fixture for each test, so tests using it get
 * their own temporary folder and share no files. Starting files are written with a plain stream,
 * then the function under test runs, and the outcome is read back through stat or leer_archivo.
 * The umask belongs to the whole process, so tests that depend on it change it through a scoped
 * object that restores it on exit. Failures are compared with the strerror text of the expected
 * errno.
 */
#include "comun/archivos.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "soporte/carpeta_temporal.hpp"

namespace velantro {
namespace {

namespace fs = std::filesystem;

// The mask 07777 drops the file type bits and keeps the permission, setuid, setgid and sticky
// bits. If stat fails, the test is marked failed and the zeroed struct gives mode 0.
unsigned modo_de(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// The temporary stream closes at the end of the statement, so the bytes are in the file before the
// caller's next line.
void escribir(const fs::path& p, std::string_view s) { std::ofstream(p, std::ios::binary) << s; }

// Runs with a given umask and puts the previous one back.
class ConUmask {
 public:
  // umask returns the mask it replaces, so one call both sets the new mask and saves the old one.
  explicit ConUmask(mode_t m) : antes_(::umask(m)) {}
  ~ConUmask() { ::umask(antes_); }

 private:
  mode_t antes_;
};

class Archivos : public ::testing::Test {
 protected:
  pruebas::CarpetaTemporal tmp;
};

TEST_F(Archivos, CarpetaNuevaConPadresQuedaPrivada) {
  const fs::path carpeta = tmp.ruta() / "a" / "b" / "datos";
  {
    // Even a permissive umask must not leave the data folder open to others.
    ConUmask u(0);
    ASSERT_TRUE(crear_carpeta_datos(carpeta).has_value());
  }
  EXPECT_TRUE(fs::is_directory(carpeta));
  EXPECT_EQ(modo_de(carpeta), 0700u);
  EXPECT_TRUE(fs::is_directory(tmp.ruta() / "a" / "b"));
}

TEST_F(Archivos, CarpetaConBarraFinalQuedaPrivada) {
  const fs::path carpeta = tmp.ruta() / "datos";
  ASSERT_TRUE(crear_carpeta_datos(carpeta.string() + "/").has_value());
  EXPECT_EQ(modo_de(carpeta), 0700u);
}

// A folder found open to others is narrowed to the owner alone; one already private is left be.
TEST_F(Archivos, CarpetaExistenteAbiertaQuedaPrivada) {
  for (unsigned modo : {0755u, 0750u, 0701u, 0700u}) {
    // to_string writes the mode in decimal, so 0755 gives "datos-493"; the name only has to differ
    // between rounds.
    const fs::path carpeta = tmp.ruta() / ("datos-" + std::to_string(modo));
    ASSERT_EQ(::mkdir(carpeta.c_str(), 0700), 0);
    // mkdir filters its mode through the umask but chmod does not, so chmod sets exactly the
    // starting mode wanted.
    ASSERT_EQ(::chmod(carpeta.c_str(), modo), 0);
    ASSERT_TRUE(crear_carpeta_datos(carpeta).has_value());
    EXPECT_EQ(modo_de(carpeta), 0700u) << std::oct << modo;
  }
}

TEST_F(Archivos, CarpetaSobreArchivoDaElMensajeDelSistema) {
  const fs::path archivo = tmp.ruta() / "ocupado";
  escribir(archivo, "x");
  // The first path is itself a file and the second has a file as its parent. Both must report
  // ENOTDIR, although a bare mkdir on the first would give EEXIST.
  for (const fs::path& p : {archivo, archivo / "hija"}) {
    auto r = crear_carpeta_datos(p);
    ASSERT_FALSE(r.has_value()) << p;
    EXPECT_EQ(r.error().mensaje, std::strerror(ENOTDIR));
    EXPECT_EQ(r.error().clase, ClaseError::almacen);
  }
}

TEST_F(Archivos, EscribeConElModoPedidoAunqueExista) {
  // Under 077, a file created with 0644 would end up 0600, which is what gives the explicit 0644
  // check at the end its meaning.
  ConUmask u(077);
  const fs::path nuevo = tmp.ruta() / "nuevo.tmp";
  ASSERT_TRUE(escribir_y_sincronizar(nuevo, "hola").has_value());
  EXPECT_EQ(leer_archivo(nuevo), "hola");
  EXPECT_EQ(modo_de(nuevo), 0600u);

  // An existing, longer, world-readable file is cut to the new text and takes the new mode.
  const fs::path viejo = tmp.ruta() / "viejo.tmp";
  escribir(viejo, "un texto bastante más largo");
  ASSERT_EQ(::chmod(viejo.c_str(), 0644), 0);
  ASSERT_TRUE(escribir_y_sincronizar(viejo, "corto").has_value());
  EXPECT_EQ(leer_archivo(viejo), "corto");
  EXPECT_EQ(modo_de(viejo), 0600u);

  // The umask does not narrow a mode asked for explicitly.
  ASSERT_TRUE(escribir_y_sincronizar(viejo, "", 0644).has_value());
  EXPECT_EQ(leer_archivo(viejo), "");
  EXPECT_EQ(modo_de(viejo), 0644u);
}

TEST_F(Archivos, EscribirEnCarpetaInexistenteFalla) {
  auto r = escribir_y_sincronizar(tmp.ruta() / "no" / "x.tmp", "x");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().mensaje, std::strerror(ENOENT));
}

TEST_F(Archivos, RenombrarReemplazaElDestino) {
  const fs::path desde = tmp.ruta() / "caja.json.tmp";
  const fs::path hacia = tmp.ruta() / "caja.json";
  escribir(hacia, "viejo");
  ASSERT_TRUE(escribir_y_sincronizar(desde, "nuevo").has_value());
  ASSERT_TRUE(renombrar_y_sincronizar(desde, hacia).has_value());
  EXPECT_EQ(leer_archivo(hacia), "nuevo");
  EXPECT_FALSE(fs::exists(desde));

  // The first rename consumed the source, so the same call now fails with ENOENT and must leave
  // the destination's text alone.
  auto r = renombrar_y_sincronizar(desde, hacia);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().mensaje, std::strerror(ENOENT));
  EXPECT_EQ(leer_archivo(hacia), "nuevo");
}

TEST_F(Archivos, LeerArchivo) {
  const fs::path p = tmp.ruta() / "binario";
  // The explicit length 4 keeps the zero byte and what follows it; without it the string would
  // stop after "a".
  const std::string contenido("a\0b\xff", 4);
  escribir(p, contenido);
  EXPECT_EQ(leer_archivo(p), contenido);
  EXPECT_FALSE(leer_archivo(tmp.ruta() / "falta").has_value());
  EXPECT_FALSE(leer_archivo(tmp.ruta()).has_value());  // a folder is not a file
}

TEST(CarpetaTemporal, SeBorraConTodoDentro) {
  // The path is declared outside the block so that it can still be checked once the folder object
  // is gone.
  fs::path ruta;
  {
    pruebas::CarpetaTemporal t;
    ruta = t.ruta();
    ASSERT_TRUE(fs::is_directory(ruta));
    fs::create_directories(ruta / "x" / "y");
    escribir(ruta / "x" / "y" / "z", "1");
  }
  EXPECT_FALSE(fs::exists(ruta));
}

}  // namespace
}  // namespace velantro
