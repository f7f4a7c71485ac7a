// Kitchen tickets end to end: a batch as applied, the stations and printers in a real store,
// loopback printers, and the notices on the broadcast channel.
#include <date/tz.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "fakes/impresora_falsa.hpp"
#include "fakes/lector_escpos.hpp"
#include "impresion/comandas.hpp"
#include "soporte/carga.hpp"
#include "soporte/envios_prueba.hpp"
#include "soporte/hub_con_registro.hpp"

namespace velantro {
namespace {

using namespace std::chrono_literals;
using pruebas::ColasImpresionPrueba;
using pruebas::HubConRegistro;
using pruebas::ImpresoraFalsa;
using pruebas::leer_escpos;
using Modo = ImpresoraFalsa::Modo;

// Runs batches of order rows through the kitchen printing code and checks what reaches fake
// loopback printers and which notices are broadcast. The helpers build the input: this one wraps
// id and document pairs as one upsert on pedidos, and the next two make a single order row and a
// printer entry for the settings. The fixture holds the hub and the print queues, and its imprimir
// passes both to the call under test. Sends may outlast that call, so a test waits on the queues
// before it reads tickets or failure notices.
Operacion pedidos(std::vector<std::pair<std::string, Json>> filas) {
  Operacion op{"pedidos", std::string(TIPO_UPSERT), std::vector<Fila>{}, std::nullopt};
  for (auto& [id, d] : filas) op.filas->push_back(Fila{id, std::move(d), std::nullopt});
  return op;
}

// The defaults make a row that prints: pending, with a station, a product and a table. It carries
// no cantidad, and such a row comes out as 1x on the ticket.
Json pedido(std::string estacion, std::string producto, Json extra = Json::object()) {
  Json d = {{"estado", "pendiente"},
            {"estacionId", estacion},
            {"productoNombre", producto},
            {"mesaNombre", "Mesa 4"},
            {"capturadoPor", "Luis"}};
  // Merged last, so a key in extra replaces the default: estado given as "listo" leaves the row no
  // longer pending.
  d.update(extra);
  return d;
}

Json impresora(std::string estacion, std::uint16_t puerto, Json extra = Json::object()) {
  Json i = {{"ip", "127.0.0.1"}, {"puerto", puerto}, {"marca", "generica"}, {"estacionId", estacion}};
  i.update(extra);
  return i;
}

// The "aviso" texts among the broadcast events.
std::vector<std::string> avisos(HubConRegistro& h) {
  std::vector<std::string> r;
  for (const auto& e : h.eventos()) {
    auto j = leer_json(e);
    if (j && j->value("t", "") == "aviso") r.push_back(j->value("texto", ""));
  }
  return r;
}

class ImprimirComandas : public ::testing::Test {
 protected:
  // The first limit bounds the connection and the second the send. The 2 s defaults keep a failing
  // printer from holding a test for long.
  void imprimir(const std::vector<Operacion>& ops, LimitesImpresion limites = {2s, 2s}) {
    OpcionesComandas o;
    o.enviar = envios.enviar();
    o.limites = limites;
    // Fixed here so that the printed hour does not depend on the machine: 20:05 UTC becomes 14:05,
    // six hours behind.
    o.zona = date::locate_zone("America/Mexico_City");
    imprimir_comandas(h.hub(), ops, o);
  }

