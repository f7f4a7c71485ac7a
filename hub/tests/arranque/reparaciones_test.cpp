// The start-up repairs: which stored codes and appearance settings are rewritten, and that the
// repair batch is one transaction that is dropped whole when refused.
#include "arranque/reparaciones.hpp"

#include <gtest/gtest.h>

#include <string>

#include "reglas/secretos.hpp"
#include "soporte/caja_prueba.hpp"

namespace velantro {
namespace {

using namespace pruebas;

// Passed to operaciones_de_reparacion as its hash so the expected batches can be written out in
// full: "1234" becomes "pbkdf2$h:1234". The result keeps the "pbkdf2$" prefix, which the cases
// below show is taken as already protected.
std::string falso_hash(std::string_view c) { return "pbkdf2$h:" + std::string(c); }

// Has the length and alphabet of a bare SHA-256 digest in hex. The cases use it to show that a
// code of this form is left alone, not hashed a second time.
const std::string HEX64(64, 'a');
// Spliced into the settings of a case so that the version alone gives no reason to rewrite them.
// What then appears in the batch comes from the codes only.
constexpr const char* AL_DIA = R"("versionApariencia":2)";

// One input and the batch expected from it. `ops` is compared as canonical text, so it must be
// written without spaces and with its keys in alphabetical order ("filas", "tabla", "tipo"); any
// other spelling of the same JSON fails.
struct CasoReparacion {
  const char* nombre;
  std::string registro;  // {"ajustes": ..., "empleados": [...]}
  std::string ops;       // the repair batch in its list form
};

class Reparacion : public ::testing::TestWithParam<CasoReparacion> {};

// Works on JSON alone, with no store: the register goes in as one document and the batch comes out
// as a value. "[]" means nothing needs repair.
TEST_P(Reparacion, SoloLoQueHaceFalta) {
  const auto ops = operaciones_de_reparacion(J(GetParam().registro), falso_hash);
  EXPECT_EQ(texto_canonico(ops_a_json(ops)), GetParam().ops);
}

// The palette that gets replaced. Its object is left open on purpose: each case closes it with "}"
// or first adds a key, as the "extra" one does. Hex digits are matched by case, so "#B7E0A5" in
// place of "#b7e0a5" keeps the old palette.
const std::string OLD_COLORS =
    R"("colores":{"p1":"#b7e0a5","p2":"#8fd3a4","p3":"#e5d9a8","fondo":"#0e1a14","panel":"#17271f")";
// What the old palette turns into, already closed and in canonical key order because it only
// appears in expected batches. The colours are replaced as a whole, so an "extra" key beside the
// old ones does not survive.
const std::string NEW_COLORS =
    R"("colores":{"fondo":"#f4f1ea","p1":"#b4532a","p2":"#2f5d8a","p3":"#c9892f","panel":"#ffffff"})";

// Pairs of cases mark each border. A numeric code is hashed in the settings (5678 gives
// "pbkdf2$h:5678") but left alone in an employee. An employee id that is missing or not text gives
// a row with id "", which the store refuses later. Version 2.0 counts as out of date because it is
// not an integer, while 3 leaves everything as it is. A null "fondo" lets the palette change, but
// "foto" keeps it and only the version is added. Settings that are not an object are skipped, yet
// the employees are still repaired.
INSTANTIATE_TEST_SUITE_P(
    Casos, Reparacion,
    ::testing::Values(
        CasoReparacion{
            "codigo_de_empleado_en_claro",
            std::string(R"({"ajustes":{)") + AL_DIA +
                R"(},"empleados":[{"id":"e1","codigo":"1234","nombre":"Ana"},{"id":"e2","codigo":"pbkdf2$x"}]})",
            R"([{"filas":[{"datos":{"codigo":"pbkdf2$h:1234","id":"e1","nombre":"Ana"},"id":"e1"}],"tabla":"empleados","tipo":"upsert"}])"},
        CasoReparacion{"codigos_que_no_se_tocan",
                       std::string(R"({"ajustes":{)") + AL_DIA +
                           R"(},"empleados":[{"id":"a","codigo":""},{"id":"b"},{"id":"c","codigo":1234},)" +
                           R"({"id":"d","codigo":"pbkdf2$60000$00$11"},{"id":"e","codigo":")" + HEX64 + R"("}]})",
                       "[]"},
        CasoReparacion{
            "id_que_no_es_texto",
            std::string(R"({"ajustes":{)") + AL_DIA + R"(},"empleados":[{"id":7,"codigo":"9999"}]})",
            R"([{"filas":[{"datos":{"codigo":"pbkdf2$h:9999","id":7},"id":""}],"tabla":"empleados","tipo":"upsert"}])"},
        CasoReparacion{
            "empleado_sin_id", std::string(R"({"ajustes":{)") + AL_DIA + R"(},"empleados":[{"codigo":"9999"}]})",
            R"([{"filas":[{"datos":{"codigo":"pbkdf2$h:9999"},"id":""}],"tabla":"empleados","tipo":"upsert"}])"},
        CasoReparacion{"todo_protegido_y_al_dia",
                       std::string(R"({"ajustes":{)") + AL_DIA +
                           R"(,"seguridad":{"codigoAutorizacion":"pbkdf2$a"},"codigoPanelVentas":")" + HEX64 +
                           R"(","checador":{"codigo":""}},"empleados":[]})",
                       "[]"},
        CasoReparacion{
            "codigos_de_ajustes_en_claro",
            std::string(R"({"ajustes":{)") + AL_DIA +
                R"(,"seguridad":{"codigoAutorizacion":"1234","otro":1},"codigoPanelVentas":5678,"checador":{"codigo":"4321"}},"empleados":[]})",
            R"([{"filas":[{"datos":{"checador":{"codigo":"pbkdf2$h:4321"},"codigoPanelVentas":"pbkdf2$h:5678",)"
            R"("seguridad":{"codigoAutorizacion":"pbkdf2$h:1234","otro":1},"versionApariencia":2},"id":"unico"}],"tabla":"ajustes","tipo":"upsert"}])"},
        CasoReparacion{
            "solo_falta_la_version", R"({"ajustes":{"plantillaId":"azul"}})",
            R"([{"filas":[{"datos":{"plantillaId":"azul","versionApariencia":2},"id":"unico"}],"tabla":"ajustes","tipo":"upsert"}])"},
        CasoReparacion{
            "paleta_vieja_pasa_a_marfil",
            R"({"ajustes":{"plantillaId":"bosque",)" + OLD_COLORS + R"(,"extra":"#000000"},"fondo":null}})",
            R"([{"filas":[{"datos":{)" + NEW_COLORS +
                R"(,"fondo":null,"plantillaId":"marfil","versionApariencia":2},"id":"unico"}],"tabla":"ajustes","tipo":"upsert"}])"},
        CasoReparacion{
            "paleta_vieja_sin_plantilla", R"({"ajustes":{)" + OLD_COLORS + R"(},"versionApariencia":1}})",
            R"([{"filas":[{"datos":{)" + NEW_COLORS +
                R"(,"plantillaId":"marfil","versionApariencia":2},"id":"unico"}],"tabla":"ajustes","tipo":"upsert"}])"},
        CasoReparacion{
            "mayusculas_conservan_la_paleta",
            R"({"ajustes":{"plantillaId":"bosque","colores":{"p1":"#B7E0A5","p2":"#8fd3a4","p3":"#e5d9a8","fondo":"#0e1a14","panel":"#17271f"}}})",
            R"([{"filas":[{"datos":{"colores":{"fondo":"#0e1a14","p1":"#B7E0A5","p2":"#8fd3a4","p3":"#e5d9a8","panel":"#17271f"},)"
            R"("plantillaId":"bosque","versionApariencia":2},"id":"unico"}],"tabla":"ajustes","tipo":"upsert"}])"},
        CasoReparacion{
            "con_fondo_propio_se_conserva", R"({"ajustes":{"fondo":"foto",)" + OLD_COLORS + R"(}}})",
            R"([{"filas":[{"datos":{"colores":{"fondo":"#0e1a14","p1":"#b7e0a5","p2":"#8fd3a4","p3":"#e5d9a8","panel":"#17271f"},)"
            R"("fondo":"foto","versionApariencia":2},"id":"unico"}],"tabla":"ajustes","tipo":"upsert"}])"},
        CasoReparacion{
            "version_con_fraccion_se_repara",
            R"({"ajustes":{"plantillaId":"bosque",)" + OLD_COLORS + R"(},"versionApariencia":2.0}})",
            R"([{"filas":[{"datos":{)" + NEW_COLORS +
                R"(,"plantillaId":"marfil","versionApariencia":2},"id":"unico"}],"tabla":"ajustes","tipo":"upsert"}])"},
        CasoReparacion{"version_mayor_no_toca_la_paleta",
                       R"({"ajustes":{"plantillaId":"bosque",)" + OLD_COLORS + R"(},"versionApariencia":3}})", "[]"},
        CasoReparacion{
            "ajustes_que_no_son_objeto", R"({"ajustes":[1],"empleados":[{"id":"e1","codigo":"1234"}]})",
            R"([{"filas":[{"datos":{"codigo":"pbkdf2$h:1234","id":"e1"},"id":"e1"}],"tabla":"empleados","tipo":"upsert"}])"}),
    [](const auto& i) { return std::string(i.param.nombre); });

