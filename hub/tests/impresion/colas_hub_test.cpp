// The print queues in a started hub with a single request worker: a kitchen printer that never
// accepts and a bar printer that works. Neither the bar's tickets nor the print relay wait on the
// kitchen, and no request worker waits on a socket.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "comun/cripto.hpp"
#include "comun/tiempo.hpp"
#include "fakes/impresora_falsa.hpp"
#include "fakes/lector_escpos.hpp"
#include "soporte/carga.hpp"
#include "soporte/cliente_http.hpp"
#include "soporte/documentos.hpp"
#include "soporte/hub_prueba.hpp"

namespace velantro {
namespace {

using namespace std::chrono_literals;
using pruebas::ImpresoraFalsa;
using Modo = ImpresoraFalsa::Modo;
using Reloj = std::chrono::steady_clock;

// The requests send this text as it is in x-sesion, while the session table is keyed by its
// SHA-256; the fixture has to register the hash of exactly this value.
constexpr std::string_view TOKEN_MESERO = "tk-mesero";

// Members are built before the constructor body runs, so both printers already have ports and the
// hub is up when the settings are stored. Each test gets its own hub, printers and connection.
class ColasEnElHub : public ::testing::Test {
 protected:
  ColasEnElHub() {
    Json impresoras = Json::array({
        {{"ip", "127.0.0.1"}, {"puerto", cocina.puerto()}, {"marca", "generica"}, {"estacionId", "cocina"}},
        {{"ip", "127.0.0.1"}, {"puerto", barra.puerto()}, {"marca", "generica"}, {"estacionId", "barra"}},
    });
    // Each printer is tied to its station by estacionId, which has to match the ids of the
    // stations stored next and the ones lote() puts in its items.
    hub.guardar("ajustes", "unico", {{"impresoras", impresoras}});
    hub.guardar("estaciones", "cocina", {{"id", "cocina"}, {"nombre", "Cocina"}, {"impresoraActiva", true}});
    hub.guardar("estaciones", "barra", {{"id", "barra"}, {"nombre", "Barra"}, {"impresoraActiva", true}});
    hub.guardar("turnos", "t-1", {{"id", "t-1"}, {"horaApertura", "2026-03-01T08:00:00-06:00"}, {"cajaInicial", 500}});
    hub.guardar("mesas", "m-4", {{"id", "m-4"}, {"nombre", "Mesa 4"}});
    hub.guardar("cuentas", "c-1",
                {{"id", "c-1"}, {"estatus", "abierta"}, {"turnoId", "t-1"}, {"nombre", "Mesa 4"}, {"mesaId", "m-4"}});
    // The session is put straight into the hub's table, which spares the test a login. Its expiry
    // lies 86,400,000 ms ahead, that is 24 hours, so it can't lapse during the run.
    hub.estado().sesiones.con([](auto& t) {
      t[sha256_hex(std::string(TOKEN_MESERO))] =
          SesionEmp{"e-luis", "Luis", {"comedor"}, false, ahora_ms() + 86'400'000};
    });
  }

  // Batch `n`: one item for each of the stations named.
  std::optional<pruebas::RespuestaHttp> lote(int n, const std::vector<std::string>& estaciones) {
    // Ids derive from n, so a new number gives new rows: batch 30 for both stations sends line
    // l-30 with items p-30-cocina and p-30-barra. Reusing a number would send the same ids again.
    const std::string linea = fmt::format("l-{}", n);
    Json pedidos = Json::array();
    for (const auto& e : estaciones)
      pedidos.push_back({{"id", fmt::format("p-{}-{}", n, e)},
                         {"datos",
                          {{"estado", "pendiente"},
                           {"estacionId", e},
                           {"cuentaId", "c-1"},
                           {"lineaId", linea},
                           {"productoNombre", fmt::format("Producto {}", n)},
                           {"cantidad", 1},
                           {"mesaNombre", "Mesa 4"},
                           {"capturadoPor", "Luis"}}}});
    Json lineas = Json::array(
        {{{"id", linea}, {"datos", {{"cuentaId", "c-1"}, {"nombre", "Producto"}, {"precio", 25}, {"cantidad", 1}}}}});
    // Both tables travel in one request, with the line ahead of the items that name it in lineaId.
    Json ops = Json::array({{{"tabla", "lineas"}, {"tipo", "upsert"}, {"filas", lineas}},
                            {{"tabla", "pedidos"}, {"tipo", "upsert"}, {"filas", pedidos}}});
    Json cuerpo{{"ops", ops}, {"de", "caja"}};
    // http is dereferenced without a check, so a test must assert that the connection opened
    // before it calls lote().
    return http->pedir("POST", "/api/ops", cuerpo.dump(),
                       {{"content-type", "application/json"}, {"x-sesion", std::string(TOKEN_MESERO)}});
  }

