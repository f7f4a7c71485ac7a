// Raw printing on the print queues of a network runtime, against a loopback printer that works,
// refuses, never accepts or stops reading.
#include "impresion/tcp.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "fakes/impresora_falsa.hpp"
#include "soporte/carga.hpp"
#include "soporte/envios_prueba.hpp"

namespace velantro {
namespace {

using namespace std::chrono_literals;
using pruebas::ImpresoraFalsa;
using Modo = ImpresoraFalsa::Modo;
using Reloj = std::chrono::steady_clock;

std::vector<std::uint8_t> bytes_de(std::string_view s) { return {s.begin(), s.end()}; }

std::vector<std::uint8_t> bloque(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 31 + 7);
  return v;
}

// A network runtime with a single I/O thread serves every send at once.
using Runtime = pruebas::ColasImpresionPrueba;

// One for the cases that wait for each send to end (nothing is left queued after them).
Runtime& runtime() {
  static Runtime r;
  return r;
}

// Starts a send; the future gives its outcome.
std::future<Hecho> empezar(std::string ip, std::uint16_t puerto, std::vector<std::uint8_t> datos,
                           LimitesImpresion limites = {}, Runtime& en = runtime()) {
  auto promesa = std::make_shared<std::promise<Hecho>>();
  auto futuro = promesa->get_future();
  imprimir_tcp(en.enviar(), std::move(ip), puerto, std::move(datos), limites,
               [promesa](Hecho r) { promesa->set_value(std::move(r)); });
  return futuro;
}

// A send and its outcome, for the cases that wait for one printer only.
Hecho imprimir(std::string ip, std::uint16_t puerto, std::vector<std::uint8_t> datos, LimitesImpresion limites = {}) {
  return empezar(std::move(ip), puerto, std::move(datos), limites).get();
}

TEST(ImprimirTcp, EntregaLosBytesTalCualYCierra) {
  ImpresoraFalsa impresora;
  const std::string ticket("\x1B@hola\n\x1DV\x42\x00", 11);
  ASSERT_TRUE(imprimir("127.0.0.1", impresora.puerto(), bytes_de(ticket)));
  const auto t = impresora.esperar_trabajos(1);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].bytes, ticket);
}

TEST(ImprimirTcp, BloqueGrandeLlegaCompleto) {
  ImpresoraFalsa impresora;
  const auto datos = bloque(512 * 1024);
  ASSERT_TRUE(imprimir("127.0.0.1", impresora.puerto(), datos));
  const auto t = impresora.esperar_trabajos(1);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].bytes, std::string(datos.begin(), datos.end()));
}

// A printer that reports its status unasked: closing with that reply unread resets the
// connection, which would drop whatever the kernel had not delivered yet.
TEST(ImprimirTcp, ImpresoraQueContestaRecibeTodoElBloque) {
  ImpresoraFalsa impresora(Modo::responder);
  const auto datos = bloque(256 * 1024);
  ASSERT_TRUE(imprimir("127.0.0.1", impresora.puerto(), datos));
  const auto t = impresora.esperar_trabajos(1);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].bytes.size(), datos.size());
  EXPECT_TRUE(t[0].bytes == std::string(datos.begin(), datos.end()));  // the bytes themselves, unprinted
}

// A printer that resets the connection before taking the ticket: the system's own text, at once,
// not the send limit's.
TEST(ImprimirTcp, ImpresoraQueReiniciaDaElTextoDelSistema) {
  ImpresoraFalsa impresora(Modo::reiniciar);
  auto r = imprimir("127.0.0.1", impresora.puerto(), bloque(32 * 1024), {2s, 5s});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().mensaje, std::strerror(ECONNRESET));
}

TEST(ImprimirTcp, SinDatosConectaYSuelta) {
  ImpresoraFalsa impresora;
  ASSERT_TRUE(imprimir("127.0.0.1", impresora.puerto(), {}));
  const auto t = impresora.esperar_trabajos(1);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].bytes, "");
}

// "localhost" goes to the resolver; when it lists ::1 first, that refused attempt is followed
// by the next address, where the printer listens.
TEST(ImprimirTcp, NombreDeEquipoSeResuelve) {
  ImpresoraFalsa impresora;
  ASSERT_TRUE(imprimir("localhost", impresora.puerto(), bytes_de("x")));
  EXPECT_EQ(impresora.esperar_trabajos(1).size(), 1u);
}

