// The four events as every screen receives them: members, hidden secrets and order.
#include "estado/eventos.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "soporte/hub_con_registro.hpp"
#include "soporte/hub_prueba.hpp"

namespace velantro {
namespace {

using pruebas::HubConRegistro;

// Takes what is already queued and returns at the first Nada, so callers must finish emitting
// first. Any other result than a text or Nada is recorded as a failure, but the loop goes on, so
// the texts after the gap still show up in the caller's checks.
std::vector<std::string> leer_todo(Suscripcion& s) {
  std::vector<std::string> r;
  while (true) {
    auto x = s.recibir();
    if (auto* t = std::get_if<std::shared_ptr<const std::string>>(&x)) {
      r.push_back(**t);
      continue;
    }
    if (std::holds_alternative<Suscripcion::Nada>(x)) return r;
    ADD_FAILURE() << "lost texts";
  }
}

// An upsert carries rows and leaves the ids unset; the delete in the test below does the reverse.
Operacion upsert(std::string tabla, std::vector<Fila> filas) {
  return Operacion{std::move(tabla), "upsert", std::move(filas), {}};
}

TEST(Eventos, UnCierreDeTurnoLlegaEnSuOrdenConSusMiembros) {
  HubConRegistro h;
  // The subscription has to come before the first event, because a channel does not replay earlier
  // ones. The callback does nothing, since the test collects the texts itself afterwards.
  auto sub = h.estado().canal->suscribir([] {});
  std::vector<Operacion> lote{
      upsert("empleados",
             {Fila{"e1", Json{{"nombre", "Ana"}, {"codigo", "pbkdf2$1$aa$bb"}}, Json{{"nombre", "Ana B"}}}}),
      upsert("ajustes", {Fila{"unico", Json{{"negocio", "La Fonda"}, {"claveSuperAdmin", "secreta"}}, std::nullopt}}),
      Operacion{"mesas", "delete", std::nullopt, std::vector<std::string>{"m1", "m2"}},
  };
  emitir_ops(h.estado(), lote, "tab-1");
  emitir(h.estado(), Json{{"t", "recargar"}});
  emitir_estado(h.estado());
  emitir_aviso(h.estado(), "🖨️ No se pudo imprimir la comanda en Cocina: sin papel");

  const auto textos = leer_todo(*sub);
  ASSERT_EQ(textos.size(), 4u);
  // Members are expected in alphabetical order. The employee's codigo becomes tieneCodigo:true,
  // claveSuperAdmin stays but is blanked, and the previous row in antes is not sent at all.
  EXPECT_EQ(
      textos[0],
      R"({"de":"tab-1","ops":[)"
      R"({"filas":[{"datos":{"nombre":"Ana","tieneCodigo":true},"id":"e1"}],"tabla":"empleados","tipo":"upsert"},)"
      R"({"filas":[{"datos":{"claveSuperAdmin":"","negocio":"La Fonda"},"id":"unico"}],"tabla":"ajustes","tipo":"upsert"},)"
      R"({"ids":["m1","m2"],"tabla":"mesas","tipo":"delete"}],"t":"ops"})");
  EXPECT_EQ(textos[1], R"({"t":"recargar"})");
  EXPECT_EQ(textos[2], R"({"nubeEnLinea":true,"pendientes":0,"t":"estado"})");
  EXPECT_EQ(textos[3], R"({"t":"aviso","texto":"🖨️ No se pudo imprimir la comanda en Cocina: sin papel"})");
  // Only the broadcast copy loses its secrets.
  EXPECT_EQ(lote[0].filas->front().datos["codigo"], "pbkdf2$1$aa$bb");
  EXPECT_TRUE(lote[0].filas->front().antes.has_value());
}

TEST(Eventos, UnLoteVacioNoSeAnuncia) {
  HubConRegistro h;
  auto sub = h.estado().canal->suscribir([] {});
  emitir_ops(h.estado(), {}, "tab-1");
  EXPECT_TRUE(leer_todo(*sub).empty());
}

// con_nube and en_linea are separate because the connection flag counts only when a cloud is
// configured: without one, a false flag must still be announced as online.
struct CasoEstado {
  const char* nombre;
  bool con_nube;
  bool en_linea;
  int en_cola;
  const char* esperado;
};

class EventoEstado : public ::testing::TestWithParam<CasoEstado> {};

TEST_P(EventoEstado, ColaYNube) {
  const auto& c = GetParam();
  HubConRegistro h;
  if (c.con_nube)
    h.estado().config.con([](Config& k) { k.nube = ConfigNube{"https://nube.example", "llave", "", ""}; });
  *h.estado().nube_en_linea.bloquear() = c.en_linea;
  // Each row in cola_nube counts as one pending item, so three inserts must give "pendientes":3. A
  // failed ASSERT leaves only this lambda, not the test, which would then fail on the count as
  // well.
  h.estado().bd.con([&](bd::Conexion& k) {
    for (int i = 0; i < c.en_cola; ++i)
      ASSERT_TRUE(k.ejecutar("insert into cola_nube (op, hora) values ('{}', 1)").has_value());
  });
  emitir_estado(h.estado());
  // The event is checked twice, as built directly and as received, and comparing the whole list
  // also proves that one call announces it exactly once.
  EXPECT_EQ(texto_canonico(evento_estado(h.estado())), c.esperado);
  EXPECT_EQ(h.eventos(), std::vector<std::string>{c.esperado});
}

INSTANTIATE_TEST_SUITE_P(Ws, EventoEstado,
                         ::testing::Values(CasoEstado{"sin_nube_siempre_en_linea", false, false, 0,
                                                      R"({"nubeEnLinea":true,"pendientes":0,"t":"estado"})"},
                                           CasoEstado{"nube_caida_con_pendientes", true, false, 3,
                                                      R"({"nubeEnLinea":false,"pendientes":3,"t":"estado"})"},
                                           CasoEstado{"nube_en_linea", true, true, 1,
                                                      R"({"nubeEnLinea":true,"pendientes":1,"t":"estado"})"}),
                         [](const auto& i) { return std::string(i.param.nombre); });

TEST(Eventos, SinPantallasElEventoSePierde) {
  HubConRegistro h;
  auto canal = Canal::crear();
  // A new channel replaces the hub's own so that there is certainly no subscriber when the notice
  // is sent. The one who joins later must find nothing.
  h.estado().canal = canal;  // no subscriber at all
  emitir_aviso(h.estado(), "nadie escucha");
  auto tarde = canal->suscribir([] {});
  EXPECT_TRUE(leer_todo(*tarde).empty());
}

TEST(Eventos, DesdeVariosHilosTodasLasPantallasVenElMismoOrden) {
  HubConRegistro h;
  // The capacity is above the 4 × 200 = 800 texts sent, so neither subscriber can lose any while
  // nobody is reading.
  h.estado().canal = Canal::crear(4096);
  auto a = h.estado().canal->suscribir([] {});
  auto b = h.estado().canal->suscribir([] {});
  std::vector<std::thread> hilos;
  for (int k = 0; k < 4; ++k)
    hilos.emplace_back([&, k] {
      for (int i = 0; i < 200; ++i) emitir_aviso(h.estado(), std::to_string(k) + "-" + std::to_string(i));
    });
  // All threads must be done before reading, or leer_todo could stop at a moment when the queue is
  // merely empty.
  for (auto& t : hilos) t.join();
  const auto va = leer_todo(*a);
  EXPECT_EQ(va.size(), 800u);
  // The order between threads differs from run to run, so no fixed order is expected. Every text
  // is distinct, such as 2-17, so equal lists mean both subscribers saw the same order.
  EXPECT_EQ(va, leer_todo(*b));
}

// A started hub keeps a burst of small events for a screen that has not read them yet: with 50
// devices at once a short channel told every screen to reload together, and the snapshots they
// then loaded, each under the store's lock, held up every batch.
TEST(Eventos, ElHubGuardaUnaRafagaDeCincuentaAparatosParaQuienSeAtrasa) {
  // Uses the channel the started hub sets up itself, with no capacity given here, because that
  // setting is what the test checks.
  pruebas::HubPrueba caja;
  auto lenta = caja.estado().canal->suscribir([] {});
  for (int i = 0; i < 4000; ++i) emitir_aviso(caja.estado(), "lote " + std::to_string(i));
  const auto leidos = leer_todo(*lenta);
  // Nothing is read until all 4000 are sent. The count shows that none was dropped, and the last
  // text that the newest one was kept too.
  ASSERT_EQ(leidos.size(), 4000u);
  EXPECT_NE(leidos.back().find("lote 3999"), std::string::npos);
}

}  // namespace
}  // namespace velantro