  // The printers are declared before the hub because it needs their ports, and because members are
  // destroyed in reverse order: the hub goes away first, while the sockets its queues use still
  // exist.
  ImpresoraFalsa cocina{Modo::no_aceptar}, barra;
  // With one worker, a single request that waited on the kitchen's socket would hold up every
  // later request, so the time limits below would catch it.
  pruebas::HubPrueba hub{[](OpcionesHub& o) { o.hilos_trabajo = 1; }};
  // Declared last because it needs the hub's port. It stays empty if the connection fails, and the
  // test checks that first.
  std::optional<pruebas::ConexionHttp> http = pruebas::ConexionHttp::abrir("127.0.0.1", hub.puerto());
};

TEST_F(ColasEnElHub, LaCocinaMuertaNoRetrasaALaBarraNiAlRelevo) {
  ASSERT_TRUE(http);
  // 26 tickets for the kitchen alone, then 24 batches for both: 50 kitchen tickets wait.
  for (int n = 0; n < 26; ++n) {
    const auto inicio = Reloj::now();
    auto r = lote(n, {"cocina"});
    ASSERT_TRUE(r && r->estado == 200) << (r ? r->cuerpo : "sin respuesta");
    EXPECT_LT(Reloj::now() - inicio, pruebas::con_carga(1s, 3500ms)) << "batch " << n;
  }
  std::vector<Reloj::time_point> contestados;
  for (int n = 26; n < 50; ++n) {
    // The kitchen item goes along with the bar's, so one request feeds both the stuck queue and
    // the working one.
    auto r = lote(n, {"cocina", "barra"});
    ASSERT_TRUE(r && r->estado == 200) << (r ? r->cuerpo : "sin respuesta");
    contestados.push_back(Reloj::now());
    // Each bar ticket arrives before the next batch goes, within a second of its answer.
    const auto t = barra.esperar_trabajos(contestados.size(), pruebas::con_carga(1s, 3500ms));
    // One bar ticket is expected per batch so far: 1 after batch 26, 24 after batch 49. Stopping
    // here also keeps t.back() from being read on an empty list.
    ASSERT_EQ(t.size(), contestados.size()) << "batch " << n;
    // A ticket may finish printing before the test has read the answer; the difference is then
    // negative and passes.
    EXPECT_LT(t.back().fin - contestados.back(), pruebas::con_carga(1s, 3500ms)) << "batch " << n;
  }
  // Whole and in order.
  const auto t = barra.trabajos();
  // Batches 26 to 49 are the ones that included the bar, hence 24 tickets, and ticket i must carry
  // product 26 + i: the first "Producto 26", the last "Producto 49".
  ASSERT_EQ(t.size(), 24u);
  for (int i = 0; i < 24; ++i)
    EXPECT_NE(pruebas::leer_escpos(t[i].bytes).find("1x Producto " + std::to_string(26 + i) + "\n"), std::string::npos)
        << pruebas::leer_escpos(t[i].bytes);
  // Confirms the premise of the whole test: the kitchen took no connection at all, so its 50
  // tickets were waiting while the bar printed.
  EXPECT_EQ(cocina.aceptadas(), 0u);

  // The relay to the bar printer, while the kitchen's queue still waits.
  const auto inicio = Reloj::now();
  // The escape ends at "@", which is not a hex digit, so the text starts with the two bytes ESC @
  // followed by "relevo" and a line feed.
  const std::string bytes = "\x1B@relevo\n";
  auto r = http->pedir("POST", "/api/imprimir",
                       Json{{"ip", "127.0.0.1"},
                            {"puerto", barra.puerto()},
                            {"datos", a_base64(std::span<const std::uint8_t>(
                                          reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))}}
                           .dump(),
                       {{"content-type", "application/json"}, {"x-sesion", std::string(TOKEN_MESERO)}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->estado, 200u) << r->cuerpo;
  EXPECT_LT(Reloj::now() - inicio, pruebas::con_carga(1s, 3500ms));
  // The 24 tickets plus the relayed job make 25, so the relay's bytes are at index 24 and must
  // arrive unchanged, with nothing added around them.
  ASSERT_EQ(barra.esperar_trabajos(25).size(), 25u);
  EXPECT_EQ(barra.trabajos()[24].bytes, bytes);
}

}  // namespace
}  // namespace velantro
