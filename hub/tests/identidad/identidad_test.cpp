// identidad.dat on disk: first start, later starts, files that do not check out, files that
// cannot be written, and the machine identifier files.
#include "identidad/identidad.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "comun/cripto.hpp"
#include "soporte/carpeta_temporal.hpp"

namespace velantro {
namespace {

namespace fs = std::filesystem;
using pruebas::CarpetaTemporal;

// Exercises cargar_identidad on real folders, plus id_equipo_linux on two small files. The usual
// course is to let a first call write identidad.dat, spoil or change that file, call again, and
// then look at the identity returned and at the folder. Three outcomes are told apart: the file is
// accepted and left untouched, it is renamed with a suffix and a new identity written, or it is
// overwritten with nothing set aside. The computer is simulated by a PlataformaIdentidad whose
// functions a test can replace, so "another machine" is just another identifier.
std::string leer(const fs::path& ruta) {
  std::ifstream f(ruta, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Replaces the whole content. The stream closes on return, so the next reader sees everything.
void escribir(const fs::path& ruta, std::string_view texto) {
  std::ofstream f(ruta, std::ios::binary | std::ios::trunc);
  f << texto;
}

// Whole seconds, the unit of the suffix on files set aside; creada is in milliseconds.
std::int64_t segundos_ahora() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}
std::int64_t ms_ahora() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// A computer without data protection and with the given machine identifier.
PlataformaIdentidad en_equipo(std::string id) {
  PlataformaIdentidad p;
  // Having no result from proteger is what makes cargar_identidad store the seed with the "equipo"
  // method.
  p.proteger = [](std::span<const std::uint8_t>) -> std::optional<std::vector<std::uint8_t>> { return std::nullopt; };
  p.desproteger = [](std::span<const std::uint8_t>) -> std::optional<std::vector<std::uint8_t>> {
    return std::nullopt;
  };
  // id is captured by value because the function outlives this call.
  p.id_equipo = [id] { return id; };
  return p;
}

// A computer whose data protection works: a marked, scrambled block only it opens.
PlataformaIdentidad con_proteccion() {
  PlataformaIdentidad p = en_equipo("equipo-windows");
  p.proteger = [](std::span<const std::uint8_t> b) -> std::optional<std::vector<std::uint8_t>> {
    std::vector<std::uint8_t> r{'D', 'P'};
    // XOR with the same byte undoes itself, so desproteger repeats it: 0x11 becomes 0xB4, and 0xB4
    // becomes 0x11 again.
    for (auto x : b) r.push_back(x ^ 0xA5);
    return r;
  };
  p.desproteger = [](std::span<const std::uint8_t> b) -> std::optional<std::vector<std::uint8_t>> {
    // The size is checked first, since the two marker bytes can be read only if they are there.
    if (b.size() < 2 || b[0] != 'D' || b[1] != 'P') return std::nullopt;
    std::vector<std::uint8_t> r;
    for (auto x : b.subspan(2)) r.push_back(x ^ 0xA5);
    return r;
  };
  return p;
}

// The exact layout of a freshly written file; groups: publica, protegida, metodo, creada.
const std::regex kForma(
    "\\{\n  \"version\": 1,\n  \"publica\": \"([0-9a-f]{64})\",\n  \"protegida\": \"([A-Za-z0-9+/=]+)\",\n"
    "  \"metodo\": \"(equipo|dpapi)\",\n  \"creada\": (-?[0-9]+)\n\\}");

// Replaces the first occurrence. A text that is not found counts as a failure, because otherwise
// the case would run on an unspoiled file and say nothing about the change it is named after.
std::string cambiar(std::string texto, std::string_view de, std::string_view a) {
  const auto pos = texto.find(de);
  if (pos == std::string::npos) {
    ADD_FAILURE() << "no aparece: " << de;
    return texto;
  }
  return texto.replace(pos, de.size(), a);
}

// GoogleTest builds a new fixture object for each test, so each one starts with its own empty
// folder and no identity.
class IdentidadEnDisco : public ::testing::Test {
 protected:
  fs::path carpeta() const { return tmp_.ruta(); }
  fs::path dat() const { return carpeta() / "identidad.dat"; }

  std::vector<fs::path> apartados() const {
    std::vector<fs::path> r;
    for (const auto& e : fs::directory_iterator(carpeta())) {
      if (e.path().filename().string().starts_with("identidad.dat.otro-equipo-")) r.push_back(e.path());
    }
    return r;
  }

  // The file was set aside exactly once, under a name with the current second, unchanged.
  void espera_apartado(const std::string& contenido, std::int64_t desde, std::int64_t hasta) const {
    const auto a = apartados();
    // Must be fatal, since a[0] is read next. It leaves this helper but not the test that called
    // it.
    ASSERT_EQ(a.size(), 1u);
    const auto sufijo = a[0].filename().string().substr(std::string("identidad.dat.otro-equipo-").size());
    ASSERT_FALSE(sufijo.empty());
    // Digits are checked before std::stoll, which would stop at the first other character and
    // accept the rest unseen.
    ASSERT_EQ(sufijo.find_first_not_of("0123456789"), std::string::npos) << sufijo;
    const auto s = std::stoll(sufijo);
    // The caller takes desde before the load and hasta after it. Both are cut to whole seconds
    // like the suffix, so equality is allowed.
    EXPECT_GE(s, desde);
    EXPECT_LE(s, hasta);
    EXPECT_EQ(leer(a[0]), contenido);
  }

  // The file now on disk holds `id` and reads back to it.
  void espera_guardada(const Identidad& id, const PlataformaIdentidad& p) const {
    std::smatch m;
    const auto texto = leer(dat());
    // The whole text has to match, so a leftover member or a different spacing fails as well.
    ASSERT_TRUE(std::regex_match(texto, m, kForma)) << texto;
    EXPECT_EQ(m[1].str(), id.llave_publica);
    EXPECT_EQ(m[4].str(), std::to_string(id.creada));
    // Loads once more, with the same platform, to show that the new file is one the next start
    // accepts and not just one that looks right.
    const auto otra = cargar_identidad(carpeta(), p);
    EXPECT_EQ(otra.id_instalacion, id.id_instalacion);
    EXPECT_EQ(otra.llave.semilla, id.llave.semilla);
  }

  CarpetaTemporal tmp_;
};

TEST_F(IdentidadEnDisco, PrimerArranqueEscribeVersion1ConMetodoEquipo) {
  const auto p = en_equipo("equipo-a");
  // Neither folder exists yet, so the load has to create both levels.
  const auto datos = carpeta() / "a" / "b";
  const auto antes = ms_ahora();
  const auto id = cargar_identidad(datos, p);
  const auto despues = ms_ahora();

  EXPECT_EQ(id.llave.publica, publica_de_semilla(id.llave.semilla));
  EXPECT_EQ(id.llave_publica, a_hex(id.llave.publica));
  EXPECT_EQ(id.id_instalacion, calcular_id_instalacion(id.llave.publica));
  // creada is taken from the clock during the call, so it must lie between the two readings around
  // it.
  EXPECT_GE(id.creada, antes);
  EXPECT_LE(id.creada, despues);

  const auto ruta = datos / "identidad.dat";
  const auto texto = leer(ruta);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(texto, m, kForma)) << texto;
  EXPECT_EQ(m[1].str(), id.llave_publica);
  EXPECT_EQ(m[3].str(), "equipo");
  EXPECT_EQ(m[4].str(), std::to_string(id.creada));
  const auto bloque = de_base64(m[2].str());
  ASSERT_TRUE(bloque.has_value());
  // The span of fixed size 32 below requires exactly that many bytes, hence the fatal check.
  ASSERT_EQ(bloque->size(), 32u);
  // The block on disk is not the seed itself: the mask of this same computer has to be applied to
  // get it back.
  EXPECT_EQ(mascara_equipo(std::span<const std::uint8_t, 32>(bloque->data(), 32), p), id.llave.semilla);

  // perms::all keeps the nine ordinary permission bits, so the file must be exactly 0600: no
  // access for group or others.
  EXPECT_EQ(fs::status(ruta).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(std::distance(fs::directory_iterator(datos), fs::directory_iterator{}), 1) << "only identidad.dat";
}

TEST_F(IdentidadEnDisco, SiguienteArranqueDaLaMismaIdentidadSinReescribir) {
  const auto p = en_equipo("equipo-a");
  const auto primera = cargar_identidad(carpeta(), p);
  // A date 400 days back cannot be confused with a new write. Comparing the content alone would
  // miss a rewrite with the same bytes.
  const auto viejo = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  fs::last_write_time(dat(), viejo);
  const auto bytes = leer(dat());

  const auto segunda = cargar_identidad(carpeta(), p);
  EXPECT_EQ(segunda.id_instalacion, primera.id_instalacion);
  EXPECT_EQ(segunda.llave_publica, primera.llave_publica);
  EXPECT_EQ(segunda.llave.semilla, primera.llave.semilla);
  EXPECT_EQ(segunda.creada, primera.creada);
  EXPECT_EQ(leer(dat()), bytes);
  EXPECT_EQ(fs::last_write_time(dat()), viejo);
  EXPECT_TRUE(apartados().empty());
}

// A valid file of this computer, with the values a case needs to spoil it.
struct Valida {
  // The other three members are pieces of this text exactly as written there, so cambiar can find
  // them.
  std::string texto;
  std::string publica;
  std::string protegida;
  std::string creada;
};

// EXPECT and not ASSERT, because ASSERT can be used only in functions that return void.
Valida valida_de(const std::string& texto) {
  std::smatch m;
  EXPECT_TRUE(std::regex_match(texto, m, kForma)) << texto;
  return {texto, m[1].str(), m[2].str(), m[4].str()};
}

std::string con_creada(const Valida& v, std::string_view creada) {
  // The member's name is part of the search, so the digits cannot match inside another value. The
  // new value goes in without quotes, which lets a case write numbers such as 1e12.
  return cambiar(v.texto, fmt::format("\"creada\": {}", v.creada), fmt::format("\"creada\": {}", creada));
}

// Decodes, changes the length and encodes again, so the text stays valid base64 and only the size
// is wrong: 31 drops the last byte of the seed, 33 adds one 0x11.
std::string protegida_de_largo(const std::string& protegida, std::size_t largo) {
  auto b = de_base64(protegida).value_or(std::vector<std::uint8_t>{});
  b.resize(largo, 0x11);
  return a_base64(b);
}

// The text is made by a function, not stored, because keys and date differ in each run and the
// change must start from the file just written.
struct CasoArchivo {
  const char* nombre;
  std::function<std::string(const Valida&)> texto;
};

// GoogleTest finds this through the type's namespace and prints the case name in place of raw
// bytes.
void PrintTo(const CasoArchivo& c, std::ostream* os) { *os << c.nombre; }

// The result becomes part of the test's name, so names must be unique within a list and free of
// spaces.
std::string nombre_caso(const ::testing::TestParamInfo<CasoArchivo>& info) { return info.param.nombre; }

class ArchivoQueNoCuadra : public IdentidadEnDisco, public ::testing::WithParamInterface<CasoArchivo> {};

TEST_P(ArchivoQueNoCuadra, SeApartaYSeCreaOtraIdentidad) {
  const auto p = en_equipo("equipo-a");
  const auto original = cargar_identidad(carpeta(), p);
  // Spoils the file this computer has just written, so the one reason to refuse it is the change
  // made by the case.
  const auto contenido = GetParam().texto(valida_de(leer(dat())));
  escribir(dat(), contenido);

  const auto desde = segundos_ahora();
  const auto nueva = cargar_identidad(carpeta(), p);
  const auto hasta = segundos_ahora();

  espera_apartado(contenido, desde, hasta);
  // A new id alone is not enough: the seed must differ too, which shows that nothing of the
  // refused file was reused.
  EXPECT_NE(nueva.id_instalacion, original.id_instalacion);
  EXPECT_NE(nueva.llave.semilla, original.llave.semilla);
  espera_guardada(nueva, p);
}

// The first cases break the file as a whole, the later ones a single member. json_truncado drops 8
// characters: the brace, the newline and six digits of creada. base64_sin_relleno relies on 32
// bytes encoding to 44 characters with one "=" at the end. creada_fuera_de_int64 is one more than
// the largest signed 64-bit value.
INSTANTIATE_TEST_SUITE_P(
    Casos, ArchivoQueNoCuadra,
    ::testing::Values(
        CasoArchivo{"vacio", [](const Valida&) { return std::string(); }},
        CasoArchivo{"solo_espacios", [](const Valida&) { return std::string("  \n\t\r\n  "); }},
        CasoArchivo{"json_truncado", [](const Valida& v) { return v.texto.substr(0, v.texto.size() - 8); }},
        CasoArchivo{"texto_tras_el_objeto", [](const Valida& v) { return fmt::format("{}\n{{}}", v.texto); }},
        CasoArchivo{"no_es_objeto", [](const Valida& v) { return fmt::format("[{}]", v.texto); }},
        CasoArchivo{"miembro_repetido",
                    [](const Valida& v) { return cambiar(v.texto, "{\n", "{\n  \"metodo\": \"equipo\",\n"); }},
        CasoArchivo{"falta_creada",
                    [](const Valida& v) { return cambiar(v.texto, fmt::format(",\n  \"creada\": {}", v.creada), ""); }},
        CasoArchivo{"publica_en_mayusculas",
                    [](const Valida& v) {
                      std::string may = v.publica;
                      // toupper needs a value in the range of unsigned char; a negative char would
                      // be undefined behaviour.
                      for (auto& c : may) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                      return cambiar(v.texto, v.publica, may);
                    }},
        CasoArchivo{"publica_de_otra_llave",
                    [](const Valida& v) {
                      // A well-formed public key that belongs to a different seed: the format is
                      // right, and the mismatch shows only when it is compared with the stored
                      // seed.
                      std::array<std::uint8_t, 32> otra{};
                      return cambiar(v.texto, v.publica, a_hex(publica_de_semilla(otra)));
                    }},
        CasoArchivo{"version_300",
                    [](const Valida& v) { return cambiar(v.texto, "\"version\": 1,", "\"version\": 300,"); }},
        CasoArchivo{"version_negativa",
                    [](const Valida& v) { return cambiar(v.texto, "\"version\": 1,", "\"version\": -1,"); }},
        CasoArchivo{"version_con_fraccion",
                    [](const Valida& v) { return cambiar(v.texto, "\"version\": 1,", "\"version\": 1.5,"); }},
        CasoArchivo{"version_como_texto",
                    [](const Valida& v) { return cambiar(v.texto, "\"version\": 1,", "\"version\": \"1\","); }},
        CasoArchivo{"metodo_desconocido",
                    [](const Valida& v) { return cambiar(v.texto, "\"equipo\"", "\"llavero\""); }},
        CasoArchivo{"dpapi_en_este_equipo",
                    [](const Valida& v) { return cambiar(v.texto, "\"equipo\"", "\"dpapi\""); }},
        CasoArchivo{"base64_sin_relleno", [](const Valida& v) { return cambiar(v.texto, "=\"", "\""); }},
        CasoArchivo{"base64_con_caracter_ajeno",
                    [](const Valida& v) {
                      // The first character swapped in place ("*" + rest made GCC 12 warn -Wrestrict).
                      std::string ajena = v.protegida;
                      ajena.front() = '*';
                      return cambiar(v.texto, v.protegida, ajena);
                    }},
        CasoArchivo{"semilla_de_31_bytes",
                    [](const Valida& v) { return cambiar(v.texto, v.protegida, protegida_de_largo(v.protegida, 31)); }},
        CasoArchivo{"semilla_de_33_bytes",
                    [](const Valida& v) { return cambiar(v.texto, v.protegida, protegida_de_largo(v.protegida, 33)); }},
        CasoArchivo{"creada_fuera_de_int64", [](const Valida& v) { return con_creada(v, "9223372036854775808"); }},
        CasoArchivo{"creada_con_exponente", [](const Valida& v) { return con_creada(v, "1e12"); }}),
    nombre_caso);

// The counterpart of ArchivoQueNoCuadra: files that differ from what the program writes and must
// still be taken as they are.
class ArchivoAceptado : public IdentidadEnDisco, public ::testing::WithParamInterface<CasoArchivo> {};

TEST_P(ArchivoAceptado, DaLaIdentidadYNoSeToca) {
  const auto p = en_equipo("equipo-a");
  const auto original = cargar_identidad(carpeta(), p);
  const auto contenido = GetParam().texto(valida_de(leer(dat())));
  escribir(dat(), contenido);

  const auto id = cargar_identidad(carpeta(), p);
  EXPECT_EQ(id.id_instalacion, original.id_instalacion);
  EXPECT_EQ(id.llave.semilla, original.llave.semilla);
  EXPECT_EQ(id.llave_publica, original.llave_publica);
  // creada is read from the changed text, not from the first identity: in creada_negativa the
  // answer must be -5.
  EXPECT_EQ(id.creada, nlohmann::json::parse(contenido).at("creada").get<std::int64_t>());
  // The file is not brought back to the usual layout, so an unknown member or another version
  // number stays on disk.
  EXPECT_EQ(leer(dat()), contenido);
  EXPECT_TRUE(apartados().empty());
}

// Versions 0, 7 and 255 are taken, while 300 and -1 are refused in the list above. Order, spacing
// and extra members do not matter when reading, though the writer uses one fixed layout.
INSTANTIATE_TEST_SUITE_P(
    Casos, ArchivoAceptado,
    ::testing::Values(
        CasoArchivo{"version_7",
                    [](const Valida& v) { return cambiar(v.texto, "\"version\": 1,", "\"version\": 7,"); }},
        CasoArchivo{"version_0",
                    [](const Valida& v) { return cambiar(v.texto, "\"version\": 1,", "\"version\": 0,"); }},
        CasoArchivo{"version_255",
                    [](const Valida& v) { return cambiar(v.texto, "\"version\": 1,", "\"version\": 255,"); }},
        CasoArchivo{"miembro_extra",
                    [](const Valida& v) { return cambiar(v.texto, "{\n", "{\n  \"nota\": {\"de\": [1, null]},\n"); }},
        CasoArchivo{"miembro_extra_con_texto_no_ascii",
                    [](const Valida& v) {
                      // Valid sequences of two, three and four bytes. The last one is U+10FFFF,
                      // the highest code point, just below the one refused in mas_alla_de_10ffff.
                      return cambiar(
                          v.texto, "{\n",
                          "{\n  \"nota\": \"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF\",\n");
                    }},
        CasoArchivo{"otro_orden",
                    [](const Valida& v) {
                      // Written on one line and with the members reversed, so it would fail
                      // kForma, which describes what is written and not what may be read.
                      return "{\"creada\": " + v.creada + ", \"metodo\": \"equipo\", \"protegida\": \"" + v.protegida +
                             "\", \"publica\": \"" + v.publica + "\", \"version\": 1}";
                    }},
        CasoArchivo{"espacios_alrededor", [](const Valida& v) { return " \r\n\t" + v.texto + "\n\n "; }},
        CasoArchivo{"creada_negativa", [](const Valida& v) { return con_creada(v, "-5"); }}),
    nombre_caso);

// secuencia is raw bytes, meant to be invalid UTF-8, and goes inside a JSON string.
struct CasoUtf8 {
  const char* nombre;
  const char* secuencia;
};

void PrintTo(const CasoUtf8& c, std::ostream* os) { *os << c.nombre; }

class ArchivoNoUtf8 : public IdentidadEnDisco, public ::testing::WithParamInterface<CasoUtf8> {};

// Not the file of another computer, only unreadable: replaced, nothing set aside.
TEST_P(ArchivoNoUtf8, NoSeAparteYSeSobrescribe) {
  const auto p = en_equipo("equipo-a");
  const auto original = cargar_identidad(carpeta(), p);
  // The bytes sit in the value of an extra member, a place where valid text is accepted. Keys,
  // version and date stay good, so the encoding is the one thing wrong.
  escribir(dat(), cambiar(leer(dat()), "{\n", std::string("{\n  \"nota\": \"") + GetParam().secuencia + "\",\n"));

  const auto nueva = cargar_identidad(carpeta(), p);
  EXPECT_TRUE(apartados().empty());
  EXPECT_NE(nueva.id_instalacion, original.id_instalacion);
  espera_guardada(nueva, p);
}

// The three sobrelargo cases spell the same character, "/" (0x2F), in two, three and four bytes,
// longer than allowed. suplente is U+D800, a surrogate, which UTF-8 excludes. mas_alla_de_10ffff
// is U+110000, one past the last code point, and secuencia_cortada lacks its third byte.
INSTANTIATE_TEST_SUITE_P(
    Casos, ArchivoNoUtf8,
    ::testing::Values(CasoUtf8{"byte_ff", "\xFF"}, CasoUtf8{"continuacion_suelta", "a\x80"},
                      CasoUtf8{"sobrelargo_2", "\xC0\xAF"}, CasoUtf8{"sobrelargo_3", "\xE0\x80\xAF"},
                      CasoUtf8{"sobrelargo_4", "\xF0\x80\x80\xAF"}, CasoUtf8{"suplente", "\xED\xA0\x80"},
                      CasoUtf8{"mas_alla_de_10ffff", "\xF4\x90\x80\x80"}, CasoUtf8{"secuencia_cortada", "\xE2\x82"}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST_F(IdentidadEnDisco, OtroEquipoApartaElArchivo) {
  const auto original = cargar_identidad(carpeta(), en_equipo("equipo-a"));
  const auto contenido = leer(dat());

  // The file stays intact; just the machine identifier changes, as when the data folder is copied
  // to another computer.
  const auto b = en_equipo("equipo-b");
  const auto desde = segundos_ahora();
  const auto nueva = cargar_identidad(carpeta(), b);
  espera_apartado(contenido, desde, segundos_ahora());
  EXPECT_NE(nueva.id_instalacion, original.id_instalacion);
  espera_guardada(nueva, b);
}

TEST_F(IdentidadEnDisco, ConProteccionDelSistemaUsaDpapiYLaRelee) {
  const auto p = con_proteccion();
  const auto id = cargar_identidad(carpeta(), p);
  std::smatch m;
  const auto texto = leer(dat());
  ASSERT_TRUE(std::regex_match(texto, m, kForma)) << texto;
  EXPECT_EQ(m[3].str(), "dpapi");
  const auto bloque = de_base64(m[2].str());
  ASSERT_TRUE(bloque.has_value());
  // The stored block opens to the plain seed, with no machine mask on top as in the "equipo"
  // method.
  EXPECT_EQ(p.desproteger(*bloque), std::vector<std::uint8_t>(id.llave.semilla.begin(), id.llave.semilla.end()));

  const auto otra = cargar_identidad(carpeta(), p);
  EXPECT_EQ(otra.id_instalacion, id.id_instalacion);
  EXPECT_EQ(leer(dat()), texto);
}

// A function and not a value, so the platform is built inside the test that uses it.
struct CasoDpapi {
  const char* nombre;
  std::function<PlataformaIdentidad()> plataforma;
};

// Unprotect works but gives one byte less or (the seed followed by) one byte more.
PlataformaIdentidad con_bloque_cambiado(int diferencia) {
  auto p = con_proteccion();
  // bien is a copy of the working function taken before the assignment. Calling p.desproteger from
  // inside would reach this new function, not the old one.
  p.desproteger = [bien = p.desproteger, diferencia](std::span<const std::uint8_t> b) {
    auto r = bien(b);
    // The seed has 32 bytes, so -1 leaves 31 and +1 gives 33. An empty result is passed on as it
    // is.
    if (r) r->resize(r->size() + diferencia, 0x00);
    return r;
  };
  return p;
}

void PrintTo(const CasoDpapi& c, std::ostream* os) { *os << c.nombre; }

class DpapiIlegible : public IdentidadEnDisco, public ::testing::WithParamInterface<CasoDpapi> {};

TEST_P(DpapiIlegible, SeApartaYSeCreaOtraIdentidad) {
  // The first file is written with working protection; the platform of the case comes into play on
  // the second load.
  const auto original = cargar_identidad(carpeta(), con_proteccion());
  const auto contenido = leer(dat());

  const auto p = GetParam().plataforma();
  const auto desde = segundos_ahora();
  const auto nueva = cargar_identidad(carpeta(), p);
  espera_apartado(contenido, desde, segundos_ahora());
  // espera_guardada is not used here: where protecting works but opening does not, the new file
  // could not be read back either, and another load would give one more identity.
  EXPECT_NE(nueva.id_instalacion, original.id_instalacion);
}

// este_sistema_sin_dpapi uses the real functions of the system the tests run on, so it expects one
// that cannot open the "DP" block. The other three can still protect, but do not get the 32 bytes
// back.
INSTANTIATE_TEST_SUITE_P(Casos, DpapiIlegible,
                         ::testing::Values(CasoDpapi{"este_sistema_sin_dpapi", [] { return plataforma_identidad(); }},
                                           CasoDpapi{"otro_usuario_de_windows",
                                                     [] {
                                                       auto p = con_proteccion();
                                                       p.desproteger = [](std::span<const std::uint8_t>) {
                                                         return std::optional<std::vector<std::uint8_t>>();
                                                       };
                                                       return p;
                                                     }},
                                           CasoDpapi{"devuelve_31_bytes", [] { return con_bloque_cambiado(-1); }},
                                           CasoDpapi{"devuelve_33_bytes", [] { return con_bloque_cambiado(+1); }}),
                         [](const auto& info) { return std::string(info.param.nombre); });

// The temporary name is taken by a folder that rename cannot replace.
void bloquear_temporal(const fs::path& carpeta) {
  fs::create_directory(carpeta / "identidad.dat.tmp");
  // The file inside matters: an empty folder could be removed with a plain delete, one with
  // content cannot.
  escribir(carpeta / "identidad.dat.tmp" / "ocupado", "x");
}

TEST_F(IdentidadEnDisco, SinPoderEscribirCadaArranqueTraeOtraIdentidad) {
  bloquear_temporal(carpeta());
  const auto p = en_equipo("equipo-a");
  const auto primera = cargar_identidad(carpeta(), p);
  const auto segunda = cargar_identidad(carpeta(), p);
  // Both calls still return a usable identity. Failing to save does not stop the start; it just
  // means the next one finds nothing and makes another.
  EXPECT_NE(primera.id_instalacion, segunda.id_instalacion);
  EXPECT_FALSE(fs::exists(dat()));
}

TEST_F(IdentidadEnDisco, EscrituraTemporalFallidaDejaElArchivoViejo) {
  const auto p = en_equipo("equipo-a");
  cargar_identidad(carpeta(), p);
  // The 0xFF byte makes the file invalid UTF-8, the case in which it is overwritten and not set
  // aside. That is the path where a failed write could cost the old content.
  const auto viejo = cambiar(leer(dat()), "{\n", "{\n  \"nota\": \"\xFF\",\n");
  escribir(dat(), viejo);
  // Blocked only now, because the first load above needed the temporary name to write its file.
  bloquear_temporal(carpeta());

  cargar_identidad(carpeta(), p);
  // The old bytes are still there, so the new content goes to the temporary name first and
  // identidad.dat is not opened for writing before that succeeds.
  EXPECT_EQ(leer(dat()), viejo);
}

// An absent value means that the file is not created at all; an empty string creates a file
// without content.
struct CasoIdEquipo {
  const char* nombre;
  std::optional<std::string> primero;
  std::optional<std::string> segundo;
  const char* esperado;
};

void PrintTo(const CasoIdEquipo& c, std::ostream* os) { *os << c.nombre; }

class IdEquipoLinux : public ::testing::TestWithParam<CasoIdEquipo> {};

TEST_P(IdEquipoLinux, TomaElPrimerArchivoConContenido) {
  CarpetaTemporal tmp;
  const auto& c = GetParam();
  // Both paths are arguments of id_equipo_linux, so the test can use its own files in place of the
  // system's.
  const auto primero = tmp.ruta() / "machine-id";
  const auto segundo = tmp.ruta() / "dbus-machine-id";
  if (c.primero) escribir(primero, *c.primero);
  if (c.segundo) escribir(segundo, *c.segundo);
  EXPECT_EQ(id_equipo_linux(primero, segundo), c.esperado);
}

// White space is cut at both ends but kept inside, as in "a b". A file with nothing but white
// space counts as empty and the second one is tried. When neither gives anything the result is a
// fixed text, so the caller still gets an identifier that is not empty.
INSTANTIATE_TEST_SUITE_P(Casos, IdEquipoLinux,
                         ::testing::Values(CasoIdEquipo{"primero", "4f1c0a9e7d2b\n", "otro", "4f1c0a9e7d2b"},
                                           CasoIdEquipo{"primero_recortado", " \t4f1c \r\n", std::nullopt, "4f1c"},
                                           CasoIdEquipo{"espacios_interiores_se_quedan", " a b\n", "otro", "a b"},
                                           CasoIdEquipo{"primero_vacio", "", "9e7d\n", "9e7d"},
                                           CasoIdEquipo{"primero_en_blanco", " \n\t\n", "  9e7d  ", "9e7d"},
                                           CasoIdEquipo{"primero_ausente", std::nullopt, "9e7d", "9e7d"},
                                           CasoIdEquipo{"ambos_en_blanco", "\n", " ", "equipo-sin-identificador"},
                                           CasoIdEquipo{"ninguno", std::nullopt, std::nullopt,
                                                        "equipo-sin-identificador"}),
                         [](const auto& info) { return std::string(info.param.nombre); });

}  // namespace
}  // namespace velantro
