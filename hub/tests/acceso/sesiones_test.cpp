/*
 * Follows an employee session from the login that opens it, through the rights its token gives, to
 * its removal and the copy kept in the database. Requests go through `EstadoPrueba` with a
 * tablet's token, and the tests compare the answer, the table in memory and the table read back
 * from the store, which must agree. Time is the test state's `ahora`, moved by hand to reach an
 * expiry. The last part tests the search that tells which of many stored codes a typed code opens,
 * with and without a thread pool.
 */
#include "acceso/sesiones.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "bd/almacen.hpp"
#include "comun/cripto.hpp"
#include "comun/verificador.hpp"
#include "reglas/secretos.hpp"
#include "soporte/estado_prueba.hpp"

namespace velantro {
namespace {

using pruebas::cuerpo_de;
using pruebas::EstadoPrueba;

constexpr std::string_view TOKEN_TABLETA = "t0k3n-tableta";

class Sesiones : public ::testing::Test {
 protected:
  Sesiones() {
    // Each employee carries one trait the login table needs: Rosa is the owner but has just the
    // zone caja, Beto is admin through his zone, Ciro has no zones, Dora is inactive and Eva has a
    // number among her zones. Changing one of them changes the expected rows below.
    e.empleado("rosa", Json{{"nombre", "Rosa"}, {"codigo", "1357"}, {"esDueno", true}, {"zonas", {"caja"}}});
    e.empleado("ana", Json{{"nombre", "Ana"}, {"codigo", "2222"}, {"zonas", {"comedor"}}});
    e.empleado("beto", Json{{"nombre", "Beto"}, {"codigo", "3333"}, {"zonas", {"admin"}}});
    e.empleado("ciro", Json{{"nombre", "Ciro"}, {"codigo", "4444"}, {"zonas", Json::array()}});
    e.empleado("dora", Json{{"nombre", "Dora"}, {"codigo", "5555"}, {"activo", false}, {"zonas", {"comedor"}}});
    e.empleado("eva", Json{{"nombre", "Eva"}, {"codigo", "6666"}, {"zonas", Json::array({"comedor", 7, "cocina"})}});
    e.aparato("tab", std::string(TOKEN_TABLETA), true);
  }
  Respuesta entrar(const Json& cuerpo, std::string ip = std::string(pruebas::IP_TABLETA)) {
    return e.atender(EstadoPrueba::json("/api/entrar", cuerpo, ip, {{"x-enlace", std::string(TOKEN_TABLETA)}}));
  }
  Respuesta salir(const Json& cuerpo) {
    return e.atender(EstadoPrueba::json("/api/salir", cuerpo, std::string(pruebas::IP_TABLETA),
                                        {{"x-enlace", std::string(TOKEN_TABLETA)}}));
  }
  std::string token_de(const std::string& codigo, const std::string& zona = "") {
    Respuesta r = entrar(Json{{"codigo", codigo}, {"zona", zona}});
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
    // After a refused login the helper returns an empty token and the test goes on.
    EXPECT_EQ(r.estado, 200u) << r.cuerpo;
    return cuerpo_de(r).value("sesion", "");
  }
  // Skips the header reading and hands the token texts straight to the resolver;
  // `leer_credenciales` has its own test below.
  Credenciales credenciales(std::string_view sesion, std::string_view permiso = {}, std::string_view super = {}) {
    return resolver_credenciales(e.estado(), sesion, permiso, super);
  }
  std::map<std::string, SesionEmp> guardadas() {
    // Reads as a start-up at the current test time would, so sessions already expired by `ahora`
    // are left out of the result.
    return e.estado().bd.con([&](bd::Conexion& c) { return sesiones_guardadas(c, e.ahora.load()); });
  }

