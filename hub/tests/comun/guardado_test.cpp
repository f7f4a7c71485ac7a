// The lock's owner as debug builds track it: the rule "never with this lock held" is checked,
// and a second take on the holding thread stops instead of hanging.
#include "comun/guardado.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace velantro {
namespace {

#ifndef NDEBUG
TEST(Guardado, SabeQueHiloLoTiene) {
  Guardado<int> g(1);
  EXPECT_FALSE(g.lo_tiene_este_hilo());
  g.con([&](int&) {
    EXPECT_TRUE(g.lo_tiene_este_hilo());
    bool en_otro = true;
    std::thread([&] { en_otro = g.lo_tiene_este_hilo(); }).join();
    EXPECT_FALSE(en_otro);
  });
  EXPECT_FALSE(g.lo_tiene_este_hilo());
  {
    auto b = g.bloquear();
    EXPECT_TRUE(g.lo_tiene_este_hilo());
  }
  EXPECT_FALSE(g.lo_tiene_este_hilo());
  // A throwing body still releases the mark with the lock.
  EXPECT_THROW(g.con([](int&) -> int { throw 1; }), int);
  EXPECT_FALSE(g.lo_tiene_este_hilo());
}

TEST(GuardadoMuerte, TomarloDosVecesEnElMismoHiloSeDetiene) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Guardado<int> g(1);
  EXPECT_DEATH(g.con([&](int&) { return g.copia(); }), "lock taken again");
}
#endif

}  // namespace
}  // namespace velantro
