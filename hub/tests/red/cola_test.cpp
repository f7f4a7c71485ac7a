// The send queue of a websocket against a real channel: what a slow client gets, in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "red/cola_ws.hpp"

namespace velantro::red {
namespace {

constexpr const char* RECARGAR = "R";

// A channel of 4 texts and a queue of 2 behind the one being written.
struct Banco {
  std::shared_ptr<Canal> canal = Canal::crear(4);
  std::shared_ptr<Suscripcion> sub = canal->suscribir([] {});
  ColaWs cola{2, RECARGAR};

  void emitir(int desde, int hasta) {
    for (int i = desde; i < hasta; ++i) canal->enviar(std::to_string(i));
  }
  // Writes what waits, one text at a time, refilling after each, as the connection does.
  std::vector<std::string> escribir_todo() {
    std::vector<std::string> escritos;
    cola.llenar(*sub);
    while (auto t = cola.empezar()) {
      escritos.push_back(*t);
      cola.terminado();
      cola.llenar(*sub);
    }
    return escritos;
  }
};

using Textos = std::vector<std::string>;

TEST(ColaWs, ElSaludoVaPrimeroYLuegoTodoEnOrden) {
  Banco b;
  b.emitir(0, 3);  // sent after the subscription, before the greeting was queued
  b.cola.poner("saludo");
  EXPECT_EQ(b.escribir_todo(), (Textos{"saludo", "0", "1", "2"}));
}

TEST(ColaWs, UnaEscrituraALaVezYLaColaNoPasaDeSuLimite) {
  Banco b;
  b.emitir(0, 3);
  b.cola.llenar(*b.sub);
  EXPECT_EQ(b.cola.en_espera(), 2u);  // the third stays in the channel
  auto t = b.cola.empezar();
  ASSERT_TRUE(t);
  EXPECT_EQ(*t, "0");
  EXPECT_EQ(b.cola.empezar(), nullptr) << "a second write while one is under way";
  b.cola.llenar(*b.sub);
  EXPECT_EQ(b.cola.en_espera(), 2u);
  b.cola.terminado();
  b.cola.llenar(*b.sub);
  EXPECT_EQ(b.cola.en_espera(), 2u);
  EXPECT_EQ(*b.cola.empezar(), "1");
}

// 0 and 1 queued, 0 being written when the client stops reading; then 2..9 are sent and the
// channel keeps only 6..9.
void atrasar(Banco& b) {
  b.emitir(0, 2);
  b.cola.llenar(*b.sub);
  ASSERT_EQ(*b.cola.empezar(), "0");
  b.emitir(2, 10);
  b.cola.terminado();
}

TEST(ColaWs, QuienSeAtrasaRecibeRecargarEnSeguidaYLuegoLoRetenido) {
  // "1" was waiting: the reload covers it, so the notice is not kept behind it.
  Banco b;
  atrasar(b);
  EXPECT_EQ(b.escribir_todo(), (Textos{RECARGAR, "6", "7", "8", "9"}));
}

TEST(ColaWs, OtraPerdidaMientrasSeEscribeRecargarEsOtroRecargar) {
  // The client may have read the first notice and reloaded before the texts lost now were sent.
  Banco b;
  atrasar(b);
  b.cola.llenar(*b.sub);
  ASSERT_EQ(*b.cola.empezar(), RECARGAR);
  b.emitir(10, 20);
  b.cola.llenar(*b.sub);
  b.cola.terminado();
  EXPECT_EQ(b.escribir_todo(), (Textos{RECARGAR, "16", "17", "18", "19"}));
}

TEST(ColaWs, ElSaludoSinEscribirSobreviveAUnaPerdida) {
  Banco b;
  b.emitir(0, 10);  // the channel lost 0..5 before the greeting was queued
  b.cola.poner("saludo");
  EXPECT_EQ(b.escribir_todo(), (Textos{"saludo", RECARGAR, "6", "7", "8", "9"}));
}

// The channel's byte bound: large texts go by size before the count is reached, small ones stay
// up to the count; the newest stays even when it alone is over the bound.
TEST(Canal, RetieneHastaSuCuentaYSusBytes) {
  struct Caso {
    const char* nombre;
    std::size_t textos, bytes;
    std::vector<std::string> enviados;
    Textos retenidos;
  };
  const std::string grande(100, 'g');
  const std::vector<Caso> casos{
      {"por_cuenta", 3, 1000, {"a", "b", "c", "d"}, {"b", "c", "d"}},
      {"por_bytes", 100, 250, {"1" + grande, "2" + grande, "3" + grande}, {"2" + grande, "3" + grande}},
      {"uno_solo_mayor", 100, 10, {"corto", grande}, {grande}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    auto canal = Canal::crear(c.textos, c.bytes);
    auto sub = canal->suscribir([] {});
    for (const auto& t : c.enviados) canal->enviar(t);
    Textos leidos;
    bool perdidos = false;
    while (true) {
      auto r = sub->recibir();
      if (auto* t = std::get_if<std::shared_ptr<const std::string>>(&r)) {
        leidos.push_back(**t);
        continue;
      }
      if (std::holds_alternative<Suscripcion::Nada>(r)) break;
      perdidos = true;
    }
    EXPECT_TRUE(perdidos);
    EXPECT_EQ(leidos, c.retenidos);
  }
}

}  // namespace
}  // namespace velantro::red