  HubConRegistro h;  // its clock: 2026-03-07 20:05:30 UTC
  // Declared after the hub, so it is destroyed first, while the hub that receives the notices
  // still exists.
  ColasImpresionPrueba envios;
};

TEST_F(ImprimirComandas, DosEstacionesUnLoteCadaUnaSuTicket) {
  ImpresoraFalsa cocina, barra;
  h.ajustes(
      {{"impresoras", {impresora("cocina", cocina.puerto()), impresora("barra", barra.puerto(), {{"ancho", "58"}})}}});
  h.guardar("estaciones", "cocina", {{"id", "cocina"}, {"nombre", "Cocina"}, {"impresoraActiva", true}});
  h.guardar("estaciones", "barra", {{"id", "barra"}, {"nombre", "Barra"}, {"impresoraActiva", true}});

  // Two operations in one batch: p1 and p5 belong to the same station but come from different
  // operations, and must still share one ticket.
  imprimir({pedidos({{"p1", pedido("cocina", "Taco al pastor")},
                     {"p2", pedido("barra", "Cerveza")},
                     {"p3", pedido("cocina", "Flan", {{"cancelado", true}})},
                     {"p4", pedido("cocina", "Sopa", {{"impreso", false}})}}),
            pedidos({{"p5", pedido("cocina", "Agua", {{"cantidad", 2}})}})});
  ASSERT_TRUE(envios.esperar());

  const auto tc = cocina.esperar_trabajos(1);
  const auto tb = barra.esperar_trabajos(1);
  ASSERT_EQ(tc.size(), 1u);
  ASSERT_EQ(tb.size(), 1u);
  const std::string c = leer_escpos(tc[0].bytes), b = leer_escpos(tb[0].bytes);
  EXPECT_NE(c.find("Cocina\n"), std::string::npos) << c;
  EXPECT_NE(c.find("07/03/2026 14:05\n"), std::string::npos) << c;  // injected clock, local time
  EXPECT_NE(c.find("1x Taco al pastor\n"), std::string::npos) << c;
  EXPECT_NE(c.find("2x Agua\n"), std::string::npos) << c;
  EXPECT_EQ(c.find("Flan"), std::string::npos) << c;  // cancelled
  EXPECT_EQ(c.find("Sopa"), std::string::npos) << c;  // impreso false
  EXPECT_EQ(c.find("Cerveza"), std::string::npos) << c;
  EXPECT_NE(b.find("1x Cerveza\n"), std::string::npos) << b;
  EXPECT_NE(b.find(std::string(32, '-') + "\n"), std::string::npos) << b;  // 58 mm paper
  // Together with the line above this pins the width: 32 dashes are found and 33 in a row are not.
  EXPECT_EQ(b.find(std::string(33, '-')), std::string::npos) << b;
  EXPECT_TRUE(avisos(h).empty());
}

// Hold the database lock: a batch without pending items must not even try to read.
TEST_F(ImprimirComandas, SinPendientesNoLeeNada) {
  h.ajustes({{"impresoras", {impresora("cocina", 9)}}});
  h.guardar("estaciones", "cocina", {{"id", "cocina"}, {"impresoraActiva", true}});
  std::vector<Operacion> ops;
  ops.push_back(Operacion{"pedidos", std::string(TIPO_DELETE), std::nullopt, std::vector<std::string>{"p1"}});
  ops.push_back(pedidos({{"p2", pedido("cocina", "Flan", {{"cancelado", true}})},
                         {"p3", pedido("cocina", "Sopa", {{"estado", "listo"}})}}));
  Operacion lineas = pedidos({{"l1", pedido("cocina", "Taco")}});
  // The row itself would print; only the table name rules it out.
  lineas.tabla = "lineas";
  ops.push_back(lineas);

  auto candado = h.estado().bd.bloquear();
  // Runs on another thread because this one holds the lock: a read would block there, and the wait
  // below would time out.
  auto hecho = std::async(std::launch::async, [&] { imprimir(ops); });
  // Noted while the lock is still held. The release comes before the final wait, so a call that
  // did try to read can finish and fail the check instead of hanging the test.
  const bool termino = hecho.wait_for(2s) == std::future_status::ready;
  { auto suelto = std::move(candado); }
  hecho.wait();
  EXPECT_TRUE(termino);
  EXPECT_EQ(envios.iniciadas(), 0u);
}

TEST_F(ImprimirComandas, RespaldoDePantallaSoloSinNadieMirando) {
  ImpresoraFalsa cocina;
  h.ajustes({{"impresoras", {impresora("cocina", cocina.puerto(), {{"respaldoKds", true}})}}});
  // The station's own printing is off and its screen is on, so respaldoKds in the printer entry is
  // the only reason for a ticket.
  h.guardar("estaciones", "cocina", {{"id", "cocina"}, {"impresoraActiva", false}, {"kdsActiva", true}});
  const std::vector<Operacion> lote{pedidos({{"p1", pedido("cocina", "Taco")}})};

  h.conexion("tableta", "comedor");
  imprimir(lote);
  // iniciadas adds up over the whole test: 1 here, still 1 while the station's screen is
  // connected, 2 after it leaves.
  EXPECT_EQ(envios.iniciadas(), 1u);  // a screen elsewhere does not count

  h.conexion("pantalla", "cocina");
  imprimir(lote);
  EXPECT_EQ(envios.iniciadas(), 1u);  // watched: the screen shows it

  h.estado().conexiones.con([](auto& t) { t.erase("pantalla"); });
  imprimir(lote);  // the same row, still pending, upserted again: printed again
  ASSERT_TRUE(envios.esperar());
  EXPECT_EQ(envios.iniciadas(), 2u);
  EXPECT_EQ(cocina.esperar_trabajos(2).size(), 2u);
}

TEST_F(ImprimirComandas, ImpresoraQueRechazaAvisaYLasDemasImprimen) {
  ImpresoraFalsa apagada(Modo::rechazar), barra;
  h.ajustes({{"impresoras", {impresora("cocina", apagada.puerto()), impresora("barra", barra.puerto())}}});
  h.guardar("estaciones", "cocina", {{"id", "cocina"}, {"impresoraActiva", true}});
  h.guardar("estaciones", "barra", {{"id", "barra"}, {"impresoraActiva", true}});

  imprimir({pedidos({{"p1", pedido("cocina", "Taco")}, {"p2", pedido("barra", "Cerveza")}})});
  ASSERT_TRUE(envios.esperar());

  EXPECT_EQ(barra.esperar_trabajos(1).size(), 1u);
  // One notice for the refusing printer and none for the other. It names the address without the
  // port and ends with the system's own error text.
  EXPECT_EQ(avisos(h), (std::vector<std::string>{std::string("🖨️ No se pudo imprimir la comanda en 127.0.0.1: ") +
                                                 std::strerror(ECONNREFUSED)}));
}

// The call returns while the ticket is still trying to reach the printer; the notice comes later.
TEST_F(ImprimirComandas, ImpresoraQueNoContestaNoDetieneElLote) {
  ImpresoraFalsa colgada(Modo::no_aceptar);
  h.ajustes({{"impresoras", {impresora("cocina", colgada.puerto())}}});
  h.guardar("estaciones", "cocina", {{"id", "cocina"}, {"impresoraActiva", true}});

  const auto inicio = std::chrono::steady_clock::now();
  imprimir({pedidos({{"p1", pedido("cocina", "Taco")}})}, {400ms, 400ms});
  // Before the printer's 400 ms waits end.
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, pruebas::con_carga(200ms, 390ms));
  EXPECT_TRUE(avisos(h).empty());
  ASSERT_TRUE(envios.esperar());
  EXPECT_EQ(avisos(h),
            (std::vector<std::string>{"🖨️ No se pudo imprimir la comanda en 127.0.0.1: La impresora 127.0.0.1:" +
                                      std::to_string(colgada.puerto()) + " no respondió"}));
}

TEST(ImprimirComanda, EnvioQueNoTerminaAvisa) {
  HubConRegistro h;
  ColasImpresionPrueba envios;
  ImpresoraFalsa llena(Modo::no_leer);
  // One ready ticket, without stations or settings. Its 1 MiB (1,048,576 bytes) cannot all be
  // taken while the printer does not read, so the 300 ms send limit ends it after a connection
  // that succeeded.
  imprimir_comanda(h.hub(), Comanda{"127.0.0.1", llena.puerto(), std::vector<std::uint8_t>(1 << 20, 'x')}, {1s, 300ms},
                   envios.enviar());
  ASSERT_TRUE(envios.esperar());
  EXPECT_EQ(avisos(h),
            (std::vector<std::string>{"🖨️ No se pudo imprimir la comanda en 127.0.0.1: Se agotó el tiempo "
                                      "enviando a 127.0.0.1:" +
                                      std::to_string(llena.puerto())}));
}

TEST(ImprimirComanda, EntregaSinAviso) {
  HubConRegistro h;
  ColasImpresionPrueba envios;
  ImpresoraFalsa impresora;
  imprimir_comanda(h.hub(), Comanda{"127.0.0.1", impresora.puerto(), {0x1B, 0x40}}, {}, envios.enviar());
  ASSERT_TRUE(envios.esperar());
  ASSERT_EQ(impresora.esperar_trabajos(1).size(), 1u);
  EXPECT_EQ(impresora.trabajos()[0].bytes, "\x1B\x40");
  EXPECT_TRUE(avisos(h).empty());
}

}  // namespace
}  // namespace velantro