// Runs reparar_datos_guardados against a stored register, where the suite above only looks at the
// batch. Rows are seeded at AHORA_PRUEBA; a test that moves `ahora` forward can then tell a
// rewritten row by its time.
class ReparacionAlArrancar : public CajaPrueba {
 public:
  // The write time of one row. It shows whether a row was written at all, which comparing its
  // content cannot do when the same text is saved again.
  std::int64_t actualizado(const std::string& tabla, const std::string& id) {
    return entero("select actualizado from " + tabla + " where id = '" + id + "'");
  }
};

TEST_F(ReparacionAlArrancar, ReescribeCodigosEnClaroYLaVersion) {
  guardar("ajustes", "unico", J(R"({"seguridad":{"codigoAutorizacion":"2468"}})"));
  guardar("empleados", "e1", J(R"({"id":"e1","nombre":"Ana","codigo":"1234"})"));
  guardar("empleados", "e2", J(R"({"id":"e2","nombre":"Luis","codigo":""})"));
  // Moved after seeding and before the repair, so a row written by the repair carries 1000 more
  // than one that was only seeded.
  ahora = AHORA_PRUEBA + 1000;
  reparar_datos_guardados(h());
  const Json e1 = *leer("empleados", "e1");
  ASSERT_TRUE(e1["codigo"].is_string());
  // rfind with position 0 can only match at the start, so this asks whether the text begins with
  // the prefix.
  EXPECT_EQ(e1["codigo"].get<std::string>().rfind("pbkdf2$", 0), 0u);
  // The repair uses its own hash here, not falso_hash, so the stored text cannot be written down
  // beforehand. What matters is that the employee's old code still opens it.
  EXPECT_TRUE(verificar_codigo(e1["codigo"].get<std::string>(), "1234"));
  EXPECT_EQ(actualizado("empleados", "e1"), AHORA_PRUEBA + 1000);
  EXPECT_EQ(actualizado("empleados", "e2"), AHORA_PRUEBA);  // not rewritten
  const Json a = *leer("ajustes", "unico");
  EXPECT_TRUE(verificar_codigo(a["seguridad"]["codigoAutorizacion"].get<std::string>(), "2468"));
  EXPECT_EQ(a["versionApariencia"], 2);
  EXPECT_TRUE(eventos().empty());                          // neither broadcast
  EXPECT_EQ(entero("select count(*) from bitacora"), 0);   // nor logged
  EXPECT_EQ(entero("select count(*) from cola_nube"), 0);  // no cloud saved
}

