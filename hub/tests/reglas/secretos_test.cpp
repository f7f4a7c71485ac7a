// Secret texts, code checks and the two document filters, alone and inside batches.
#include "reglas/secretos.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "comun/cripto.hpp"
#include "comun/guardado.hpp"
#include "soporte/fuentes.hpp"
#include "soporte/registro_prueba.hpp"

namespace velantro {
namespace {

using namespace pruebas;

// Few iterations: these fixtures only need the form, not the cost.
const std::array<std::uint8_t, 4> SAL{0xa1, 0xb2, 0x03, 0xff};
// Secret text of "1234" made with 1000 rounds. hash_secreto writes 60000, so a row that still
// holds this exact text was left alone, and one that does not was hashed again.
const std::string BARATO = derivar_pbkdf2("1234", SAL, 1000);

// The text has four parts split by $: scheme, rounds, salt in hex and digest in hex. With the
// 4-byte salt the prefix is 7 + 5 + 9 = 21 characters, and the 32-byte digest adds 64.
// hash_secreto uses a 16-byte salt, so its length is 13 + 32 + 1 + 64 = 110.
TEST(Secretos, FormaEscrita) {
  EXPECT_EQ(BARATO.substr(0, 21), "pbkdf2$1000$a1b203ff$");
  EXPECT_EQ(BARATO.size(), 21u + 64u);
  const std::string nuevo = hash_secreto("1234");
  EXPECT_EQ(nuevo.size(), 110u);
  EXPECT_EQ(nuevo.substr(0, 13), "pbkdf2$60000$");
}

// The code-match cases the page's tests run too (config/casos/codigos.json): one table, two implementations.
TEST(Secretos, VerificarCasosCompartidosConLaWeb) {
  const Json v = pruebas::json_de_fuentes("config/casos/codigos.json");
  ASSERT_TRUE(v.is_object());
  const Json casos = v.value("casos", Json::array());
  // A table without casos, or cut short, would let the loop pass with little or nothing checked,
  // so a minimum size is required first.
  ASSERT_GE(casos.size(), 20u);
  for (const Json& c : casos) {
    const std::string nombre = c.value("nombre", "");
    // A case that leaves out a text field is read as having it empty, and one that leaves out
    // coincide expects no match.
    EXPECT_EQ(verificar_codigo(c.value("guardado", ""), c.value("codigo", "")), c.value("coincide", false)) << nombre;
  }
}

// The vectors the page's tests check with and without crypto.subtle (config/casos/hashes.json).
TEST(Secretos, VectoresCompartidosConLaWeb) {
  const Json v = pruebas::json_de_fuentes("config/casos/hashes.json");
  ASSERT_TRUE(v.is_object());
  // Both lists must exist before the loops: v is const, and operator[] on a const Json with an
  // absent key is undefined behaviour. The checks also keep an empty list from passing with
  // nothing compared.
  ASSERT_FALSE(v.value("sha256", Json::array()).empty());
  ASSERT_FALSE(v.value("pbkdf2", Json::array()).empty());
  for (const Json& c : v["sha256"]) EXPECT_EQ(sha256_hex(c["texto"].get<std::string>()), c["hex"]) << c["texto"];
  for (const Json& c : v["pbkdf2"]) {
    const auto sal = de_hex(c["sal"].get<std::string>());
    // The salt is dereferenced below, so one that does not decode ends the test here.
    ASSERT_TRUE(sal.has_value());
    const std::string codigo = c["codigo"].get<std::string>();
    const std::string secreto = derivar_pbkdf2(codigo, *sal, c["iteraciones"].get<std::uint32_t>());
    EXPECT_EQ(secreto, c["secreto"]);
    // The digest is what follows the last $. Comparing it apart helps tell a wrong derivation from
    // a wrong layout of the text.
    EXPECT_EQ(secreto.substr(secreto.rfind('$') + 1), c["hex"]);
    // Here the text comes from the table and not from the derivation above, so reading a secret is
    // tested as well as writing one.
    EXPECT_TRUE(verificar_codigo(c["secreto"].get<std::string>(), codigo));
  }
}

// Each hash gets its own salt, so equal codes give different texts. Comparing two stored texts
// therefore cannot tell whether two people share a code; the code itself has to be tried with
// verificar_codigo.
TEST(Secretos, DosHashesDelMismoCodigoDifierenYAmbosCoinciden) {
  const std::string a = hash_secreto("8520"), b = hash_secreto("8520");
  EXPECT_NE(a, b);
  EXPECT_TRUE(verificar_codigo(a, "8520"));
  EXPECT_TRUE(verificar_codigo(b, "8520"));
}

// Three values count as "no new secret": null, empty text and exactly six asterisks, the mask
// ocultar_secretos writes. Five or seven asterisks, the text "0" and the empty or false values of
// other types are taken as real content.
TEST(Secretos, VacioUOculto) {
  for (const char* v : {"null", R"("")", R"("******")"}) EXPECT_TRUE(vacio_u_oculto(J(v))) << v;
  for (const char* v : {R"("*****")", R"("*******")", R"("0")", "0", "false", "[]", "{}"})
    EXPECT_FALSE(vacio_u_oculto(J(v))) << v;
}

// documento is parsed, but esperado is compared as text with the canonical form, so it has to be
// written with its keys in alphabetical order and without spaces.
struct CasoOcultar {
  const char* nombre;
  const char* tabla;
  const char* documento;
  const char* esperado;
};

class Ocultar : public ::testing::TestWithParam<CasoOcultar> {};

TEST_P(Ocultar, CopiaParaAparatos) {
  const Json original = J(GetParam().documento);
  const Json copia = ocultar_secretos(GetParam().tabla, original);
  EXPECT_EQ(texto_canonico(copia), GetParam().esperado);
  // The input is parsed afresh for this comparison, which shows that the filter works on a copy
  // and leaves the caller's document with its secrets.
  EXPECT_TRUE(json_iguales(original, J(GetParam().documento)));
}

// In settings a secret becomes "", except codigoRecuperacion, which becomes the six-asterisk mask
// if it held something, so a screen can tell that one exists. The token gets tieneToken beside it
// for the same purpose. claveSuperAdmin is added as "" even where the document had none, while a
// null codigoPanelVentas stays null. Employees lose codigo altogether and get tieneCodigo. The
// mesas case has the same field names and comes out untouched, so the table name decides what is
// hidden.
INSTANTIATE_TEST_SUITE_P(
    Casos, Ocultar,
    ::testing::Values(
        CasoOcultar{
            "ajustes_completos", "ajustes",
            R"({"seguridad":{"codigoAutorizacion":"pbkdf2$x","pide":{}},"codigoPanelVentas":"p","checador":{"codigo":"c"},)"
            R"("claveSuperAdmin":"abc","codigoRecuperacion":"pbkdf2$y","facturacion":{"servicio":{"token":"tk","url":"u"}}})",
            R"({"checador":{"codigo":""},"claveSuperAdmin":"","codigoPanelVentas":"","codigoRecuperacion":"******",)"
            R"("facturacion":{"servicio":{"tieneToken":true,"token":"","url":"u"}},"seguridad":{"codigoAutorizacion":"","pide":{}}})"},
        CasoOcultar{
            "ajustes_sin_secretos", "ajustes",
            R"({"negocio":{"nombre":"x"},"codigoPanelVentas":null,"codigoRecuperacion":""})",
            R"({"claveSuperAdmin":"","codigoPanelVentas":null,"codigoRecuperacion":"","negocio":{"nombre":"x"}})"},
        CasoOcultar{"ajustes_servicio_sin_token", "ajustes", R"({"facturacion":{"servicio":{}}})",
                    R"({"claveSuperAdmin":"","facturacion":{"servicio":{"tieneToken":false,"token":""}}})"},
        CasoOcultar{"empleado_con_codigo", "empleados", R"({"id":"e1","codigo":"pbkdf2$z"})",
                    R"({"id":"e1","tieneCodigo":true})"},
        CasoOcultar{"empleado_sin_codigo", "empleados", R"({"id":"e1","codigo":""})",
                    R"({"id":"e1","tieneCodigo":false})"},
        CasoOcultar{"otra_tabla_igual", "mesas", R"({"codigo":"1234","token":"t"})",
                    R"({"codigo":"1234","token":"t"})"}),
    [](const auto& info) { return std::string(info.param.nombre); });

// The third argument of fila is the row as it was before, and it holds the old code, so the copy
// drops it whole. The delete carries ids and no documents, and passes through as it is.
TEST(Secretos, OcultarOpsCopiaIdsYQuitaAntes) {
  std::vector<Operacion> ops{upsert("empleados", {fila("e1", R"({"codigo":"x"})", R"({"codigo":"viejo"})")}),
                             borrar("mesas", {"m1"})};
  EXPECT_EQ(texto_ops(ocultar_secretos_ops(ops)),
            R"([{"filas":[{"datos":{"tieneCodigo":true},"id":"e1"}],"tabla":"empleados","tipo":"upsert"},)"
            R"({"ids":["m1"],"tabla":"mesas","tipo":"delete"}])");
  // The batch that was passed in still has its earlier row; the copy alone loses it.
  EXPECT_TRUE(ops[0].filas->front().antes.has_value());
}

// ---- proteger_secretos ----

class Proteger : public RegistroPrueba {
 protected:
  // Supplies the test connection and defaults to a device's write; sistema = true stands for the
  // hub's own. nuevo is changed in place and is what the tests read afterwards, while the result
  // tells whether the write was accepted. An empty guardado means there is no stored row.
  Hecho proteger(std::string_view tabla, Json& nuevo, std::optional<Json> guardado, bool sistema = false) {
    return proteger_secretos(c, tabla, nuevo, guardado, sistema);
  }
};

// Each hashed secret ends in its own letters (aa, bb, cc, dd), so a mix-up between fields shows in
// the expected text. facturacion.servicio has a token but no url, and the address cases below
// depend on that.
const Json AJUSTES_GUARDADOS = J(
    R"({"seguridad":{"codigoAutorizacion":"pbkdf2$1$00$aa"},"codigoPanelVentas":"pbkdf2$1$00$bb","checador":{"codigo":"pbkdf2$1$00$cc"},)"
    R"("claveSuperAdmin":"super","codigoRecuperacion":"pbkdf2$1$00$dd","facturacion":{"servicio":{"token":"tk"}}})");

// Feeds the output of one filter to the other, as when a device saves settings it received. The
// result must equal the stored document: empties and masks turn back into the stored secrets, and
// the added tieneToken is gone.
TEST_F(Proteger, AjustesDevueltosTalComoSeRecibieronConservanCadaSecreto) {
  Json nuevo = ocultar_secretos("ajustes", AJUSTES_GUARDADOS);
  ASSERT_TRUE(proteger("ajustes", nuevo, AJUSTES_GUARDADOS).has_value());
  EXPECT_EQ(texto_canonico(nuevo), texto_canonico(AJUSTES_GUARDADOS));
}

struct CasoAjustes {
  const char* nombre;
  const char* nuevo;
  bool sistema;
  const char* esperado;
};

// WithParamInterface adds the parameter without a second testing::Test base, which TestWithParam
// would bring in beside the one Proteger already has.
class ProtegerAjustes : public Proteger, public ::testing::WithParamInterface<CasoAjustes> {};

// Whole documents can be compared because no case here makes a fresh hash. Hashes have a random
// salt and are checked with verificar_codigo in later tests.
TEST_P(ProtegerAjustes, SinHashNuevo) {
  Json nuevo = J(GetParam().nuevo);
  ASSERT_TRUE(proteger("ajustes", nuevo, AJUSTES_GUARDADOS, GetParam().sistema).has_value());
  EXPECT_EQ(texto_canonico(nuevo), GetParam().esperado);
}

// With {} from a device, the three settings codes and claveSuperAdmin are put back, but
// codigoRecuperacion and facturacion are not added. When the hub writes, an absent claveSuperAdmin
// stays absent. A null codigoRecuperacion is kept as null, whereas "" or the mask brings back the
// stored text. A device's "mia" and "1111" give way to the stored values, though its new token is
// accepted. The stored servicio has no url, so sending one counts as a change, and the empty token
// stays empty instead of turning into "tk".
INSTANTIATE_TEST_SUITE_P(
    Casos, ProtegerAjustes,
    ::testing::Values(
        CasoAjustes{
            "nada_enviado_conserva_lo_guardado", "{}", false,
            R"({"checador":{"codigo":"pbkdf2$1$00$cc"},"claveSuperAdmin":"super","codigoPanelVentas":"pbkdf2$1$00$bb",)"
            R"("seguridad":{"codigoAutorizacion":"pbkdf2$1$00$aa"}})"},
        CasoAjustes{
            "el_guardado_devuelto_se_queda", R"({"codigoPanelVentas":"pbkdf2$1$00$bb","codigoRecuperacion":null})",
            false,
            R"({"checador":{"codigo":"pbkdf2$1$00$cc"},"claveSuperAdmin":"super","codigoPanelVentas":"pbkdf2$1$00$bb",)"
            R"("codigoRecuperacion":null,"seguridad":{"codigoAutorizacion":"pbkdf2$1$00$aa"}})"},
        CasoAjustes{
            "aparato_no_pone_clave_ni_recuperacion",
            R"({"claveSuperAdmin":"mia","codigoRecuperacion":"1111","facturacion":{"servicio":{"token":"nuevo","tieneToken":true}}})",
            false,
            R"({"checador":{"codigo":"pbkdf2$1$00$cc"},"claveSuperAdmin":"super","codigoPanelVentas":"pbkdf2$1$00$bb",)"
            R"("codigoRecuperacion":"pbkdf2$1$00$dd","facturacion":{"servicio":{"token":"nuevo"}},"seguridad":{"codigoAutorizacion":"pbkdf2$1$00$aa"}})"},
        CasoAjustes{
            "la_caja_si",
            R"({"claveSuperAdmin":"mia","codigoRecuperacion":"pbkdf2$1$00$ee","codigoPanelVentas":"pbkdf2$1$00$ff"})",
            true,
            R"({"checador":{"codigo":"pbkdf2$1$00$cc"},"claveSuperAdmin":"mia","codigoPanelVentas":"pbkdf2$1$00$ff",)"
            R"("codigoRecuperacion":"pbkdf2$1$00$ee","seguridad":{"codigoAutorizacion":"pbkdf2$1$00$aa"}})"},
        // Pulled back from the cloud, which holds them emptied or masked: the stored ones stay.
        CasoAjustes{
            "la_caja_trae_vacios_de_la_nube", R"({"claveSuperAdmin":"","codigoRecuperacion":"******"})", true,
            R"({"checador":{"codigo":"pbkdf2$1$00$cc"},"claveSuperAdmin":"super","codigoPanelVentas":"pbkdf2$1$00$bb",)"
            R"("codigoRecuperacion":"pbkdf2$1$00$dd","seguridad":{"codigoAutorizacion":"pbkdf2$1$00$aa"}})"},
        CasoAjustes{"la_caja_trae_recuperacion_vacia", R"({"codigoRecuperacion":""})", true,
                    R"({"checador":{"codigo":"pbkdf2$1$00$cc"},"codigoPanelVentas":"pbkdf2$1$00$bb",)"
                    R"("codigoRecuperacion":"pbkdf2$1$00$dd","seguridad":{"codigoAutorizacion":"pbkdf2$1$00$aa"}})"},
        CasoAjustes{"la_caja_borra_la_recuperacion_con_nulo", R"({"codigoRecuperacion":null})", true,
                    R"({"checador":{"codigo":"pbkdf2$1$00$cc"},"codigoPanelVentas":"pbkdf2$1$00$bb",)"
                    R"("codigoRecuperacion":null,"seguridad":{"codigoAutorizacion":"pbkdf2$1$00$aa"}})"},
        // The stamping token follows its address for the hub's own writes too.
        CasoAjustes{
            "la_caja_cambia_la_url_sin_token", R"({"facturacion":{"servicio":{"url":"https://otra.mx","token":""}}})",
            true,
            R"({"checador":{"codigo":"pbkdf2$1$00$cc"},"codigoPanelVentas":"pbkdf2$1$00$bb",)"
            R"("facturacion":{"servicio":{"token":"","url":"https://otra.mx"}},"seguridad":{"codigoAutorizacion":"pbkdf2$1$00$aa"}})"},
        CasoAjustes{
            "la_caja_misma_url_token_oculto", R"({"facturacion":{"servicio":{"token":"******"}}})", true,
            R"({"checador":{"codigo":"pbkdf2$1$00$cc"},"codigoPanelVentas":"pbkdf2$1$00$bb",)"
            R"("facturacion":{"servicio":{"token":"tk"}},"seguridad":{"codigoAutorizacion":"pbkdf2$1$00$aa"}})"},
        CasoAjustes{
            "la_caja_url_nueva_con_su_token",
            R"({"facturacion":{"servicio":{"url":"https://otra.mx","token":"nuevo"}}})", true,
            R"({"checador":{"codigo":"pbkdf2$1$00$cc"},"codigoPanelVentas":"pbkdf2$1$00$bb",)"
            R"("facturacion":{"servicio":{"token":"nuevo","url":"https://otra.mx"}},"seguridad":{"codigoAutorizacion":"pbkdf2$1$00$aa"}})"},
        CasoAjustes{
            "token_oculto_vuelve_al_guardado", R"({"facturacion":{"servicio":{"token":"******","tieneToken":true}}})",
            false,
            R"({"checador":{"codigo":"pbkdf2$1$00$cc"},"claveSuperAdmin":"super","codigoPanelVentas":"pbkdf2$1$00$bb",)"
            R"("facturacion":{"servicio":{"token":"tk"}},"seguridad":{"codigoAutorizacion":"pbkdf2$1$00$aa"}})"}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST(Secretos, LoQueSubeALaNubeNoLlevaTokenNiClaveDelProveedor) {
  // Unlike the copy for devices, this one keeps the hashed codes and the recovery text as stored.
  // It empties claveSuperAdmin and the token, and adds no tieneToken.
  EXPECT_EQ(texto_canonico(ajustes_para_nube(AJUSTES_GUARDADOS)),
            R"({"checador":{"codigo":"pbkdf2$1$00$cc"},"claveSuperAdmin":"","codigoPanelVentas":"pbkdf2$1$00$bb",)"
            R"("codigoRecuperacion":"pbkdf2$1$00$dd","facturacion":{"servicio":{"token":""}},)"
            R"("seguridad":{"codigoAutorizacion":"pbkdf2$1$00$aa"}})");
  // Nothing added where nothing was.
  EXPECT_EQ(texto_canonico(ajustes_para_nube(J(R"({"negocio":{"nombre":"Fonda"},"facturacion":{}})"))),
            R"({"facturacion":{},"negocio":{"nombre":"Fonda"}})");
  // A null document stays null and is not turned into an object with empty secrets.
  EXPECT_EQ(ajustes_para_nube(Json()), Json());
}

TEST_F(Proteger, SinNadaGuardadoUnVacioQuedaVacioYUnNuloQuedaNulo) {
  Json nuevo = J(
      R"({"codigoPanelVentas":"******","seguridad":{"codigoAutorizacion":null},"facturacion":{"servicio":{"token":""}}})");
  ASSERT_TRUE(proteger("ajustes", nuevo, std::nullopt).has_value());
  // The mask has no stored text to turn into, so it becomes "" and is not taken for a code.
  // claveSuperAdmin appears as null because a device's write gets the stored value whatever it
  // sent, and here there is none. checador was neither sent nor stored, and is not added.
  EXPECT_EQ(
      texto_canonico(nuevo),
      R"({"claveSuperAdmin":null,"codigoPanelVentas":"","facturacion":{"servicio":{"token":""}},"seguridad":{"codigoAutorizacion":null}})");
}

TEST_F(Proteger, CodigosNuevosDeAjustesSeGuardanComoSecreto) {
  // A plain text, a number, and a secret text that is not the stored one (from a device, so it
  // counts as a new code: the text itself is what gets hashed).
  Json nuevo = J(
      R"({"seguridad":{"codigoAutorizacion":"9876"},"codigoPanelVentas":1234,"checador":{"codigo":"pbkdf2$1$00$99"}})");
  ASSERT_TRUE(proteger("ajustes", nuevo, AJUSTES_GUARDADOS).has_value());
  // Gives empty text for a value that is not a string, so a code left as a number or null does not
  // make get() throw out of the test.
  const auto secreto = [&](std::initializer_list<std::string_view> ruta) {
    const Json& v = bd::valor_en_ruta(nuevo, ruta);
    return v.is_string() ? v.get<std::string>() : std::string();
  };
  EXPECT_TRUE(verificar_codigo(secreto({"seguridad", "codigoAutorizacion"}), "9876"));
  // The number 1234 is hashed as its decimal text. Employee codes are stricter: ProtegerEmpleado
  // expects a number to be refused.
  EXPECT_TRUE(verificar_codigo(secreto({"codigoPanelVentas"}), "1234"));
  EXPECT_TRUE(verificar_codigo(secreto({"checador", "codigo"}), "pbkdf2$1$00$99"));
  // The length worked out in FormaEscrita for hash_secreto: the new code got its full salt and
  // round count.
  EXPECT_EQ(secreto({"codigoPanelVentas"}).size(), 110u);
}

// The same text that a device sends in the test above, now with sistema = true: it is taken as a
// finished secret and stored unchanged.
TEST_F(Proteger, SoloLaCajaGuardaUnTextoSecretoDado) {
  Json nuevo = J(R"({"checador":{"codigo":"pbkdf2$1$00$99"}})");
  ASSERT_TRUE(proteger("ajustes", nuevo, AJUSTES_GUARDADOS, true).has_value());
  EXPECT_EQ(bd::valor_en_ruta(nuevo, {"checador", "codigo"}), "pbkdf2$1$00$99");
}

// The hub's own write sends the stored codes back: an old bare digest stays as it is (hashed
// again, it would no longer take its owner's code), a code kept in the clear gets hashed.
TEST_F(Proteger, LaCajaConservaUnDigestoViejoPeroNoUnCodigoEnClaro) {
  const std::string digesto = sha256_hex("2468");
  // One value in each old form: a bare SHA-256 digest and a code in the clear. Both are sent back
  // equal to what is stored, so equality alone does not decide that a value is kept; its form
  // counts too.
  const Json guardado{{"seguridad", {{"codigoAutorizacion", digesto}}}, {"codigoPanelVentas", "4321"}};
  Json nuevo = guardado;
  ASSERT_TRUE(proteger("ajustes", nuevo, guardado, true).has_value());
  EXPECT_EQ(bd::valor_en_ruta(nuevo, {"seguridad", "codigoAutorizacion"}), digesto);
  const Json& panel = bd::valor_en_ruta(nuevo, {"codigoPanelVentas"});
  ASSERT_TRUE(panel.is_string());
  // The prefix shows that the form changed, and the check after it that the owner's code still
  // opens the result.
  EXPECT_TRUE(panel.get<std::string>().starts_with("pbkdf2$"));
  EXPECT_TRUE(verificar_codigo(panel.get<std::string>(), "4321"));
}

// codigo is JSON source, so 1234 is a number and a text needs its own quotes inside the literal.
// guardado has a meaning just for accepted cases.
struct CasoCodigo {
  const char* nombre;
  const char* codigo;  // JSON
  bool sistema;
  const char* error;     // nullptr: accepted
  const char* guardado;  // the stored `codigo` after the write, nullptr: a new hash
};

class ProtegerEmpleado : public Proteger, public ::testing::WithParamInterface<CasoCodigo> {};

TEST_P(ProtegerEmpleado, Codigo) {
  const auto& caso = GetParam();
  const Json guardado = J(R"({"id":"e1","codigo":"pbkdf2$1$00$aa"})");
  // tieneCodigo is what ocultar_secretos puts in place of the code. It is sent back here to see
  // that it does not reach the stored row.
  Json nuevo = J(R"({"id":"e1","tieneCodigo":true})");
  nuevo["codigo"] = J(caso.codigo);
  auto r = proteger("empleados", nuevo, guardado, caso.sistema);
  if (caso.error) {
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().mensaje, caso.error);
    // es_rechazo is false for a badly formed code and true for the missing rights tested further
    // down, so a caller can tell the two apart.
    EXPECT_FALSE(r.error().es_rechazo());
    return;
  }
  ASSERT_TRUE(r.has_value()) << r.error().mensaje;
  EXPECT_FALSE(nuevo.contains("tieneCodigo"));
  if (caso.guardado) {
    EXPECT_EQ(nuevo["codigo"], caso.guardado);
  } else {
    // A new hash has a random salt and cannot be compared as text, so it is recognised by opening
    // with the code that was sent.
    EXPECT_TRUE(verificar_codigo(nuevo["codigo"].get<std::string>(), J(caso.codigo).get<std::string>()));
  }
}

// A secret text other than the stored one counts as a new code when a device sends it, and so
// fails the digit rule; from the hub it is stored as given. The hub is still bound by the rule for
// anything else, as "12a4" shows. The length limits are tried from outside with 3 and 7 digits and
// at the top with 6. Full-width digits are refused, so the test is for ASCII and not for digits in
// general.
INSTANTIATE_TEST_SUITE_P(
    Casos, ProtegerEmpleado,
    ::testing::Values(
        CasoCodigo{"oculto_conserva", R"("******")", false, nullptr, "pbkdf2$1$00$aa"},
        CasoCodigo{"vacio_conserva", R"("")", false, nullptr, "pbkdf2$1$00$aa"},
        CasoCodigo{"el_guardado_devuelto", R"("pbkdf2$1$00$aa")", false, nullptr, "pbkdf2$1$00$aa"},
        CasoCodigo{"secreto_ajeno_de_aparato", R"("pbkdf2$1$00$bb")", false, "El código debe ser de 4 a 6 dígitos",
                   nullptr},
        CasoCodigo{"secreto_dado_por_la_caja", R"("pbkdf2$1$00$bb")", true, nullptr, "pbkdf2$1$00$bb"},
        CasoCodigo{"numero", "1234", false, "El código debe ser de 4 a 6 dígitos", nullptr},
        CasoCodigo{"tres_digitos", R"("123")", false, "El código debe ser de 4 a 6 dígitos", nullptr},
        CasoCodigo{"siete_digitos", R"("1234567")", false, "El código debe ser de 4 a 6 dígitos", nullptr},
        CasoCodigo{"letra", R"("12a4")", true, "El código debe ser de 4 a 6 dígitos", nullptr},
        CasoCodigo{"digitos_no_ascii", R"("１２３４")", false, "El código debe ser de 4 a 6 dígitos", nullptr},
        CasoCodigo{"seis_digitos", R"("000000")", false, nullptr, nullptr}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST_F(Proteger, EmpleadoNuevoSinCodigoQuedaConVacio) {
  Json nuevo = J(R"({"id":"e9","codigo":"******"})");
  ASSERT_TRUE(proteger("empleados", nuevo, std::nullopt).has_value());
  // With no stored row the mask turns into empty text, so the asterisks do not become the
  // employee's code.
  EXPECT_EQ(nuevo["codigo"], "");
  Json sin = J(R"({"id":"e9"})");
  ASSERT_TRUE(proteger("empleados", sin, J(R"({"id":"e9"})")).has_value());
  // sin is not const, so operator[] creates a null for an absent key: this accepts both a row
  // without codigo and one with null.
  EXPECT_TRUE(sin["codigo"].is_null());
}

// The second argument is the employee the code is meant for, whose own row is skipped: "plano" may
// keep "5555" but "otro" may not take it. An inactive employee still holds the code, and both
// plain text and a bare digest are recognised. The number 7777 is not text and matches nothing.
TEST_F(Proteger, CodigoEnUsoMiraATodosLosDemasEnCualquierFormaGuardada) {
  guardar("empleados", "plano", R"({"codigo":"5555","activo":false})");
  guardar("empleados", "sha", std::string(R"({"codigo":")") + sha256_hex("6666") + "\"}");
  guardar("empleados", "sin", R"({"codigo":7777})");
  EXPECT_TRUE(*codigo_en_uso(c, "otro", "5555"));
  EXPECT_FALSE(*codigo_en_uso(c, "plano", "5555"));
  EXPECT_TRUE(*codigo_en_uso(c, "otro", "6666"));
  EXPECT_FALSE(*codigo_en_uso(c, "otro", "7777"));
}

// ---- inside batches ----

class SecretosEnLote : public RegistroPrueba {};

// Neither employee is stored beforehand, so the clash exists just between two rows of the same
// batch. Checking against the store as it was before the batch would miss it.
TEST_F(SecretosEnLote, DosEmpleadosConElMismoCodigoNuevo) {
  auto r = aplicar({upsert("empleados", {fila("e1", R"({"nombre":"A","codigo":"2468"})"),
                                         fila("e2", R"({"nombre":"B","codigo":"2468"})")})},
                   administrador());
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().mensaje, "Ese código ya lo usa alguien más");
  EXPECT_FALSE(r.error().es_rechazo());
  // e1 was acceptable by itself and came first, yet it is absent: one bad row undoes the whole
  // batch.
  EXPECT_FALSE(leer("empleados", "e1").has_value());
}

// The code sent is already in use, but by the very row being written, so it is no clash. It is
// hashed anew, which is why the stored text must differ from BARATO and still open with "1234".
TEST_F(SecretosEnLote, ReenviarElCodigoPropioSeAceptaYNuncaSeGuardaEnClaro) {
  guardar("empleados", "e1", std::string(R"({"id":"e1","codigo":")") + BARATO + "\"}");
  auto r = aplicar({upsert("empleados", {fila("e1", R"({"id":"e1","codigo":"1234","tieneCodigo":true})")})},
                   administrador());
  ASSERT_TRUE(r.has_value()) << r.error().mensaje;
  const std::string guardado = (*leer("empleados", "e1"))["codigo"].get<std::string>();
  EXPECT_NE(guardado, BARATO);
  EXPECT_TRUE(verificar_codigo(guardado, "1234"));
  // What goes back to the device hides the stored text.
  EXPECT_EQ(texto_canonico(respuesta_ops(*r)).find("pbkdf2"), std::string::npos);
}

struct CasoDerechos {
  const char* nombre;
  Credenciales cred;
  const char* mensaje;
};

// Rights come before secrets: a paired tablet must not learn whether a code is taken (nor make
// the hub hash codes) before it has shown it may write employees at all.
class DerechosAntesQueSecretos : public RegistroPrueba, public ::testing::WithParamInterface<CasoDerechos> {};

// The code sent is one that "dueno" holds, so a secrets check made first would answer that it is
// taken. Getting the message about rights instead proves the order of the two checks.
TEST_P(DerechosAntesQueSecretos, ElCodigoDeOtroNoSeDelata) {
  guardar("empleados", "dueno", R"({"id":"dueno","codigo":"1357"})");
  auto r = aplicar({upsert("empleados", {fila("e2", R"({"nombre":"X","codigo":"1357"})")})}, GetParam().cred);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().es_rechazo());
  EXPECT_EQ(r.error().mensaje, GetParam().mensaje);
}

// Both cases without a session are told to sign in again, the till included. The other two have
// credentials without the right to change employees and get the message about Administración.
INSTANTIATE_TEST_SUITE_P(Casos, DerechosAntesQueSecretos,
                         ::testing::Values(CasoDerechos{"tableta_sin_sesion", sin_sesion(),
                                                        "Tu sesión terminó: vuelve a entrar con tu código"},
                                           CasoDerechos{"caja_sin_sesion", sin_sesion(true),
                                                        "Tu sesión terminó: vuelve a entrar con tu código"},
                                           CasoDerechos{"mesero", comedor(), "Solo Administración puede cambiar eso"},
                                           CasoDerechos{"pantalla_de_cocina", con_zonas({"est-1"}),
                                                        "Solo Administración puede cambiar eso"}),
                         [](const auto& info) { return std::string(info.param.nombre); });

// The counterpart of the cases above: the same stored code and the same row, sent with enough
// rights, do reach the check for a taken code.
TEST_F(SecretosEnLote, ElAdministradorSiSabeQueElCodigoEstaOcupado) {
  guardar("empleados", "dueno", R"({"id":"dueno","codigo":"1357"})");
  auto r = aplicar({upsert("empleados", {fila("e2", R"({"nombre":"X","codigo":"1357"})")})}, administrador());
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().mensaje, "Ese código ya lo usa alguien más");
}

// Settings sent as null are the empty document: the stored secrets stay, as they do for {}.
// Written as null they would drop the vendor digest, which only the hub itself may change. An
// employee written as null keeps no code, so nobody signs in as it.
TEST_F(SecretosEnLote, UnDocumentoNuloConservaLosSecretosDeLosAjustes) {
  // One real hash serves both rows, so the settings can be compared with it exactly: a code that
  // was hashed again would give another text.
  const std::string dueno = hash_secreto("1357");
  guardar("ajustes", "unico",
          R"({"claveSuperAdmin":"digesto-del-proveedor","codigoPanelVentas":")" + dueno +
              R"(","ticket":{"folioSiguiente":9}})");
  guardar("empleados", "e1", R"({"id":"e1","nombre":"Rosa","codigo":")" + dueno + "\"}");
  auto r =
      aplicar({upsert("ajustes", {fila("unico", "null")}), upsert("empleados", {fila("e1", "null")})}, administrador());
  ASSERT_TRUE(r.has_value()) << r.error().mensaje;
  Json ajustes = *leer("ajustes", "unico");
  EXPECT_EQ(ajustes["claveSuperAdmin"], "digesto-del-proveedor");
  EXPECT_EQ(ajustes["codigoPanelVentas"], dueno);
  // leer still finds a row, and its document is null. The employee was overwritten and not
  // deleted, and its code is gone with the rest.
  EXPECT_EQ(*leer("empleados", "e1"), Json(nullptr));
}

// The system credentials carry the hub's privilege through a whole batch, as sistema = true does
// for a direct call. From a device this text would fail the rule of 4 to 6 digits.
TEST_F(SecretosEnLote, LaCajaRestauraUnTextoSecretoComoViene) {
  auto r = aplicar({upsert("empleados", {fila("e1", R"({"codigo":"pbkdf2$1$00$bb"})")})}, credenciales_sistema());
  ASSERT_TRUE(r.has_value()) << r.error().mensaje;
  EXPECT_EQ((*leer("empleados", "e1"))["codigo"], "pbkdf2$1$00$bb");
}

// ---- derived before the store is held ----

TEST(SecretosPrevios, EntregaCadaSecretoHechoUnaVezYConoceSuCodigo) {
  SecretosPrevios p;
  p.anotar_hecho("1234", BARATO);
  p.anotar_verificado("guardado", "5678", true);
  // A prepared secret is handed out once. The second request for "1234" gets a newly made text, so
  // two fields given the same code do not share a salt.
  EXPECT_EQ(p.secreto_de("1234"), BARATO);
  const std::string otro = p.secreto_de("1234");  // none left: made now, and known from then on
  EXPECT_NE(otro, BARATO);
  EXPECT_TRUE(verificar_codigo(otro, "1234"));
  EXPECT_EQ(p.abre(BARATO, "1234"), true);
  EXPECT_EQ(p.abre(otro, "1234"), true);
  // Both texts are known to come from "1234", so another code gets a definite false.
  EXPECT_EQ(p.abre(otro, "4321"), false);
  EXPECT_EQ(p.abre("guardado", "5678"), true);
  // anotar_verificado records one pair of stored text and code. For any other pair the answer is
  // nullopt, meaning "not known, check it", which must not be read as false.
  EXPECT_EQ(p.abre("guardado", "1234"), std::nullopt);
  EXPECT_EQ(p.abre("desconocido", "5678"), std::nullopt);
}

struct CasoPrevio {
  const char* nombre;
  std::vector<std::pair<std::string, std::string>> antes;  // stored employees (id, code) when derived
  std::vector<std::pair<std::string, std::string>> luego;  // written between that and the batch
  std::vector<std::pair<std::string, std::string>> lote;   // the batch's employees
  bool acepta;
};

// The codes are derived against the store as it was; the batch itself, under the lock, looks
// again at every row written since. Its answer is the one it would give with nothing derived.
class SecretosPreparados : public RegistroPrueba, public ::testing::WithParamInterface<CasoPrevio> {
 protected:
  // Stores the code with the fixed salt and 1000 rounds to keep the cases quick. The JSON is built
  // by joining text, so id and codigo must not hold characters that need escaping.
  void guardar_empleado(const std::string& id, const std::string& codigo) {
    guardar("empleados", id, R"({"id":")" + id + R"(","codigo":")" + derivar_pbkdf2(codigo, SAL, 1000) + "\"}");
  }
};

