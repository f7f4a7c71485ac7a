/*
 * Drives the code check at /api/verificar against an in-process state, so nothing here opens a
 * socket. Employees and settings are seeded first, then one request is sent, and the tests compare
 * the answer with what the state holds afterwards: counted attempts, issued permits or the stored
 * document. A table covers who may open what, and two single tests cover the life of a permit and
 * malformed bodies. The last suite, which also goes through /api/entrar, stores a code in some
 * older form and reads it back to see whether a successful check replaced it.
 */
#include <gtest/gtest.h>

#include "acceso/sesiones.hpp"
#include "api/verificar.hpp"
#include "comun/cripto.hpp"
#include "reglas/secretos.hpp"
#include "soporte/estado_prueba.hpp"

namespace velantro {
namespace {

using pruebas::cuerpo_de;
using pruebas::EstadoPrueba;

// Two different ways for a settings code to be absent: ninguno writes no settings document, while
// sin_seguridad writes one that holds a name and no codes.
enum class Ajustes { ninguno, con_codigos, sin_seguridad };

class Verificacion : public ::testing::Test {
 protected:
  // The four employees have different codes, so a match points to one person. Rosa counts as admin
  // through esDueno alone, Beto through his zone, and Ana has neither.
  void preparar(Ajustes a) {
    e.empleado("rosa", Json{{"nombre", "Rosa"}, {"codigo", hash_secreto("1357")}, {"esDueno", true}});
    e.empleado("beto", Json{{"nombre", "Beto"}, {"codigo", hash_secreto("3333")}, {"zonas", {"admin"}}});
    e.empleado("ana", Json{{"nombre", "Ana"}, {"codigo", hash_secreto("2222")}, {"zonas", {"comedor"}}});
    // Dora has the admin zone, so activo being false is the one thing that can make her code fail.
    e.empleado("dora",
               Json{{"nombre", "Dora"}, {"codigo", hash_secreto("5555")}, {"activo", false}, {"zonas", {"admin"}}});
    // These three codes differ from each other and from the employees' codes. A code accepted for
    // the wrong purpose therefore shows up, as when 7531 is sent for "checador" and must give 401.
    if (a == Ajustes::con_codigos)
      e.ajustes(Json{{"seguridad", {{"codigoAutorizacion", hash_secreto("8642")}}},
                     {"codigoPanelVentas", hash_secreto("7531")},
                     {"checador", {{"codigo", hash_secreto("9753")}}}});
    if (a == Ajustes::sin_seguridad) e.ajustes(Json{{"nombre", "Fonda"}});
  }
  Respuesta verificar(const Json& cuerpo) {
    return e.atender(EstadoPrueba::json("/api/verificar", cuerpo, "127.0.0.1"));
  }
  EstadoPrueba e;
};

struct CasoVerificacion {
  const char* nombre;
  Ajustes ajustes;
  const char* para;
  const char* codigo;
  unsigned estado;
  const char* empleado;  // id in the answer, or nullptr
  // The answer must carry a permit, which only the accepted "autorizacion" rows expect.
  bool permiso;
  bool cuenta;  // a failed attempt was counted
};

// The padded " 1357 " must still open, so blanks around a code do not matter. The owner's code
// also authorizes, with or without settings, but an admin zone is not enough for that. An unknown
// purpose gives 400 and counts no attempt, and "Admin" is unknown because case matters; a wrong or
// empty code gives 401 and counts one.
const CasoVerificacion CASOS_VERIFICACION[] = {
    {"AdminConZonaAdmin", Ajustes::con_codigos, "admin", "3333", 200, "beto", false, false},
    {"AdminDuena", Ajustes::con_codigos, "admin", " 1357 ", 200, "rosa", false, false},
    {"AdminQueNoLoEs", Ajustes::con_codigos, "admin", "2222", 401, nullptr, false, true},
    {"AdminInactivo", Ajustes::con_codigos, "admin", "5555", 401, nullptr, false, true},
    {"EmpleadoCualquiera", Ajustes::con_codigos, "empleado", "2222", 200, "ana", false, false},
    {"EmpleadoInactivo", Ajustes::con_codigos, "empleado", "5555", 401, nullptr, false, true},
    {"Checador", Ajustes::con_codigos, "checador", "9753", 200, nullptr, false, false},
    {"ChecadorConOtroCodigo", Ajustes::con_codigos, "checador", "7531", 401, nullptr, false, true},
    {"PanelVentas", Ajustes::con_codigos, "panelVentas", "7531", 200, nullptr, false, false},
    {"Autorizacion", Ajustes::con_codigos, "autorizacion", "8642", 200, nullptr, true, false},
    {"AutorizacionConElDeLaDuena", Ajustes::con_codigos, "autorizacion", "1357", 200, nullptr, true, false},
    {"AutorizacionConUnAdmin", Ajustes::con_codigos, "autorizacion", "3333", 401, nullptr, false, true},
    {"CodigoVacio", Ajustes::con_codigos, "empleado", "", 401, nullptr, false, true},
    {"SinAjustesChecador", Ajustes::ninguno, "checador", "9753", 401, nullptr, false, true},
    {"SinAjustesPanel", Ajustes::ninguno, "panelVentas", "7531", 401, nullptr, false, true},
    {"SinAjustesAutorizacionDuena", Ajustes::ninguno, "autorizacion", "1357", 200, nullptr, true, false},
    {"SinSeguridad", Ajustes::sin_seguridad, "autorizacion", "8642", 401, nullptr, false, true},
    {"ParaDesconocido", Ajustes::con_codigos, "caja", "1234", 400, nullptr, false, false},
    {"ParaMayusculas", Ajustes::con_codigos, "Admin", "3333", 400, nullptr, false, false},
};

// Joins the fixture with the parameter interface, so the table's rows use the same seeding and
// request helpers as the plain tests.
class Verificaciones : public Verificacion, public ::testing::WithParamInterface<CasoVerificacion> {};

TEST_P(Verificaciones, Comprueba) {
  const auto& c = GetParam();
  preparar(c.ajustes);
  Respuesta r = verificar(Json{{"codigo", c.codigo}, {"para", c.para}});
  // Stops the row here on a wrong status, since the checks below choose the expected body by
  // status.
  ASSERT_EQ(r.estado, c.estado) << r.cuerpo;
  Json j = cuerpo_de(r);
  if (c.estado == 400) {
    EXPECT_EQ(j, (Json{{"error", "¿qué se verifica?"}}));
  }
  if (c.estado == 401) {
    EXPECT_EQ(j, (Json{{"error", "Código incorrecto"}}));
  }
  if (c.estado == 200) {
    EXPECT_EQ(j["ok"], true);
    EXPECT_EQ(j.contains("empleado"), c.empleado != nullptr);
    if (c.empleado) {
      EXPECT_EQ(j["empleado"]["id"], c.empleado);
      // The stored hash must not leave with the employee; tieneCodigo only tells that there is
      // one.
      EXPECT_FALSE(j["empleado"].contains("codigo"));
      EXPECT_EQ(j["empleado"]["tieneCodigo"], true);
    }
    EXPECT_EQ(j.contains("permiso"), c.permiso);
    // Catches any extra member. Beto's row expects ok and empleado, so 1 + 1 + 0 = 2, while the
    // "checador" row expects ok alone, so 1.
    EXPECT_EQ(j.size(), 1u + (c.empleado ? 1 : 0) + (c.permiso ? 1 : 0));
  }
  // Each row has a fresh state and sends one request, so the table holds one entry after a counted
  // failure and none otherwise.
  EXPECT_EQ(e.estado().intentos.copia().size(), c.cuenta ? 1u : 0u);
}

// The row's nombre becomes part of the test's name, so it must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Todos, Verificaciones, ::testing::ValuesIn(CASOS_VERIFICACION),
                         [](const auto& i) { return i.param.nombre; });

TEST_F(Verificacion, ElPermisoDuraDiezMinutos) {
  preparar(Ajustes::con_codigos);
  Respuesta r = verificar(Json{{"codigo", "8642"}, {"para", "autorizacion"}});
  ASSERT_EQ(r.estado, 200u);
  const std::string permiso = cuerpo_de(r)["permiso"];
  EXPECT_EQ(permiso.size(), 48u);
  // The table is keyed by the hash of the permit, not by the permit that the client receives.
  EXPECT_TRUE(e.estado().permisos.copia().contains(sha256_hex(permiso)));
  // The end is exclusive: one millisecond before the full duration the permit still resolves, and
  // at exactly the full duration it does not.
  e.ahora += DURACION_PERMISO_MS - 1;
  EXPECT_TRUE(resolver_credenciales(e.estado(), "", permiso, "").permiso);
  e.ahora += 1;
  EXPECT_FALSE(resolver_credenciales(e.estado(), "", permiso, "").permiso);
  // The next permit removes the expired one.
  const std::string otro = nuevo_permiso(e.estado());
  auto t = e.estado().permisos.copia();
  // Must come before the lookup below, because operator[] would insert a missing key and change
  // the size.
  EXPECT_EQ(t.size(), 1u);
  EXPECT_EQ(t[sha256_hex(otro)], e.ahora + DURACION_PERMISO_MS);
}

// A missing member or a code sent as a number is refused with 422 before it counts as an attempt.
// 8642 would be the right code if it were sent as text.
TEST_F(Verificacion, CuerposQueNoCaben) {
  preparar(Ajustes::con_codigos);
  EXPECT_EQ(verificar(Json{{"codigo", "1"}}).estado, 422u);
  EXPECT_EQ(verificar(Json{{"para", "admin"}}).estado, 422u);
  EXPECT_EQ(verificar(Json{{"codigo", 8642}, {"para", "autorizacion"}}).estado, 422u);
  EXPECT_TRUE(e.estado().intentos.copia().empty());
}

// --- Old stored forms are rewritten after a successful check. ---

struct CasoAntiguo {
  const char* nombre;
  const char* ruta;   // "/api/entrar" or "/api/verificar"
  const char* para;   // for /api/verificar
  const char* tabla;  // where the code lives
  // Path to the code inside the document: {"checador", "codigo"} is the member codigo within
  // checador.
  std::vector<std::string_view> miembro;
  std::string guardado;  // the stored form before
  bool abre;             // "2468" opens it
  // False both when the check fails and when the stored form is already the current one.
  bool reescribe;
};

// Works on its own copy. The cast to unsigned char is needed because std::toupper is undefined for
// negative values, which a plain char may hold.
std::string mayusculas(std::string t) {
  for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return t;
}

// clang-format off
const CasoAntiguo ANTIGUOS[] = {
    {"EntrarClaro", "/api/entrar", "", "empleados", {"codigo"}, "2468", true, true},
    {"EntrarSha256", "/api/entrar", "", "empleados", {"codigo"}, sha256_hex("2468"), true, true},
    {"EntrarSha256Mayusculas", "/api/entrar", "", "empleados", {"codigo"}, mayusculas(sha256_hex("2468")), true, true},
    {"UnFalloNoReescribe", "/api/entrar", "", "empleados", {"codigo"}, "1357", false, false},
    {"YaSeguroNoSeToca", "/api/verificar", "checador", "ajustes", {"checador", "codigo"}, hash_secreto("2468"),
     true, false},
    {"VerificarEmpleadoClaro", "/api/verificar", "empleado", "empleados", {"codigo"}, "2468", true, true},
    {"VerificarChecadorClaro", "/api/verificar", "checador", "ajustes", {"checador", "codigo"}, "2468", true, true},
    {"VerificarPanelSha256", "/api/verificar", "panelVentas", "ajustes", {"codigoPanelVentas"}, sha256_hex("2468"),
     true, true},
    {"VerificarAutorizacionClaro", "/api/verificar", "autorizacion", "ajustes", {"seguridad", "codigoAutorizacion"},
     "2468", true, true},
};
// clang-format on

class Antiguos : public ::testing::TestWithParam<CasoAntiguo> {};

TEST_P(Antiguos, SeGuardanEnFormaSegura) {
  const auto& c = GetParam();
  EstadoPrueba e;
  // Subscribed before the request so that the rewrite's broadcast is caught. Rows without a
  // rewrite expect an empty queue, so the seeding below must not broadcast either.
  auto escucha = e.estado().canal->suscribir([] {});
  Json ajustes{{"nombre", "Fonda"}};
  // Ana keeps "1111" in the settings rows, so there "2468" can only match the code placed in the
  // settings.
  Json empleado{{"nombre", "Ana"}, {"zonas", {"comedor"}}, {"codigo", "1111"}};
  if (std::string_view(c.tabla) == "ajustes")
    bd::poner_en_ruta(ajustes, bd::Ruta(c.miembro), c.guardado);
  else
    empleado["codigo"] = c.guardado;
  e.ajustes(ajustes);
  e.empleado("ana", empleado);

  Json cuerpo{{"codigo", "2468"}};
  // The /api/entrar rows have an empty para, and their body then carries the code alone.
  if (*c.para) cuerpo["para"] = c.para;
  Respuesta r = e.atender(EstadoPrueba::json(c.ruta, cuerpo, "127.0.0.1"));
  ASSERT_EQ(r.estado, c.abre ? 200u : 401u) << r.cuerpo;

  auto doc = e.leer(c.tabla, std::string_view(c.tabla) == "ajustes" ? "unico" : "ana");
  ASSERT_TRUE(doc);
  const Json& ahora = bd::valor_en_ruta(*doc, bd::Ruta(c.miembro));
  ASSERT_TRUE(ahora.is_string());
  const std::string guardado = ahora;
  if (!c.reescribe) {
    // Compares the exact stored text, so even a fresh hash of the same code would be noticed.
    EXPECT_EQ(guardado, c.guardado);
    EXPECT_TRUE(std::holds_alternative<Suscripcion::Nada>(escucha->recibir()));
    return;
  }
  EXPECT_TRUE(guardado.starts_with("pbkdf2$60000$")) << guardado;
  EXPECT_TRUE(verificar_codigo(guardado, "2468"));
  // Broadcast as the hub's own batch, secrets hidden.
  auto recibido = escucha->recibir();
  ASSERT_TRUE(std::holds_alternative<std::shared_ptr<const std::string>>(recibido));
  Json ev = *leer_json(*std::get<std::shared_ptr<const std::string>>(recibido));
  EXPECT_EQ(ev["t"], "ops");
  EXPECT_EQ(ev["de"], "caja");
  EXPECT_EQ(ev["ops"][0]["tabla"], c.tabla);
  // Searches the whole message, so the new hash may not appear in any member of it.
  EXPECT_EQ(ev.dump().find("pbkdf2$"), std::string::npos);
  // A later check with the same code still succeeds, and rewrites nothing more.
  Respuesta r2 = e.atender(EstadoPrueba::json(c.ruta, cuerpo, "127.0.0.1"));
  EXPECT_EQ(r2.estado, 200u);
  EXPECT_EQ(bd::valor_en_ruta(*e.leer(c.tabla, std::string_view(c.tabla) == "ajustes" ? "unico" : "ana"),
                              bd::Ruta(c.miembro)),
            guardado);
}

INSTANTIATE_TEST_SUITE_P(Todos, Antiguos, ::testing::ValuesIn(ANTIGUOS), [](const auto& i) { return i.param.nombre; });

}  // namespace
}  // namespace velantro