// Repairing something else of the settings writes the whole document: an old bare SHA-256 code
// in it must come out as it was, still taking its code.
TEST_F(ReparacionAlArrancar, UnDigestoViejoSobreviveALaReparacionDeAjustes) {
  const std::string digesto = sha256_hex("7531");
  // There is no versionApariencia, so the settings are due a rewrite for a reason that has nothing
  // to do with the code.
  guardar("ajustes", "unico", Json{{"codigoPanelVentas", digesto}, {"plantillaId", "azul"}});
  reparar_datos_guardados(h());
  const Json a = *leer("ajustes", "unico");
  EXPECT_EQ(a["versionApariencia"], 2);  // the repair did write the settings
  // Hashing the digest again would also give a protected-looking value, but "7531" would no longer
  // match it. Hence both checks: unchanged text, and the code still accepted.
  EXPECT_EQ(a["codigoPanelVentas"], digesto);
  EXPECT_TRUE(verificar_codigo(a["codigoPanelVentas"].get<std::string>(), "7531"));
}

// Both rows are already in their final form. The clock is moved as above, so even a rewrite with
// identical content would show in `actualizado`.
TEST_F(ReparacionAlArrancar, SinNadaQueRepararNoEscribe) {
  guardar("ajustes", "unico", J(R"({"versionApariencia":2})"));
  guardar("empleados", "e1", J(R"({"id":"e1","codigo":"pbkdf2$60000$00$11"})"));
  ahora = AHORA_PRUEBA + 1000;
  reparar_datos_guardados(h());
  EXPECT_EQ(actualizado("ajustes", "unico"), AHORA_PRUEBA);
  EXPECT_EQ(actualizado("empleados", "e1"), AHORA_PRUEBA);
}