  EstadoPrueba e;
};

// --- Login ---

struct CasoEntrar {
  const char* nombre;
  const char* codigo;
  const char* zona;  // nullptr: member absent
  unsigned estado;
  // Compared just for refused logins; accepted rows leave it empty.
  const char* error;
  std::vector<std::string> zonas;
  bool admin;
  // Milliseconds from the login to the expiry, added to `INICIO_PRUEBA` because the clock does not
  // move during the row.
  std::int64_t vida;
};

// The owner may enter through a zone she does not have, yet her session keeps her own zones.
// Entering through checador needs no such zone, but the session then has that zone alone, no admin
// right even for the owner, and its own duration. Spaces around code and zone are dropped, while
// letter case in the zone counts. A known employee in the wrong zone gets 403 with the name; an
// inactive one gets the same 401 as an unknown code.
const CasoEntrar ENTRADAS[] = {
    {"DuenaSinZona", "1357", nullptr, 200, "", {"caja"}, true, DURACION_SESION_MS},
    {"DuenaEnZonaAjena", "1357", "comedor", 200, "", {"caja"}, true, DURACION_SESION_MS},
    {"ConEspacios", " 2222\t", " comedor ", 200, "", {"comedor"}, false, DURACION_SESION_MS},
    {"ZonaAjena", "2222", "cocina", 403, "Ana no tiene acceso aquí", {}, false, 0},
    {"ZonaDistintasMayusculas", "2222", "Comedor", 403, "Ana no tiene acceso aquí", {}, false, 0},
    {"AdminPorZona", "3333", "", 200, "", {"admin"}, true, DURACION_SESION_MS},
    {"ChecadorSinZonas", "4444", "checador", 200, "", {"checador"}, false, DURACION_CHECADOR_MS},
    {"ChecadorDuena", "1357", "checador", 200, "", {"checador"}, false, DURACION_CHECADOR_MS},
    {"ZonasNoTextoSeSaltan", "6666", "cocina", 200, "", {"comedor", "cocina"}, false, DURACION_SESION_MS},
    {"Inactivo", "5555", nullptr, 401, "Código no reconocido", {}, false, 0},
    {"Vacio", "", nullptr, 401, "Código no reconocido", {}, false, 0},
    {"SoloEspacios", "   ", nullptr, 401, "Código no reconocido", {}, false, 0},
    {"Desconocido", "9999", nullptr, 401, "Código no reconocido", {}, false, 0},
    {"UnDigitoDeMas", "22222", nullptr, 401, "Código no reconocido", {}, false, 0},
};

// Uses `WithParamInterface` because `Sesiones` already derives from `Test`; `TestWithParam` would
// bring in a second `Test` base.
class Entradas : public Sesiones, public ::testing::WithParamInterface<CasoEntrar> {};

TEST_P(Entradas, AbreLaSesionQueCorresponde) {
  const auto& c = GetParam();
  Json cuerpo{{"codigo", c.codigo}};
  // A null zone leaves the member out of the body, which is a different request from an empty
  // text.
  if (c.zona) cuerpo["zona"] = c.zona;
  Respuesta r = entrar(cuerpo);
  ASSERT_EQ(r.estado, c.estado) << r.cuerpo;
  const auto intentos = e.estado().intentos.copia();
  if (c.estado != 200) {
    EXPECT_EQ(cuerpo_de(r), (Json{{"error", c.error}}));
    EXPECT_TRUE(e.estado().sesiones.copia().empty());
    // Only an unknown code counts as a failed attempt: on the address and on the tablet.
    EXPECT_EQ(intentos.size(), c.estado == 401 ? 2u : 0u);
    return;
  }
  EXPECT_TRUE(intentos.empty());
  Json j = cuerpo_de(r);
  const std::string token = j["sesion"];
  EXPECT_EQ(token.size(), 48u);
  EXPECT_EQ(j["hasta"], pruebas::INICIO_PRUEBA + c.vida);
  // The employee record goes back to the device without its code, with just a flag saying that
  // there is one.
  EXPECT_FALSE(j["empleado"].contains("codigo"));
  EXPECT_EQ(j["empleado"]["tieneCodigo"], true);

  auto tabla = e.estado().sesiones.copia();
  ASSERT_EQ(tabla.size(), 1u);
  ASSERT_TRUE(tabla.contains(sha256_hex(token))) << "kept only as its digest";
  // `operator[]` would insert a blank session for a missing key; the ASSERT above rules that out.
  const SesionEmp& s = tabla[sha256_hex(token)];
  EXPECT_EQ(s.empleado_id, j["empleado"]["id"]);
  EXPECT_EQ(s.nombre, j["empleado"]["nombre"]);
  EXPECT_EQ(s.zonas, c.zonas);
  EXPECT_EQ(s.admin, c.admin);
  EXPECT_EQ(s.hasta, pruebas::INICIO_PRUEBA + c.vida);
  EXPECT_EQ(guardadas(), tabla) << "saved at once";
}

INSTANTIATE_TEST_SUITE_P(Todos, Entradas, ::testing::ValuesIn(ENTRADAS), [](const auto& i) { return i.param.nombre; });

TEST_F(Sesiones, UnaSesionVencidaNoDaDerechosYSeBorraEnElSiguienteLogin) {
  const std::string viejo = token_de("2222");
  // Moves the clock exactly onto `hasta`. A session is already expired at that millisecond, not
  // one later.
  e.ahora += DURACION_SESION_MS;
  EXPECT_TRUE(credenciales(viejo).empleados.empty());
  EXPECT_EQ(e.estado().sesiones.copia().size(), 1u) << "left in place until a new entry";
  // Beto's login sweeps out Ana's expired session, so the table holds one entry and not two.
  const std::string nuevo = token_de("3333");
  auto tabla = e.estado().sesiones.copia();
  EXPECT_EQ(tabla.size(), 1u);
  EXPECT_TRUE(tabla.contains(sha256_hex(nuevo)));
}

TEST_F(Sesiones, ElAparatoPruebaPrimeroAQuienEntroAhiLaUltimaVez) {
  // Two employees with the same stored code (an old register): the first in stored order
  // wins, except on the device where the other one logged in last.
  e.empleado("ana2", Json{{"nombre", "Ana Dos"}, {"codigo", sha256_hex("2222")}, {"zonas", {"comedor"}}});
  e.aparato("tab2", "otro-token", true);
  // Written directly, since a normal login with this code could not make ana2 the last one on the
  // tablet: ana would win it.
  e.estado().ultimo_empleado.con([](auto& t) { t["tab"] = "ana2"; });
  auto quien = [&](std::string ip, Cabeceras cab) {
    Respuesta r = e.atender(EstadoPrueba::json("/api/entrar", Json{{"codigo", "2222"}}, ip, cab));
    return cuerpo_de(r)["empleado"].value("id", "");
  };
  EXPECT_EQ(quien(std::string(pruebas::IP_TABLETA), {{"x-enlace", std::string(TOKEN_TABLETA)}}), "ana2");
  EXPECT_EQ(quien(std::string(pruebas::IP_TABLETA), {{"x-enlace", "otro-token"}}), "ana");
  EXPECT_EQ(quien("127.0.0.1", {}), "ana") << "the main register without a token has no memory";
  auto ultimos = e.estado().ultimo_empleado.copia();
  EXPECT_EQ(ultimos["tab"], "ana2");
  EXPECT_EQ(ultimos["tab2"], "ana");
  EXPECT_EQ(ultimos.size(), 2u);
}

// --- Rights from the headers ---

TEST_F(Sesiones, SoloLasPrimerasDoceFichasCuentan) {
  const std::string vivo = token_de("2222");
  std::string doce, trece;
  // Eleven dead tokens. In `doce` the live one is the twelfth piece and still counts; in `trece`
  // "otro" takes the twelfth place and the live one, now thirteenth, is ignored.
  for (int i = 0; i < 11; ++i) doce += "muerto" + std::to_string(i) + ",";
  trece = doce + "otro,," + vivo;  // empty pieces are skipped, not counted
  doce += vivo;
  EXPECT_EQ(credenciales(doce).empleados, (std::set<std::string>{"ana"}));
  EXPECT_TRUE(credenciales(trece).empleados.empty());
}

TEST_F(Sesiones, VariasSesionesSeJuntan) {
  const std::string ana = token_de("2222");
  const std::string beto = token_de("3333");
  // The space after the comma must not become part of the second token, or Beto's session would
  // not be found. Rights are the union: both ids, both zones, and admin because one of the two has
  // it.
  Credenciales c = credenciales(ana + ", " + beto);
  EXPECT_EQ(c.empleados, (std::set<std::string>{"ana", "beto"}));
  EXPECT_EQ(c.zonas, (std::set<std::string>{"comedor", "admin"}));
  EXPECT_TRUE(c.admin);
  EXPECT_FALSE(c.proveedor || c.permiso || c.sistema || c.desde_caja);
}

TEST_F(Sesiones, CabecerasIlegiblesNoCuentan) {
  const std::string ana = token_de("2222");
  // Permits and provider tokens are stored like sessions, under the digest of the token, with the
  // expiry as the value.
  e.estado().permisos.con([&](auto& t) { t[sha256_hex("permiso")] = e.ahora + 1; });
  e.estado().tokens_proveedor.con([&](auto& t) { t[sha256_hex("super")] = e.ahora + 1; });
  Peticion p = EstadoPrueba::peticion("GET", "/api/x", "127.0.0.1",
                                      {{"x-sesion", ana}, {"x-permiso", "permiso"}, {"x-super", "super"}});
  Credenciales c = leer_credenciales(e.estado(), p);
  EXPECT_EQ(c.empleados.size(), 1u);
  EXPECT_TRUE(c.permiso);
  // Ana is no admin, so this right comes from the provider token.
  EXPECT_TRUE(c.admin && c.proveedor);

  // One byte outside printable ASCII voids the whole header: `x-sesion` still begins with Ana's
  // live token, but she gets no rights from it.
  Peticion mala =
      EstadoPrueba::peticion("GET", "/api/x", "127.0.0.1",
                             {{"x-sesion", ana + ",\xC3\xB1"}, {"x-permiso", "permiso\x7F"}, {"x-super", "super\n"}});
  Credenciales n = leer_credenciales(e.estado(), mala);
  EXPECT_TRUE(n.empleados.empty());
  EXPECT_FALSE(n.permiso || n.admin || n.proveedor);
}

TEST_F(Sesiones, PermisoYProveedorVencen) {
  e.estado().permisos.con([&](auto& t) { t[sha256_hex("p")] = e.ahora + 10; });
  e.estado().tokens_proveedor.con([&](auto& t) { t[sha256_hex("s")] = e.ahora + 10; });
  EXPECT_TRUE(credenciales("", "p", "s").permiso);
  EXPECT_TRUE(credenciales("", "p", "s").proveedor);
  // Lands exactly on the expiry of both, which already counts as expired. The admin right goes
  // with the provider token that gave it.
  e.ahora += 10;
  Credenciales c = credenciales("", "p", "s");
  EXPECT_FALSE(c.permiso || c.proveedor || c.admin);
}

// --- Logout and what is stored ---

TEST_F(Sesiones, SalirQuitaSoloLasNombradas) {
  const std::string ana = token_de("2222");
  const std::string beto = token_de("3333");
  // A token with no session behind it is skipped; the answer is still ok and the other sessions in
  // the list are removed.
  Respuesta r = salir(Json{{"sesiones", {ana, "desconocida"}}});
  EXPECT_EQ(r.estado, 200u);
  EXPECT_EQ(cuerpo_de(r), (Json{{"ok", true}}));
  EXPECT_TRUE(credenciales(ana).empleados.empty());
  EXPECT_EQ(credenciales(beto).empleados, (std::set<std::string>{"beto"}));
  auto g = guardadas();
  EXPECT_EQ(g.size(), 1u);
  EXPECT_TRUE(g.contains(sha256_hex(beto)));
}

TEST_F(Sesiones, SalirSinListaReescribeLoGuardado) {
  e.estado().bd.con([](bd::Conexion& c) {
    // ASSERT compiles here because the lambda returns nothing, but a failure leaves just the
    // lambda, not the test.
    ASSERT_TRUE(bd::guardar_meta(c, "sesiones",
                                 R"({"x":{"admin":false,"empleado_id":"a","hasta":9e18,"nombre":"","zonas":[]}})"));
  });
  EXPECT_EQ(salir(Json::object()).estado, 200u);
  // The table in memory is empty, and a logout without a list still writes it over the stored one.
  // The planted session, whose expiry is far in the future, is gone.
  EXPECT_EQ(e.estado().bd.con([](bd::Conexion& c) { return bd::leer_meta(c, "sesiones"); }), "{}");
  EXPECT_EQ(salir(Json{{"sesiones", "no-es-lista"}}).estado, 422u);
}

TEST_F(Sesiones, LoQueSeQuitoNoVuelveTrasReiniciar) {
  const std::string ana = token_de("2222");
  const std::string beto = token_de("3333");
  const std::string ciro = token_de("4444");
  ASSERT_EQ(salir(Json{{"sesiones", {ana}}}).estado, 200u);
  // With both flags false Beto's session is removed. The next call keeps Ciro's and gives it the
  // new zones and the admin right, while its name and expiry stay as they were at login.
  actualizar_sesiones_empleado(e.estado(), "beto", false, {}, false);
  actualizar_sesiones_empleado(e.estado(), "ciro", true, {"cocina"}, true);
  // The start-up reads back exactly what is live now.
  auto g = guardadas();
  EXPECT_EQ(g, e.estado().sesiones.copia());
  ASSERT_EQ(g.size(), 1u);
  const SesionEmp& s = g[sha256_hex(ciro)];
  EXPECT_EQ(s.zonas, (std::vector<std::string>{"cocina"}));
  EXPECT_TRUE(s.admin);
  EXPECT_EQ(s.nombre, "Ciro");
  EXPECT_EQ(s.hasta, pruebas::INICIO_PRUEBA + DURACION_SESION_MS);
}

TEST_F(Sesiones, LasCopiasViejasNoPisanALasNuevas) {
  // Many writers at once: whatever order their database writes take, the stored table ends
  // as the table in memory.
  std::vector<std::thread> hilos;
  for (int h = 0; h < 8; ++h) {
    hilos.emplace_back([&, h] {
      for (int i = 0; i < 25; ++i) {
        const std::string k = fmt::format("h{}-{}", h, i);
        e.estado().sesiones.con([&](auto& t) {
          // Expires 1000 ms after a clock that stands still here, so `guardadas` drops none of
          // these entries for age.
          t[k] = SesionEmp{"e" + std::to_string(h), "", {}, false, e.ahora + 1000};
          // Each step replaces the thread's previous key, so a stale copy is recognisable: it
          // would hold h3-23 where memory has h3-24. At step 0 the key would be h3--1, which does
          // not exist, and nothing is erased.
          t.erase("h" + std::to_string(h) + "-" + std::to_string(i - 1));
        });
        // Called after the table's lock is released, so saves from different threads can overlap
        // and finish in another order than the changes.
        guardar_sesiones(e.estado());
      }
    });
  }
  for (auto& t : hilos) t.join();
  EXPECT_EQ(guardadas(), e.estado().sesiones.copia());
  // One key per thread is left, the one from its last step, 24.
  EXPECT_EQ(guardadas().size(), 8u);
}

struct CasoGuardado {
  const char* nombre;
  std::optional<std::string> texto;  // meta "sesiones"; none: absent
  // In key order, because the result is a `std::map`.
  std::vector<std::string> quedan;
};

// The table is read whole or not at all: in UnaNoCabe, entry b lacks members and the valid entry a
// is lost with it. The last row fixes the limit against the time 1000 that the test passes:
// `hasta` 1000 is out, 1001 stays.
const CasoGuardado GUARDADOS[] = {
    {"SinValor", std::nullopt, {}},
    {"NoEsJson", "{", {}},
    {"NoEsObjeto", "[]", {}},
    {"UnaNoCabe",
     R"({"a":{"admin":false,"empleado_id":"x","hasta":2000,"nombre":"","zonas":[]},"b":{"hasta":3000}})",
     {}},
    // Sessions stored before devices were recorded keep their `hasta`; a device that is not a
    // text makes the table unreadable, as any other odd member does.
    {"ConYSinAparato",
     R"({"a":{"admin":false,"aparato":"ap-1","empleado_id":"x","hasta":2000,"nombre":"","zonas":[]},)"
     R"("b":{"admin":false,"empleado_id":"y","hasta":2000,"nombre":"","zonas":[]}})",
     {"a", "b"}},
    {"AparatoQueNoEsTexto",
     R"({"a":{"admin":false,"aparato":7,"empleado_id":"x","hasta":2000,"nombre":"","zonas":[]}})",
     {}},
    {"VenceAhoraOMasTarde",
     R"({"a":{"admin":false,"empleado_id":"x","hasta":1000,"nombre":"","zonas":[]},)"
     R"("b":{"admin":true,"empleado_id":"y","hasta":1001,"nombre":"Y","zonas":["z"]}})",
     {"b"}},
};

class Guardados : public ::testing::TestWithParam<CasoGuardado> {};

TEST_P(Guardados, AlArrancarSoloLasVigentes) {
  const auto& c = GetParam();
  EstadoPrueba e;
  auto r = e.estado().bd.con([&](bd::Conexion& con) {
    if (c.texto) {
      EXPECT_TRUE(bd::guardar_meta(con, "sesiones", *c.texto));
    }
    // The time is a literal, independent of the test state's clock, so that the rows can use small
    // numbers for `hasta`.
    return sesiones_guardadas(con, 1000);
  });
  std::vector<std::string> claves;
  for (const auto& [k, v] : r) claves.push_back(k);
  EXPECT_EQ(claves, c.quedan);
}

INSTANTIATE_TEST_SUITE_P(Todos, Guardados, ::testing::ValuesIn(GUARDADOS),
                         [](const auto& i) { return i.param.nombre; });

// --- The parallel search ---

struct CasoBusqueda {
  const char* nombre;
  std::vector<std::string> codigos;  // the code each stored value opens ("" for an empty value)
  // Position in `codigos` counted from 0, or none when no value matches.
  std::optional<std::size_t> primero;
};

// VariosGanaElPrimero matches at 3, 6 and 8. Position 3 is odd and so stored through
// `hash_secreto`, while 6 and 8 are in clear and may be checked sooner by another thread; the
// answer must still be 3, not the first match to finish.
const CasoBusqueda BUSQUEDAS[] = {
    {"Ninguno", {}, std::nullopt},
    {"Uno", {"1234"}, 0},
    {"NingunoCoincide", {"1", "2", "3", "4", "5"}, std::nullopt},
    {"ElPrimero", {"1234", "2", "3", "4", "5"}, 0},
    {"ElUltimo", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "1234"}, 9},
    {"VariosGanaElPrimero", {"1", "2", "3", "1234", "5", "6", "1234", "8", "1234"}, 3},
};

class Busquedas : public ::testing::TestWithParam<CasoBusqueda> {};

TEST_P(Busquedas, DevuelveElPrimeroEnOrden) {
  const auto& c = GetParam();
  std::vector<std::string> guardados;
  for (std::size_t i = 0; i < c.codigos.size(); ++i)
    guardados.push_back(i % 2 ? hash_secreto(c.codigos[i]) : c.codigos[i]);  // both costs mixed
  // The same answer with the pool, without one, and with a stopped one (a hub shutting down).
  PoolVerificacion pool(3);
  EXPECT_EQ(primer_codigo_valido(guardados, "1234", &pool), c.primero);
  EXPECT_EQ(primer_codigo_valido(guardados, "1234"), c.primero);
  // From here the pool does no work, so the calling thread has to get through the list itself
  // instead of waiting.
  pool.detener();
  EXPECT_EQ(primer_codigo_valido(guardados, "1234", &pool), c.primero);
}

INSTANTIATE_TEST_SUITE_P(Todos, Busquedas, ::testing::ValuesIn(BUSQUEDAS),
                         [](const auto& i) { return i.param.nombre; });

// The caller checks too: a search is answered while the pool is busy with longer ones (a new
// employee code checked under the store's lock must not queue behind a wave of logins).
TEST(BusquedaOcupada, NoEsperaALasBusquedasQueLaPrecedieron) {
  // Many rounds of the whole pool each, whatever the number of cores.
  PoolVerificacion pool;
  // The hash is computed once and copied. No copy opens with 1234, so a search cannot stop early
  // and has to check them all.
  const std::vector<std::string> largos(10 * hilos_verificacion(), hash_secreto("9999"));
  std::atomic<int> terminadas{0};
  std::vector<std::thread> largas;
  for (int i = 0; i < 3; ++i)
    largas.emplace_back([&] {
      EXPECT_EQ(primer_codigo_valido(largos, "1234", &pool), std::nullopt);
      ++terminadas;
    });
  // Gives the three threads time to start their searches. The test needs those to last longer than
  // this pause plus the short search.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(primer_codigo_valido({"1111", "1234"}, "1234", &pool), 1u);
  // Still zero, which proves that the short search did not wait for a long one to end.
  EXPECT_EQ(terminadas.load(), 0);
  // The threads use `pool` and `largos` by reference, so they must end before the test returns.
  for (auto& t : largas) t.join();
  EXPECT_EQ(terminadas.load(), 3);
}

}  // namespace
}  // namespace velantro
