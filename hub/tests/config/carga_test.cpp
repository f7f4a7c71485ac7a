// Loading caja.json with recovery and the one-time conversions, and saving it crash-safely.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "comun/archivos.hpp"
#include "comun/cripto.hpp"
#include "comun/fabrica.hpp"
#include "config/config.hpp"
#include "soporte/carpeta_temporal.hpp"

namespace velantro {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t AHORA = 1717200000123;  // names set-aside files "caja.json.danado-1717200000"
// The milliseconds are dropped, 1717200000123 / 1000 = 1717200000, so two starts within one second
// share this name.
const std::string APARTADO = "caja.json.danado-1717200000";

// GoogleTest builds a new fixture object for each test, so each one works in a folder of its own
// and no file carries over. The helpers take bare file names and resolve them inside that folder.
class CarpetaDeDatos : public testing::Test {
 protected:
  fs::path ruta(const std::string& nombre) const { return carpeta_.ruta() / nombre; }

  // Replaces whatever the file held. A new file gets its mode from the process umask, so tests
  // that depend on a mode set it themselves afterwards.
  void escribir(const std::string& nombre, const std::string& texto) const {
    std::ofstream f(ruta(nombre), std::ios::binary | std::ios::trunc);
    f << texto;
    ASSERT_TRUE(f.good());
  }