// Without a row in ajustes the repair does not touch the employees either: the same plain "1234"
// that is hashed in the first test stays as it was.
TEST_F(ReparacionAlArrancar, RegistroVacioNoSeRepara) {
  guardar("empleados", "e1", J(R"({"id":"e1","codigo":"1234"})"));
  reparar_datos_guardados(h());
  EXPECT_EQ(leer("empleados", "e1")->at("codigo"), "1234");
}

TEST_F(ReparacionAlArrancar, UnaFilaRechazadaDejaTodoComoEstaba) {
  guardar("ajustes", "unico", J(R"({"plantillaId":"azul"})"));
  guardar("empleados", "e1", J(R"({"id":"e1","codigo":"1234"})"));
  // The row is stored under "x", but the repair takes the id from the document. There it is the
  // number 5, so the repair row gets id "" and is refused.
  guardar("empleados", "x", J(R"({"id":5,"codigo":"9999"})"));  // its repair row has no id
  reparar_datos_guardados(h());
  // e1 and the settings were both valid repairs in the same batch. They stay untouched because the
  // refused row takes the whole transaction with it.
  EXPECT_EQ(leer("empleados", "e1")->at("codigo"), "1234");
  EXPECT_FALSE(leer("ajustes", "unico")->contains("versionApariencia"));
  // The next start tries again, and fails the same way: nothing is half written.
  reparar_datos_guardados(h());
  EXPECT_EQ(leer("empleados", "e1")->at("codigo"), "1234");
}

TEST_F(ReparacionAlArrancar, ConNubeLaReparacionSeEncola) {
  h().config.con([](Config& c) { c.nube = ConfigNube{"https://nube", "llave", "a@b.mx", "x"}; });
  guardar("ajustes", "unico", J(R"({"plantillaId":"azul"})"));
  reparar_datos_guardados(h());
  // With a cloud configured the repair leaves one queued operation, for the settings. The first
  // test, without one, expects the queue to be empty.
  EXPECT_EQ(textos("select json_extract(op, '$.tabla') from cola_nube"), std::vector<std::string>{"ajustes"});
}

TEST_F(ReparacionAlArrancar, OlvidaLosLotesDeMasDeCatorceDias) {
  h().bd.con([&](bd::Conexion& c) {
    // The three ages sit around the limit: one millisecond past it is forgotten, exactly at it is
    // kept.
    ASSERT_TRUE(bd::anotar_lote(c, "viejo", "digesto", AHORA_PRUEBA - bd::VIDA_LOTE_MS - 1).has_value());
    ASSERT_TRUE(bd::anotar_lote(c, "justo", "digesto", AHORA_PRUEBA - bd::VIDA_LOTE_MS).has_value());
    ASSERT_TRUE(bd::anotar_lote(c, "nuevo", "digesto", AHORA_PRUEBA - 1).has_value());
  });
  reparar_datos_guardados(h());  // an empty register: the ids are forgotten all the same
  // The vector is wrapped in parentheses because the macro would otherwise split its arguments at
  // the comma inside the braces.
  EXPECT_EQ(textos("select id from lotes_aplicados order by id"), (std::vector<std::string>{"justo", "nuevo"}));
}

}  // namespace
}  // namespace velantro
