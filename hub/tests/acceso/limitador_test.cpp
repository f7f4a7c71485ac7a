/*
 * Checks the attempt limiter at three levels. First the bucket functions run directly on a test
 * state whose clock is moved by hand: attempts are kept per bucket and address, and a full bucket
 * answers with the minutes left. Then the login and verification handlers get wrong and right
 * codes, to show which accounts a request charges and what a success clears. Last, many threads
 * send wrong codes at once, and the number let through must still equal the limit.
 */
#include "acceso/limitador.hpp"

#include <gtest/gtest.h>

#include <barrier>
#include <thread>
#include <vector>

#include "reglas/secretos.hpp"
#include "soporte/estado_prueba.hpp"

namespace velantro {
namespace {

using pruebas::cuerpo_de;
using pruebas::EstadoPrueba;

constexpr std::string_view IP = "192.168.1.40";

class Limitador : public ::testing::Test {
 protected:
  Limitador() : e(false) {}
  void registrar(const Cubeta& c, std::string_view ip = IP) {
    registrar_intento(e.estado(), c.nombre, ip, c.limite, c.minutos);
  }
  // Gives the minutes left of the block, or no value when the address may try.
  std::optional<std::int64_t> bloqueado(const Cubeta& c, std::string_view ip = IP) {
    return intentos_bloqueados(e.estado(), c.nombre, ip);
  }
  EstadoPrueba e;
};

struct CasoCubeta {
  const char* nombre;
  Cubeta cubeta;
  const char* mensaje;  // with the full block left
};

const CasoCubeta CUBETAS[] = {
    {"Codigo", CUBETA_CODIGO, "Demasiados intentos: espera 5 minuto(s)"},
    {"Enlace", CUBETA_ENLACE, "Demasiados intentos: espera 15 minuto(s)"},
    {"Super", CUBETA_SUPER, "Demasiados intentos: espera 15 minuto(s)"},
    {"Correo", CUBETA_CORREO, "Demasiados correos: espera 10 minuto(s)"},
    {"CorreoComedor", CUBETA_CORREO_COMEDOR, "Demasiados correos: espera 30 minuto(s)"},
    {"Whatsapp", CUBETA_WHATSAPP, "Demasiados mensajes: espera 10 minuto(s)"},
    {"WhatsappComedor", CUBETA_WHATSAPP_COMEDOR, "Demasiados mensajes: espera 30 minuto(s)"},
};

// Limitador already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring a second Test base.
class Cubetas : public Limitador, public ::testing::WithParamInterface<CasoCubeta> {};

TEST_P(Cubetas, BloqueaAlLlegarAlLimiteDentroDeLaVentana) {
  const auto& c = GetParam();
  // Stops one short of the limit: for the code bucket, 7 attempts with the clock moving a second
  // after each must leave the address free.
  for (std::uint32_t i = 1; i < c.cubeta.limite; ++i) {
    registrar(c.cubeta);
    e.ahora += 1000;
  }
  EXPECT_FALSE(bloqueado(c.cubeta));
  registrar(c.cubeta);
  auto m = bloqueado(c.cubeta);
  ASSERT_TRUE(m);
  EXPECT_EQ(*m, static_cast<std::int64_t>(c.cubeta.minutos));
  Respuesta r = respuesta_bloqueo(c.cubeta, *m);
  EXPECT_EQ(r.estado, 429u);
  EXPECT_EQ(cuerpo_de(r), (Json{{"error", c.mensaje}}));
  // It unblocks by itself when the block ends.
  e.ahora += static_cast<std::int64_t>(c.cubeta.minutos) * 60000;
  // The clock is now exactly at the end of the block, which no longer counts as blocked.
  EXPECT_FALSE(bloqueado(c.cubeta));
}

INSTANTIATE_TEST_SUITE_P(Todas, Cubetas, ::testing::ValuesIn(CUBETAS), [](const auto& i) { return i.param.nombre; });

TEST_F(Limitador, MinutosRedondeadosHaciaArriba) {
  for (std::uint32_t i = 0; i < CUBETA_CODIGO.limite; ++i) registrar(CUBETA_CODIGO);
  const std::int64_t fin = pruebas::INICIO_PRUEBA + 5 * 60000;
  struct Caso {
    std::int64_t resto;
    std::optional<std::int64_t> minutos;
  };
  // Minutes are rounded up: 60001 ms left is told as 2 and 1 ms as 1, so whoever waits the stated
  // time is not still blocked. At 0 ms left there is no value, rather than a value of 0.
  for (auto c :
       {Caso{300000, 5}, Caso{60001, 2}, Caso{60000, 1}, Caso{1, 1}, Caso{0, std::nullopt}, Caso{-1, std::nullopt}}) {
    e.ahora = fin - c.resto;
    EXPECT_EQ(bloqueado(CUBETA_CODIGO), c.minutos) << c.resto << " ms left";
  }
}

TEST_F(Limitador, UnaVentanaVencidaVuelveAContarDesdeUno) {
  for (int i = 0; i < 7; ++i) registrar(CUBETA_CODIGO);
  e.ahora += VENTANA_INTENTOS_MS;  // still inside: exactly 900000 ms
  registrar(CUBETA_CODIGO);
  EXPECT_TRUE(bloqueado(CUBETA_CODIGO));

  // Needs a second state because e is blocked by now. Here the eighth attempt falls one
  // millisecond past the window and starts a new count at 1; six more make 7, still free, and the
  // next one blocks.
  EstadoPrueba otra(false);
  for (int i = 0; i < 7; ++i) registrar_intento(otra.estado(), "codigo", IP, 8, 5);
  otra.ahora += VENTANA_INTENTOS_MS + 1;
  registrar_intento(otra.estado(), "codigo", IP, 8, 5);  // count 1 of a new window
  for (int i = 0; i < 6; ++i) registrar_intento(otra.estado(), "codigo", IP, 8, 5);
  EXPECT_FALSE(intentos_bloqueados(otra.estado(), "codigo", IP));
  registrar_intento(otra.estado(), "codigo", IP, 8, 5);
  EXPECT_TRUE(intentos_bloqueados(otra.estado(), "codigo", IP));
}

TEST_F(Limitador, UnBloqueoNoTocaOtrasDireccionesNiCubetas) {
  for (int i = 0; i < 8; ++i) registrar(CUBETA_CODIGO);
  ASSERT_TRUE(bloqueado(CUBETA_CODIGO));
  EXPECT_FALSE(bloqueado(CUBETA_CODIGO, "192.168.1.41"));
  // The key is the address text as given, so at this level the IPv4-mapped form of the same host
  // has its own count.
  EXPECT_FALSE(bloqueado(CUBETA_CODIGO, "::ffff:192.168.1.40"));
  EXPECT_FALSE(bloqueado(CUBETA_ENLACE));
  limpiar_intentos(e.estado(), "codigo", IP);
  EXPECT_FALSE(bloqueado(CUBETA_CODIGO));
}

TEST_F(Limitador, TomarMientrasBloqueadoNoCuentaNiAlarga) {
  for (int i = 0; i < 7; ++i) EXPECT_FALSE(tomar_intento(e.estado(), CUBETA_CODIGO, IP));
  EXPECT_FALSE(tomar_intento(e.estado(), CUBETA_CODIGO, IP));  // the 8th is let through, and blocks
  const auto antes = e.estado().intentos.copia();
  e.ahora += 60000;
  // One of the five minutes has gone, so 4 are left. A refused call must leave the entry as it
  // was, or a client that keeps trying would prolong its own block.
  EXPECT_EQ(tomar_intento(e.estado(), CUBETA_CODIGO, IP), 4);
  const auto despues = e.estado().intentos.copia();
  const auto clave = std::pair<std::string, std::string>{"codigo", std::string(IP)};
  EXPECT_EQ(despues.at(clave).bloqueado_hasta, antes.at(clave).bloqueado_hasta);
  EXPECT_EQ(despues.at(clave).conteo, antes.at(clave).conteo);
}

TEST_F(Limitador, LasEntradasVencidasSeBorranAlCrearOtra) {
  registrar(CUBETA_CODIGO, "10.0.0.1");
  for (int i = 0; i < 5; ++i) registrar(CUBETA_ENLACE, "10.0.0.2");  // blocked for 15 minutes
  e.ahora += VENTANA_INTENTOS_MS + 1;
  registrar(CUBETA_CODIGO, "10.0.0.1");  // an existing entry: nothing is purged
  EXPECT_EQ(e.estado().intentos.copia().size(), 2u);
  e.ahora += 15 * 60000;
  registrar(CUBETA_CODIGO, "10.0.0.3");  // a new entry: both stale ones go
  auto t = e.estado().intentos.copia();
  EXPECT_EQ(t.size(), 2u);
  EXPECT_TRUE(t.contains({"codigo", "10.0.0.3"}));
  EXPECT_TRUE(t.contains({"codigo", "10.0.0.1"})) << "its window restarted " << VENTANA_INTENTOS_MS << " ms ago";
}

// --- Through the handlers: the "codigo" bucket of logins and verifications. ---

class LimitadorEnRutas : public ::testing::Test {
 protected:
  LimitadorEnRutas() {
    e.empleado("ana", Json{{"nombre", "Ana"}, {"codigo", "2222"}, {"zonas", Json::array({"comedor"})}});
    e.aparato("tab", "t0k3n", true);
    e.aparato("otra", "otra-t0k3n", true);
  }
  // Address and token vary independently because a request is charged to both the address and the
  // tablet.
  Respuesta entrar(std::string codigo, std::string ip = std::string(IP), std::string token = "t0k3n") {
    return e.atender(EstadoPrueba::json("/api/entrar", Json{{"codigo", codigo}}, ip, {{"x-enlace", token}}));
  }
  Respuesta verificar(std::string codigo, std::string para, std::string ip = std::string(IP)) {
    return e.atender(
        EstadoPrueba::json("/api/verificar", Json{{"codigo", codigo}, {"para", para}}, ip, {{"x-enlace", "t0k3n"}}));
  }
  EstadoPrueba e;
};

TEST_F(LimitadorEnRutas, EntrarYVerificarSumanEnLaMismaCubeta) {
  for (int i = 0; i < 7; ++i) EXPECT_EQ(entrar("9999").estado, 401u);
  EXPECT_EQ(verificar("9999", "empleado").estado, 401u);
  // Both requests carry the right code: the block is looked at before the code is.
  for (Respuesta r : {entrar("2222"), verificar("2222", "empleado")}) {
    EXPECT_EQ(r.estado, 429u);
    EXPECT_EQ(cuerpo_de(r), (Json{{"error", "Demasiados intentos: espera 5 minuto(s)"}}));
  }
  // The tablet spent its attempts wherever it moves; another tablet at another address has its own.
  EXPECT_EQ(entrar("2222", "192.168.1.41").estado, 429u);
  EXPECT_EQ(entrar("2222", "192.168.1.41", "otra-t0k3n").estado, 200u);
}

// A success clears its address (the other tablet there starts afresh) but never what its own
// tablet spent, nor is it counted: a waiter's good code does not buy more guesses.
TEST_F(LimitadorEnRutas, UnExitoBorraLaDireccionNoElAparato) {
  // After this loop the address and the tablet stand at 7. The good codes reset the address and
  // leave the tablet at 7; had they been counted, 7 + 5 would have blocked it. The other tablet
  // can then fail 7 times at the same address, which it could not without the reset.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(entrar("9999").estado, 401u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(entrar("2222").estado, 200u);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(entrar("9999", std::string(IP), "otra-t0k3n").estado, 401u);
  EXPECT_EQ(entrar("9999").estado, 401u);  // the tablet's eighth
  EXPECT_EQ(entrar("2222").estado, 429u);
  EXPECT_EQ(verificar("2222", "empleado").estado, 429u);
}

// Four IPv6 addresses of one network with one approved tablet: eight wrong codes in all.
TEST_F(LimitadorEnRutas, CuatroDireccionesDeUnaRedConUnaTableta) {
  const std::vector<std::string> ips{"2001:db8:7:1::10", "2001:db8:7:1::11", "2001:db8:7:1:aa::1",
                                     "2001:db8:7:1:ffff::2"};
  int malos = 0;
  // 32 requests: the first two rounds spend the tablet's eight, and the other 24 are refused.
  // Those 24 must not be charged to the addresses, or each would also reach 8 and the other
  // tablet's login at the end would fail.
  for (int vuelta = 0; vuelta < 8; ++vuelta)
    for (const auto& ip : ips) malos += entrar("9999", ip).estado == 401u;
  EXPECT_EQ(malos, 8);
  for (const auto& ip : ips) EXPECT_EQ(entrar("2222", ip).estado, 429u) << ip;
  EXPECT_EQ(verificar("9999", "autorizacion", "2001:db8:7:1::99").estado, 429u);
  // Each address spent two: another tablet there still has its own eight.
  EXPECT_EQ(entrar("2222", ips[0], "otra-t0k3n").estado, 200u);
}

TEST(LimitadorCuentas, LasCubetasDeUnaPeticion) {
  struct Caso {
    std::string ip;
    std::optional<std::string> aparato;
    std::vector<std::string> claves;
  };
  // The address is charged in each case. A known tablet adds its own account; without one, an IPv6
  // address adds its network, the first 64 bits in hex, so groups 2001, db8, 7 and 1 become
  // 20010db800070001. An IPv4-mapped address gets no network account, since that prefix is zero
  // for the whole of IPv4.
  for (const Caso& c : {
           Caso{"192.168.1.40", "tab", {"192.168.1.40", "aparato:tab"}},
           Caso{"192.168.1.40", std::nullopt, {"192.168.1.40"}},
           Caso{"2001:db8:7:1::10", std::nullopt, {"2001:db8:7:1::10", "red:20010db800070001"}},
           Caso{"2001:db8:7:1::10", "tab", {"2001:db8:7:1::10", "aparato:tab"}},
           Caso{"fe80::1", std::nullopt, {"fe80::1", "red:fe80000000000000"}},
           Caso{"::ffff:192.168.1.40", std::nullopt, {"::ffff:192.168.1.40"}},
       }) {
    std::vector<std::string> claves;
    for (const auto& k : cuentas_de(CUBETA_CODIGO, CUBETA_CODIGO_RED, c.ip, c.aparato)) claves.push_back(k.clave);
    EXPECT_EQ(claves, c.claves) << c.ip;
  }
  EXPECT_EQ(cuentas_de(CUBETA_ENLACE, CUBETA_ENLACE_RED, "2001:db8::1", std::nullopt).back().cubeta.limite, 20u);
  EXPECT_EQ(CUBETA_CODIGO_RED.limite, 4 * CUBETA_CODIGO.limite);
}

TEST_F(LimitadorEnRutas, LoQueNoSeValidaNoCuenta) {
  // Ten rounds are more than the limit of eight, so a counted request would turn these answers
  // into 429.
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(verificar("9999", "otra-cosa").estado, 400u);
    EXPECT_EQ(
        e.atender(EstadoPrueba::json("/api/entrar", Json{{"codigo", 9999}}, std::string(IP), {{"x-enlace", "t0k3n"}}))
            .estado,
        422u);
  }
  EXPECT_TRUE(e.estado().intentos.copia().empty());
}

TEST(LimitadorRafaga, CodigosErroneosEnParaleloNoPasanDelLimite) {
  EstadoPrueba e;
  // A hashed code makes each check take real time, so the requests overlap.
  e.empleado("ana", Json{{"nombre", "Ana"}, {"codigo", hash_secreto("2222")}});
  constexpr int N = 24;
  std::vector<unsigned> estados(N);
  // The barrier's count must equal the number of threads, or they would wait forever. The request
  // is built before the wait so that the calls themselves start together.
  std::barrier salida(N);
  std::vector<std::thread> hilos;
  for (int i = 0; i < N; ++i) {
    hilos.emplace_back([&, i] {
      Peticion p = EstadoPrueba::json("/api/entrar", Json{{"codigo", "1111"}}, "127.0.0.1");
      salida.arrive_and_wait();
      estados[i] = e.atender(std::move(p)).estado;
    });
  }
  for (auto& h : hilos) h.join();
  // Exactly 8 shows that checking and counting are one step; with a gap between them, several
  // threads could pass on the same count.
  EXPECT_EQ(std::ranges::count(estados, 401u), 8);
  EXPECT_EQ(std::ranges::count(estados, 429u), N - 8);
}

}  // namespace
}  // namespace velantro
