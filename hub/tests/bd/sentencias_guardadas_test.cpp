// The statements a connection keeps prepared: what a borrower leaves behind (values, a half-read
// result) never reaches the next one, and two borrowers of one text never share a statement.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "bd/sqlite.hpp"

namespace velantro::bd {
namespace {

class Guardadas : public ::testing::Test {
 protected:
  void SetUp() override {
    auto abierta = Conexion::abrir(":memory:");
    ASSERT_TRUE(abierta.has_value());
    c = std::move(*abierta);
    ASSERT_TRUE(c.ejecutar("create table g (id text primary key); insert into g values ('a'), ('b'), ('c');"));
  }
  std::vector<std::string> ids(Sentencia& s) {
    std::vector<std::string> v;
    while (s.paso().value_or(false)) v.push_back(s.columna_texto(0).value_or("?"));
    return v;
  }
  Conexion c;
};

TEST_F(Guardadas, LaSiguienteVezEmpiezaDeCeroSinLosValoresDeLaAnterior) {
  {
    auto s = c.preparar("select ?1");
    ASSERT_TRUE(s.has_value());
    s->texto(1, "valor viejo");
    ASSERT_TRUE(s->paso().value_or(false));
  }
  {
    auto s = c.preparar("select id from g order by id");
    ASSERT_TRUE(s && s->paso().value_or(false));  // read one row of three, then let go
  }
  EXPECT_EQ(c.sentencias_guardadas(), 2u);
  auto s = c.preparar("select ?1");
  ASSERT_TRUE(s && s->paso().value_or(false));
  EXPECT_TRUE(s->columna_nula(0)) << "the value bound by the previous borrower is still there";
  auto t = c.preparar("select id from g order by id");
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(ids(*t), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(c.sentencias_guardadas(), 2u);
}

TEST_F(Guardadas, DosALaVezDelMismoTextoNoSeEstorban) {
  const std::string sql = "select id from g where id >= ?1 order by id";
  auto fuera = c.preparar(sql);
  ASSERT_TRUE(fuera.has_value());
  fuera->texto(1, "a");
  std::vector<std::string> pares;
  while (fuera->paso().value_or(false)) {
    const std::string id = *fuera->columna_texto(0);
    auto dentro = c.preparar(sql);  // the kept one is lent out: this one is its own
    ASSERT_TRUE(dentro.has_value());
    dentro->texto(1, id);
    for (const auto& otro : ids(*dentro)) pares.push_back(id + otro);
  }
  EXPECT_EQ(pares, (std::vector<std::string>{"aa", "ab", "ac", "bb", "bc", "cc"}));
  EXPECT_EQ(c.sentencias_guardadas(), 1u);
}

TEST_F(Guardadas, SoloSeGuardaUnTextoEnteroYHastaElTope) {
  // A text with a second statement keeps its old meaning (only the first runs) and is not kept.
  auto doble = c.preparar("select 1; select 2");
  ASSERT_TRUE(doble && doble->paso().value_or(false));
  EXPECT_EQ(doble->columna_entero(0), 1);
  EXPECT_EQ(c.sentencias_guardadas(), 0u);

  for (std::size_t i = 0; i < CacheSentencias::MAXIMO + 10; ++i) {
    auto s = c.preparar("select " + std::to_string(i));
    ASSERT_TRUE(s && s->paso().value_or(false));
    EXPECT_EQ(s->columna_entero(0), static_cast<std::int64_t>(i));
  }
  EXPECT_EQ(c.sentencias_guardadas(), CacheSentencias::MAXIMO);
}

// A connection moved (as a store reopened into the hub's slot) takes its kept statements along;
// the one it replaced finalizes its own before closing.
TEST_F(Guardadas, AlMoverLaConexionSeLlevaLasSuyas) {
  { ASSERT_TRUE(c.preparar("select id from g").has_value()); }
  Conexion otra = std::move(c);
  EXPECT_EQ(otra.sentencias_guardadas(), 1u);
  auto s = otra.preparar("select id from g");
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(ids(*s).size(), 3u);
  auto nueva = Conexion::abrir(":memory:");
  ASSERT_TRUE(nueva.has_value());
  s = Sentencia();
  otra = std::move(*nueva);
  EXPECT_EQ(otra.sentencias_guardadas(), 0u);
}

}  // namespace
}  // namespace velantro::bd