  // A missing file gives nullopt and an empty one gives "", so comparing the result with an
  // expected text fails cleanly when the file is not there.
  std::optional<std::string> leer(const std::string& nombre) const {
    std::ifstream f(ruta(nombre), std::ios::binary);
    if (!f) return std::nullopt;
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

  // Tests compare this with an exact set, which also catches leftovers such as a temporary file.
  std::set<std::string> archivos() const {
    std::set<std::string> nombres;
    for (const auto& e : fs::directory_iterator(carpeta_.ruta())) nombres.insert(e.path().filename().string());
    return nombres;
  }

  // The mask keeps the permission bits and drops the file type. A file that can't be read by stat
  // gives 0, which never equals the expected 0600.
  unsigned modo(const std::string& nombre) const {
    struct stat st {};
    if (::stat(ruta(nombre).c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
  }

  const fs::path& datos() const { return carpeta_.ruta(); }

 private:
  pruebas::CarpetaTemporal carpeta_;
};

// Only the name differs from the initial configuration, so comparing whole configurations tells
// which file was loaded.
Config con_nombre(const std::string& nombre) {
  Config c = config_inicial();
  c.nombre = nombre;
  return c;
}

// --- Recovery: caja.json ok / absent / damaged, each with caja.json.bak ok / absent / damaged ---

enum class Estado { bueno, ausente, danado };

// The expected configuration doubles as the name given to con_nombre, except "inicial", which
// stands for config_inicial(). An empty aviso means the load must report no problem.
struct CasoRecuperacion {
  const char* nombre;
  Estado archivo, copia;
  const char* config_esperada;  // "principal", "copia" or "inicial"
  std::optional<std::string_view> aviso;
};

// CarpetaDeDatos already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class Recuperacion : public CarpetaDeDatos, public testing::WithParamInterface<CasoRecuperacion> {};

TEST_P(Recuperacion, EligeLaConfiguracionYApartaElArchivoDanado) {
  const auto& caso = GetParam();
  const std::string principal = texto_config(con_nombre("principal"));
  const std::string copia = texto_config(con_nombre("copia"));
  // Half of a valid text leaves its outer brace open, so it can't parse.
  const std::string danado = principal.substr(0, principal.size() / 2);  // cut short by a crash
  // This one is well-formed JSON, so it is rejected for its content: a copy has to pass the
  // configuration reader, not just the JSON parser.
  const std::string copia_danada = R"({"nombre":"copia","puerto":1})";   // no clave_hash

  if (caso.archivo != Estado::ausente) escribir("caja.json", caso.archivo == Estado::bueno ? principal : danado);
  if (caso.copia != Estado::ausente) escribir("caja.json.bak", caso.copia == Estado::bueno ? copia : copia_danada);

  auto r = cargar_config(datos(), AHORA);

  const std::string esperada = caso.config_esperada;
  EXPECT_EQ(r.config, esperada == "inicial" ? config_inicial() : con_nombre(esperada));
  EXPECT_EQ(r.problema, caso.aviso ? std::optional<std::string>(std::string(*caso.aviso)) : std::nullopt);

  // The loader writes nothing: the copy is never touched, only a damaged file is moved.
  std::set<std::string> quedan;
  // Builds the exact folder contents expected afterwards. With a damaged main file and a good copy
  // that is the set-aside file and caja.json.bak, with no new caja.json until something saves.
  if (caso.copia != Estado::ausente) quedan.insert("caja.json.bak");
  if (caso.archivo == Estado::bueno) quedan.insert("caja.json");
  if (caso.archivo == Estado::danado) quedan.insert(APARTADO);
  EXPECT_EQ(archivos(), quedan);
  if (caso.archivo == Estado::bueno) {
    EXPECT_EQ(leer("caja.json"), principal);
  }
  if (caso.archivo == Estado::danado) {
    // The damaged text must survive byte for byte, since it may be the only record of the lost
    // settings.
    EXPECT_EQ(leer(APARTADO), danado);
    EXPECT_EQ(modo(APARTADO), 0600u);
  }
  if (caso.copia != Estado::ausente) {
    EXPECT_EQ(leer("caja.json.bak"), caso.copia == Estado::bueno ? copia : copia_danada);
  }
}

// The nine rows are the full three by three grid. A warning depends on caja.json being damaged: a
// missing file falls back to the copy or the initial configuration silently, and a damaged copy
// beside a good file goes unmentioned. The copy only decides which of the two warnings is given.
INSTANTIATE_TEST_SUITE_P(
    Config, Recuperacion,
    testing::Values(
        CasoRecuperacion{"bueno_con_copia", Estado::bueno, Estado::bueno, "principal", std::nullopt},
        CasoRecuperacion{"bueno_sin_copia", Estado::bueno, Estado::ausente, "principal", std::nullopt},
        CasoRecuperacion{"bueno_con_copia_danada", Estado::bueno, Estado::danado, "principal", std::nullopt},
        CasoRecuperacion{"ausente_con_copia", Estado::ausente, Estado::bueno, "copia", std::nullopt},
        CasoRecuperacion{"ausente_sin_copia", Estado::ausente, Estado::ausente, "inicial", std::nullopt},
        CasoRecuperacion{"ausente_con_copia_danada", Estado::ausente, Estado::danado, "inicial", std::nullopt},
        CasoRecuperacion{"danado_con_copia", Estado::danado, Estado::bueno, "copia", AVISO_CONFIG_RECUPERADA},
        CasoRecuperacion{"danado_sin_copia", Estado::danado, Estado::ausente, "inicial", AVISO_CONFIG_PERDIDA},
        CasoRecuperacion{"danado_con_copia_danada", Estado::danado, Estado::danado, "inicial", AVISO_CONFIG_PERDIDA}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST_F(CarpetaDeDatos, DosArranquesDanadosEnElMismoSegundoDejanElUltimoApartado) {
  escribir("caja.json", "{\"primero\"");
  cargar_config(datos(), AHORA);
  escribir("caja.json", "{\"segundo\"");
  // 500 ms later is 1717200000623, still second 1717200000, so the second file takes the same name
  // and replaces the first.
  auto r = cargar_config(datos(), AHORA + 500);
  EXPECT_EQ(r.problema, std::string(AVISO_CONFIG_PERDIDA));
  EXPECT_EQ(archivos(), std::set<std::string>{APARTADO});
  EXPECT_EQ(leer(APARTADO), "{\"segundo\"");
}

TEST_F(CarpetaDeDatos, UnArchivoDanadoConOtroModoSeApartaSoloParaElDueno) {
  escribir("caja.json", "{");
  // Sets the loose mode explicitly, so the result doesn't depend on the umask: moving the file
  // alone would keep 0644.
  fs::permissions(ruta("caja.json"), fs::perms(0644));
  cargar_config(datos(), AHORA);
  EXPECT_EQ(modo(APARTADO), 0600u);
}

// --- One-time conversions ---

TEST_F(CarpetaDeDatos, LosTokensAntiguosSeVuelvenAparatosAprobados) {
  Config vieja = con_nombre("vieja");
  // A device that is already there must stay first and unchanged. It also shows that the converted
  // names count tokens, not devices: they start at 1 although the list already holds one.
  vieja.aparatos.push_back({.id = "a1b2c3d4e5f6", .nombre = "Barra", .token_hash = "ff", .creado = 5});
  vieja.tokens = {"abc", "otro-token"};
  escribir("caja.json", texto_config(vieja));

  auto r = cargar_config(datos(), AHORA);

  EXPECT_FALSE(r.problema.has_value());
  EXPECT_TRUE(r.config.tokens.empty());
  ASSERT_EQ(r.config.aparatos.size(), 3u);
  EXPECT_EQ(r.config.aparatos[0], vieja.aparatos[0]);
  const Aparato& uno = r.config.aparatos[1];
  const Aparato& dos = r.config.aparatos[2];
  EXPECT_EQ(uno.nombre, "Aparato enlazado antes · 1");
  EXPECT_EQ(dos.nombre, "Aparato enlazado antes · 2");
  // The known SHA-256 of "abc", written out so that this check doesn't lean on sha256_hex, as the
  // next one does.
  EXPECT_EQ(uno.token_hash, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(dos.token_hash, sha256_hex("otro-token"));
  for (const Aparato* a : {&uno, &dos}) {
    EXPECT_EQ(a->id.size(), 12u);
    // Twelve lower-case hex digits, the same form as the id of the existing device.
    EXPECT_EQ(a->id.find_first_not_of("0123456789abcdef"), std::string::npos) << a->id;
    EXPECT_EQ(a->creado, AHORA);
    EXPECT_EQ(a->visto, 0);
    EXPECT_TRUE(a->aprobado);
    EXPECT_EQ(a->ip, "");
  }
  // Both are created in one call with the same time, so the id can't be derived from the time
  // alone.
  EXPECT_NE(uno.id, dos.id);

  // Saved once, the old tokens are gone for good: the next start converts nothing more.
  ASSERT_TRUE(guardar_config(r.config, datos()).has_value());
  EXPECT_NE(leer("caja.json")->find("\"tokens\": [],"), std::string::npos);
  // A later time makes a repeated conversion visible: new devices would carry creado = AHORA +
  // 1000 and the configurations would differ.
  auto otra = cargar_config(datos(), AHORA + 1000);
  EXPECT_EQ(otra.config, r.config);
}

struct CasoClave {
  const char* nombre;
  std::string clave_hash;
  bool se_vacia;
};

class ClaveDeFabrica : public CarpetaDeDatos, public testing::WithParamInterface<CasoClave> {};

// The stored value is emptied only when it equals the factory key's hash exactly; anything else
// must come back as it was written.
TEST_P(ClaveDeFabrica, SoloElHexDeLaClaveDeFabricaSeVacia) {
  Config c = config_inicial();
  c.clave_hash = GetParam().clave_hash;
  escribir("caja.json", texto_config(c));
  auto r = cargar_config(datos(), AHORA);
  EXPECT_EQ(r.config.clave_hash, GetParam().se_vacia ? "" : GetParam().clave_hash);
}

std::string mayusculas(std::string s) {
  // The cast to unsigned char is required: std::toupper is undefined for negative values, which a
  // plain char can hold.
  for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

// The upper-case row spells the same digest and is still kept, so the comparison is
// case-sensitive. The last row ends in the factory hash and is kept too, so the whole string has
// to match, not a part of it.
INSTANTIATE_TEST_SUITE_P(
    Config, ClaveDeFabrica,
    testing::Values(CasoClave{"hex_de_fabrica", sha256_hex(fabrica().clave_local), true},
                    CasoClave{"hex_de_fabrica_en_mayusculas", mayusculas(sha256_hex(fabrica().clave_local)), false},
                    CasoClave{"hex_de_otra_clave", sha256_hex("otra-clave"), false},
                    CasoClave{"texto_secreto",
                              "pbkdf2$60000$000102030405060708090a0b0c0d0e0f$" + sha256_hex(fabrica().clave_local),
                              false}),
    [](const auto& info) { return std::string(info.param.nombre); });

// --- Saving ---

TEST_F(CarpetaDeDatos, ElPrimerGuardadoCreaLaCarpetaYNoDejaCopia) {
  // Two levels are missing, so the save has to create the parents as well.
  const fs::path carpeta = datos() / "nueva" / "datos";
  ASSERT_TRUE(guardar_config(config_inicial(), carpeta).has_value());
  std::set<std::string> nombres;
  for (const auto& e : fs::directory_iterator(carpeta)) nombres.insert(e.path().filename().string());
  // There was no earlier caja.json to copy, so no caja.json.bak appears.
  EXPECT_EQ(nombres, std::set<std::string>{"caja.json"});
  struct stat st {};
  ASSERT_EQ(::stat(carpeta.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(cargar_config(carpeta, AHORA).config, config_inicial());
}

TEST_F(CarpetaDeDatos, DosGuardadosSeguidosDejanElPrimeroEnLaCopia) {
  ASSERT_TRUE(guardar_config(con_nombre("uno"), datos()).has_value());
  ASSERT_TRUE(guardar_config(con_nombre("dos"), datos()).has_value());
  EXPECT_EQ(leer("caja.json"), texto_config(con_nombre("dos")));
  // The copy holds the text that caja.json had before this save, so it is always one save behind.
  EXPECT_EQ(leer("caja.json.bak"), texto_config(con_nombre("uno")));
  EXPECT_EQ(archivos(), (std::set<std::string>{"caja.json", "caja.json.bak"}));
}

TEST_F(CarpetaDeDatos, TrasRecuperarDeLaCopiaElGuardadoNoLaPisa) {
  const std::string copia = texto_config(con_nombre("copia"));
  escribir("caja.json", "{\"nombre\":");
  escribir("caja.json.bak", copia);
  // Loading moves the damaged file aside, so the save that follows finds no caja.json to copy and
  // leaves the good copy in place.
  auto r = cargar_config(datos(), AHORA);
  ASSERT_EQ(r.config.nombre, "copia");
  // Changes one member so that the new file and the copy differ and the two checks below can tell
  // them apart.
  r.config.id_instalacion = "VL-0000-0000-0000-0000";
  ASSERT_TRUE(guardar_config(r.config, datos()).has_value());
  EXPECT_EQ(leer("caja.json"), texto_config(r.config));
  EXPECT_EQ(leer("caja.json.bak"), copia);
}

// A save cut while it rewrites the copy (a kill, a full disk) must not leave the copy the start
// falls back on half written: it keeps the previous one, and caja.json still gets the new text.
TEST_F(CarpetaDeDatos, UnaCopiaCortadaDejaEnteraLaAnterior) {
  // The names differ by 395 characters, and so do the two texts; a limit set at the shorter size
  // lets one through and stops the other.
  const Config largo = con_nombre(std::string(400, 'l'));
  const Config corto = con_nombre("corto");
  ASSERT_TRUE(guardar_config(con_nombre("primero"), datos()).has_value());
  ASSERT_TRUE(guardar_config(largo, datos()).has_value());
  // The new text fits under the cut, the old one being copied does not.
  cortar_escrituras_tras(texto_config(corto).size());
  const auto guardado = guardar_config(corto, datos());
  // Lifted before the first check, so that the limit is gone whatever the checks find.
  cortar_escrituras_tras(std::nullopt);
  // Failing to renew the copy doesn't fail the save.
  EXPECT_TRUE(guardado.has_value());
  EXPECT_EQ(leer("caja.json"), texto_config(corto));
  // Still "primero" and not part of the long text, so the copy is replaced only once its new
  // version is complete.
  EXPECT_EQ(leer("caja.json.bak"), texto_config(con_nombre("primero")));
  EXPECT_EQ(archivos(), (std::set<std::string>{"caja.json", "caja.json.bak"}));
  // Uncut, the next save copies again.
  ASSERT_TRUE(guardar_config(con_nombre("otro"), datos()).has_value());
  EXPECT_EQ(leer("caja.json.bak"), texto_config(corto));
}

TEST_F(CarpetaDeDatos, LosArchivosSonSoloDelDueno) {
  // Older files with a looser mode must not pass it on to the copy or the new file.
  escribir("caja.json", texto_config(con_nombre("uno")));
  // A leftover temporary with a loose mode: if the save reused it as it stands, its 0644 would end
  // up on caja.json.
  escribir("caja.json.tmp", "resto de un guardado interrumpido");
  fs::permissions(ruta("caja.json"), fs::perms(0644));
  fs::permissions(ruta("caja.json.tmp"), fs::perms(0644));
  ASSERT_TRUE(guardar_config(con_nombre("dos"), datos()).has_value());
  EXPECT_EQ(modo("caja.json"), 0600u);
  EXPECT_EQ(modo("caja.json.bak"), 0600u);
  // Shows that the copy was really made in this save, so its 0600 is not that of some other file.
  EXPECT_EQ(leer("caja.json.bak"), texto_config(con_nombre("uno")));
  EXPECT_EQ(archivos(), (std::set<std::string>{"caja.json", "caja.json.bak"}));
}

// Each case breaks a different step of the save. The expected errno is compared through its
// strerror text, because that is what the error carries.
struct CasoFallo {
  const char* nombre;
  // Prepares the data folder so that one step fails; returns the folder to save into.
  fs::path (*preparar)(const fs::path& temporal);
  int errno_esperado;
  bool deja_temporal;  // the failure comes after caja.json.tmp was written
};

// caja.json and caja.json.bak as they stood before the failed save.
const std::string ANTERIOR = "{\"anterior\": true}";

class GuardadoFallido : public CarpetaDeDatos, public testing::WithParamInterface<CasoFallo> {};

TEST_P(GuardadoFallido, DevuelveElErrorDelSistemaYNoTocaElArchivo) {
  // The folder saved into is datos() itself in two cases and a path below it in the first, while
  // the read helpers always look in datos().
  const fs::path carpeta = GetParam().preparar(datos());
  const Config nueva = con_nombre("nueva");
  auto h = guardar_config(nueva, carpeta);
  ASSERT_FALSE(h.has_value());
  EXPECT_EQ(h.error().mensaje, std::strerror(GetParam().errno_esperado));
  if (GetParam().deja_temporal) {
    // When the last step fails, the temporary stays behind with the complete new text.
    EXPECT_EQ(leer("caja.json.tmp"), texto_config(nueva));
  }
  // The type check skips what a case didn't create, or created as a folder; reading those as text
  // would mean nothing.
  if (fs::is_regular_file(ruta("caja.json.bak"))) {
    EXPECT_EQ(leer("caja.json.bak"), ANTERIOR);
  }
  if (fs::is_regular_file(ruta("caja.json"))) {
    EXPECT_EQ(leer("caja.json"), ANTERIOR);
  }
}

// A free function, because the lambdas below capture nothing and so can't reach the fixture's
// helpers. The stream is a temporary that closes at the end of the statement, so the text is
// written on return.
void poner(const fs::path& ruta, const std::string& texto) { std::ofstream(ruta, std::ios::binary) << texto; }

INSTANTIATE_TEST_SUITE_P(Config, GuardadoFallido,
                         testing::Values(CasoFallo{"carpeta_bajo_un_archivo",
                                                   [](const fs::path& t) {
                                                     // A regular file in the middle of the path makes
                                                     // creating the folder fail with ENOTDIR.
                                                     poner(t / "archivo", "x");
                                                     return t / "archivo" / "datos";
                                                   },
                                                   ENOTDIR, false},
                                         CasoFallo{"temporal_es_carpeta",
                                                   [](const fs::path& t) {
                                                     poner(t / "caja.json", ANTERIOR);
                                                     poner(t / "caja.json.bak", ANTERIOR);
                                                     // A folder can't be opened for writing, hence EISDIR
                                                     // before anything is written. The folder inside it
                                                     // also keeps a simple remove from clearing the way.
                                                     fs::create_directories(t / "caja.json.tmp" / "dentro");
                                                     return t;
                                                   },
                                                   EISDIR, false},
                                         CasoFallo{"destino_es_carpeta_no_vacia",
                                                   [](const fs::path& t) {
                                                     poner(t / "caja.json.bak", ANTERIOR);
                                                     // Writing the temporary works here; putting it over
                                                     // a folder is what fails, so this is the case that
                                                     // leaves caja.json.tmp behind.
                                                     fs::create_directories(t / "caja.json");
                                                     poner(t / "caja.json" / "dentro", "x");
                                                     return t;
                                                   },
                                                   EISDIR, true}),
                         [](const auto& info) { return std::string(info.param.nombre); });

}  // namespace
}  // namespace velantro