TEST_P(SecretosPreparados, ElLoteRevisaLoEscritoDespues) {
  for (const auto& [id, codigo] : GetParam().antes) guardar_empleado(id, codigo);
  std::vector<Fila> filas;
  for (const auto& [id, codigo] : GetParam().lote)
    filas.push_back(fila(id, R"({"nombre":"N","codigo":")" + codigo + "\"}"));
  const std::vector<Operacion> ops{upsert("empleados", filas)};

  // The store takes over the fixture's connection, so c cannot be used until it is moved back
  // below.
  Guardado<bd::Conexion> almacen(std::move(c));
  // Derivation sees the rows of `antes` and nothing later. The rows of `luego` have to be written
  // after this call, or the cases about late changes would test nothing.
  SecretosPrevios previos = preparar_secretos(almacen, ops);
  // Takes the connection back out of the store, since guardar_empleado and aplicar_ops work on c.
  // From here on almacen holds a moved-from connection and is not used again.
  almacen.con([&](bd::Conexion& x) { c = std::move(x); });
  for (const auto& [id, codigo] : GetParam().luego) guardar_empleado(id, codigo);

  EntornoLote entorno;
  entorno.reloj = [] { return HORA_LOTE; };
  // A plain pointer to a local: previos has to outlive the aplicar_ops call.
  entorno.secretos = &previos;
  auto r = aplicar_ops(c, ops, false, administrador(), entorno);
  if (!GetParam().acepta) {
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().mensaje, "Ese código ya lo usa alguien más");
    return;
  }
  ASSERT_TRUE(r.has_value()) << r.error().mensaje;
  for (const auto& [id, codigo] : GetParam().lote) {
    const std::string guardado = (*leer("empleados", id))["codigo"].get<std::string>();
    EXPECT_TRUE(verificar_codigo(guardado, codigo)) << id;
    // "0000" is used by none of the cases, so this catches a prepared secret that would open with
    // just anything.
    EXPECT_FALSE(verificar_codigo(guardado, "0000")) << id;
  }
}