TEST(ImprimirTcp, ImpresoraQueNoLeePeroTicketCorto) {
  ImpresoraFalsa impresora(Modo::no_leer);
  const auto inicio = Reloj::now();
  EXPECT_TRUE(imprimir("127.0.0.1", impresora.puerto(), bloque(2000), {1s, 1s}));
  EXPECT_LT(Reloj::now() - inicio, pruebas::con_carga(500ms, 950ms));
}

struct CasoFallo {
  const char* nombre;
  Modo modo;
  std::string ip;  // the port is always the fake's
  std::size_t bytes;
  LimitesImpresion limites;
  std::string texto;  // "{dir}" is replaced by "ip:puerto"
  std::chrono::milliseconds minimo, maximo;
  bool contacta;  // whether the printer sees a connection
};

class FalloImprimirTcp : public ::testing::TestWithParam<CasoFallo> {};

TEST_P(FalloImprimirTcp, DaSuTextoASuTiempo) {
  const auto& c = GetParam();
  ImpresoraFalsa impresora(c.modo);
  const auto inicio = Reloj::now();
  const auto r = imprimir(c.ip, impresora.puerto(), bloque(c.bytes), c.limites);
  const auto tardo = Reloj::now() - inicio;
  ASSERT_FALSE(r);
  std::string texto = c.texto;
  if (auto p = texto.find("{dir}"); p != std::string::npos)
    texto.replace(p, 5, c.ip + ":" + std::to_string(impresora.puerto()));
  EXPECT_EQ(r.error().mensaje, texto);
  EXPECT_GE(tardo, c.minimo);
  EXPECT_LT(tardo, c.minimo + pruebas::con_carga(c.maximo - c.minimo));
  if (!c.contacta) {
    EXPECT_EQ(impresora.aceptadas(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Casos, FalloImprimirTcp,
    ::testing::Values(CasoFallo{"rechazada_al_momento",
                                Modo::rechazar,
                                "127.0.0.1",
                                10,
                                {2s, 2s},
                                std::strerror(ECONNREFUSED),
                                0ms,
                                500ms,
                                false},
                      CasoFallo{"no_acepta_vence_la_conexion",
                                Modo::no_aceptar,
                                "127.0.0.1",
                                10,
                                {300ms, 5s},
                                "La impresora {dir} no respondió",
                                290ms,
                                1500ms,
                                false},
                      CasoFallo{"no_lee_vence_el_envio",
                                Modo::no_leer,
                                "127.0.0.1",
                                1 << 20,
                                {2s, 300ms},
                                "Se agotó el tiempo enviando a {dir}",
                                290ms,
                                1500ms,
                                true},
                      // Blanks make it a name for the resolver, never a literal address: it is not reached.
                      CasoFallo{"ip_con_blancos_no_es_direccion",
                                Modo::recibir,
                                " 127.0.0.1 ",
                                10,
                                {2s, 2s},
                                "Name or service not known",
                                0ms,
                                500ms,
                                false},
                      CasoFallo{
                          "ip_vacia", Modo::recibir, "", 10, {2s, 2s}, "Name or service not known", 0ms, 500ms, false}),
    [](const auto& info) { return std::string(info.param.nombre); });

// The one case on the real clock: the default limits of 4 s to connect and 6 s to send, side
// by side, against a full backlog and against a reader that stopped with 1 MiB pending.
TEST(ImprimirTcp, LimitesRealesDeCuatroYSeisSegundos) {
  ImpresoraFalsa colgada(Modo::no_aceptar);
  ImpresoraFalsa llena(Modo::no_leer);
  const auto medir = [](ImpresoraFalsa& f, std::size_t n) {
    const auto inicio = Reloj::now();
    auto r = imprimir("127.0.0.1", f.puerto(), bloque(n));
    return std::make_pair(std::move(r), Reloj::now() - inicio);
  };
  auto conexion = std::async(std::launch::async, medir, std::ref(colgada), std::size_t{10});
  auto envio = std::async(std::launch::async, medir, std::ref(llena), std::size_t{1} << 20);

  const auto [rc, tc] = conexion.get();
  ASSERT_FALSE(rc);
  EXPECT_EQ(rc.error().mensaje, "La impresora 127.0.0.1:" + std::to_string(colgada.puerto()) + " no respondió");
  EXPECT_GE(tc, 4s);
  EXPECT_LT(tc, 4s + pruebas::con_carga(500ms));

  const auto [re, te] = envio.get();
  ASSERT_FALSE(re);
  EXPECT_EQ(re.error().mensaje, "Se agotó el tiempo enviando a 127.0.0.1:" + std::to_string(llena.puerto()));
  EXPECT_GE(te, 6s);
  EXPECT_LT(te, 6s + pruebas::con_carga(500ms));
}

bool lista(const std::future<Hecho>& f) { return f.wait_for(0s) == std::future_status::ready; }

// The print queues: a printer that never accepts holds up only its own tickets, and no thread.
TEST(ColasImpresion, UnaImpresoraMuertaNoDetieneALaOtra) {
  Runtime red;  // its own: the dead printer's queue is dropped with it
  ImpresoraFalsa muerta(Modo::no_aceptar), viva;
  std::vector<std::future<Hecho>> a_la_muerta, a_la_viva;
  const auto inicio = Reloj::now();
  for (int i = 0; i < 24; ++i) {
    a_la_muerta.push_back(empezar("127.0.0.1", muerta.puerto(), bloque(100), {}, red));
    a_la_viva.push_back(empezar("127.0.0.1", viva.puerto(), bloque(100), {}, red));
  }
  for (auto& f : a_la_viva) {
    ASSERT_EQ(f.wait_for(pruebas::con_carga(1s, 3500ms)), std::future_status::ready);
    EXPECT_TRUE(f.get());
  }
  // Before the dead printer's 4 s connect wait could have ended once.
  EXPECT_LT(Reloj::now() - inicio, pruebas::con_carga(1s, 3500ms));
  EXPECT_EQ(viva.esperar_trabajos(24).size(), 24u);
  for (auto& f : a_la_muerta) EXPECT_FALSE(lista(f));
}

TEST(ColasImpresion, LosTicketsDeUnaImpresoraLleganEnterosYEnOrden) {
  // The printer replies to every ticket: each ticket still goes whole before the next begins.
  ImpresoraFalsa impresora(Modo::responder);
  std::vector<std::future<Hecho>> envios;
  std::vector<std::string> tickets;
  for (int i = 0; i < 12; ++i) {
    tickets.emplace_back(std::string(48 * 1024, static_cast<char>('a' + i)));
    envios.push_back(empezar("127.0.0.1", impresora.puerto(), bytes_de(tickets.back())));
  }
  for (auto& f : envios) ASSERT_TRUE(f.get());
  const auto t = impresora.esperar_trabajos(tickets.size());
  ASSERT_EQ(t.size(), tickets.size());
  for (std::size_t i = 0; i < t.size(); ++i) EXPECT_TRUE(t[i].bytes == tickets[i]) << "ticket " << i;
}

TEST(ColasImpresion, PasadosSesentaYCuatroElSiguienteFallaAlMomento) {
  Runtime red;
  ImpresoraFalsa muerta(Modo::no_aceptar);
  std::vector<std::future<Hecho>> envios;
  for (std::size_t i = 0; i < LIMITE_COLA_TCP; ++i)
    envios.push_back(empezar("127.0.0.1", muerta.puerto(), bloque(10), {}, red));
  const auto inicio = Reloj::now();
  auto demas = empezar("127.0.0.1", muerta.puerto(), bloque(10), {}, red);
  ASSERT_EQ(demas.wait_for(pruebas::con_carga(500ms, 3500ms)), std::future_status::ready);
  EXPECT_LT(Reloj::now() - inicio, pruebas::con_carga(500ms, 3500ms));
  auto r = demas.get();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensaje, "La impresora 127.0.0.1:" + std::to_string(muerta.puerto()) + " no respondió");
  for (auto& f : envios) EXPECT_FALSE(lista(f));
}

}  // namespace
}  // namespace velantro