// In tomado_despues e9 takes "2222" after the derivation, so e2 is refused although the code was
// free when its hash was made. In soltado_despues it is the other way round: e1 held "1111" then,
// but has moved to "5555" by the time e2 asks for it, and the batch is accepted.
// dos_iguales_en_el_lote has nothing stored at all, so its clash comes from the batch alone.
INSTANTIATE_TEST_SUITE_P(
    Casos, SecretosPreparados,
    ::testing::Values(CasoPrevio{"codigos_libres", {{"e1", "1111"}}, {}, {{"e2", "2222"}, {"e3", "3333"}}, true},
                      CasoPrevio{"codigo_ya_guardado", {{"e1", "1111"}, {"e2", "2222"}}, {}, {{"e3", "2222"}}, false},
                      CasoPrevio{"su_propio_codigo", {{"e1", "1111"}}, {}, {{"e1", "1111"}}, true},
                      CasoPrevio{"tomado_despues", {{"e1", "1111"}}, {{"e9", "2222"}}, {{"e2", "2222"}}, false},
                      CasoPrevio{"soltado_despues", {{"e1", "1111"}}, {{"e1", "5555"}}, {{"e2", "1111"}}, true},
                      CasoPrevio{"dos_iguales_en_el_lote", {}, {}, {{"e2", "2222"}, {"e3", "2222"}}, false}),
    [](const auto& i) { return std::string(i.param.nombre); });

}  // namespace
}  // namespace velantro
