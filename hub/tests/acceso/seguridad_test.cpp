/*
 * Tests which security choices `seguridad_pendiente` reports as still to be made. A table row
 * supplies the local key, settings and employees; the test stores them in a new `EstadoPrueba`,
 * calls once and compares the names in order. A second test keeps one state and changes its
 * settings between calls, so an answer carried over from an earlier call would show. The last one
 * checks the form of the factory codes that the rows rely on.
 */
#include "acceso/seguridad.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "comun/cripto.hpp"
#include "reglas/secretos.hpp"
#include "soporte/estado_prueba.hpp"

namespace velantro {
namespace {

using pruebas::EstadoPrueba;
using Lista = std::vector<std::string>;

const std::string& DUENO = CODIGOS_DE_FABRICA.dueno;
const std::string& AUTORIZACION = CODIGOS_DE_FABRICA.autorizacion;
const std::string& PANEL = CODIGOS_DE_FABRICA.panel_ventas;

struct CasoSeguridad {
  const char* nombre;
  bool clave_local;
  // No document is not the same as one with members missing: the first reports no codes at all,
  // the second reports each code it lacks.
  std::optional<Json> ajustes;  // none: no settings document
  std::vector<Json> empleados;  // in stored order
  Lista pendiente;
};

Json ajustes_propios() {
  return Json{{"seguridad", {{"codigoAutorizacion", hash_secreto("8642")}}},
              {"codigoPanelVentas", hash_secreto("7531")}};
}
// Takes `Json`, not a string, so a row can store a null code.
Json dueno(Json codigo) { return Json{{"nombre", "Rosa"}, {"esDueno", true}, {"codigo", std::move(codigo)}}; }

// A factory code is reported in clear, through `hash_secreto` or as a bare SHA-256, and so is a
// code that is absent, empty or not text. In SoloLaPrimeraDuena, Ana's `esDueno` is the text
// "true" and does not make her an owner; the next record does, with a chosen code, so the factory
// code in the third one is not reported.
const CasoSeguridad CASOS_SEGURIDAD[] = {
    {"InstalacionNueva", false, std::nullopt, {}, {"claveLocal"}},
    {"SinAjustesNoMiraEmpleados", true, std::nullopt, {dueno(DUENO)}, {}},
    {"TodoElegido", true, ajustes_propios(), {dueno(hash_secreto("1357"))}, {}},
    {"DeFabricaEnClaro",
     true,
     Json{{"seguridad", {{"codigoAutorizacion", AUTORIZACION}}}, {"codigoPanelVentas", PANEL}},
     {dueno(DUENO)},
     {"codigoDueno", "codigoAutorizacion", "codigoPanelVentas"}},
    {"DeFabricaCifrados",
     false,
     Json{{"seguridad", {{"codigoAutorizacion", hash_secreto(AUTORIZACION)}}},
          {"codigoPanelVentas", sha256_hex(PANEL)}},
     {dueno(hash_secreto(DUENO))},
     {"claveLocal", "codigoDueno", "codigoAutorizacion", "codigoPanelVentas"}},
    {"SinSeguridad", true, Json{{"codigoPanelVentas", hash_secreto("7531")}}, {}, {"codigoAutorizacion"}},
    {"VaciosYNoTexto",
     true,
     Json{{"seguridad", {{"codigoAutorizacion", ""}}}, {"codigoPanelVentas", 7531}},
     {dueno(nullptr)},
     {"codigoDueno", "codigoAutorizacion", "codigoPanelVentas"}},
    {"DuenaSinCodigo", true, ajustes_propios(), {Json{{"nombre", "Rosa"}, {"esDueno", true}}}, {"codigoDueno"}},
    {"SinDuena", true, ajustes_propios(), {Json{{"nombre", "Ana"}, {"codigo", DUENO}}}, {}},
    {"SoloLaPrimeraDuena",
     true,
     ajustes_propios(),
     {Json{{"nombre", "Ana"}, {"esDueno", "true"}, {"codigo", DUENO}}, dueno(hash_secreto("1357")), dueno(DUENO)},
     {}},
    {"CodigoTemporalDelProveedor", true, ajustes_propios(), {dueno(hash_secreto("482913"))}, {}},
    {"FormaIlegibleNoSeReporta",
     true,
     Json{{"seguridad", {{"codigoAutorizacion", "pbkdf2$x"}}}, {"codigoPanelVentas", hash_secreto("7531")}},
     {dueno("pbkdf2$60000$zz$00")},
     {}},
};

class Pendientes : public ::testing::TestWithParam<CasoSeguridad> {};

TEST_P(Pendientes, ListaLoQueFaltaElegir) {
  const auto& c = GetParam();
  EstadoPrueba e;
  if (c.clave_local) e.estado().config.con([](Config& k) { k.clave_hash = hash_secreto("clave-propia"); });
  if (c.ajustes) e.ajustes(*c.ajustes);
  // Ids follow the position (e0, e1, e2), so sorting by id keeps the row's order. From eleven
  // employees on it would not: e10 sorts before e2.
  for (std::size_t i = 0; i < c.empleados.size(); ++i) e.empleado(fmt::format("e{}", i), c.empleados[i]);
  EXPECT_EQ(seguridad_pendiente(e.estado()), c.pendiente);
}

INSTANTIATE_TEST_SUITE_P(Todos, Pendientes, ::testing::ValuesIn(CASOS_SEGURIDAD),
                         [](const auto& i) { return i.param.nombre; });

// The register polls: asking again gives the same answer, and a code chosen between two polls
// shows in the next one.
TEST(Pendientes, CadaConsultaVeLosCodigosGuardados) {
  EstadoPrueba e;
  e.estado().config.con([](Config& k) { k.clave_hash = hash_secreto("clave-propia"); });
  const Json de_fabrica{{"seguridad", {{"codigoAutorizacion", hash_secreto(AUTORIZACION)}}},
                        {"codigoPanelVentas", hash_secreto("7531")}};
  e.ajustes(de_fabrica);
  EXPECT_EQ(seguridad_pendiente(e.estado()), (Lista{"codigoAutorizacion"}));
  EXPECT_EQ(seguridad_pendiente(e.estado()), (Lista{"codigoAutorizacion"}));
  e.ajustes(ajustes_propios());
  EXPECT_EQ(seguridad_pendiente(e.estado()), Lista{});
  // Going back to the factory code brings the entry back, so a choice once seen is not remembered.
  e.ajustes(de_fabrica);
  EXPECT_EQ(seguridad_pendiente(e.estado()), (Lista{"codigoAutorizacion"}));
}

TEST(CodigosDeFabrica, CuatroDigitosYDistintos) {
  for (const auto* c : {&DUENO, &AUTORIZACION, &PANEL}) {
    ASSERT_EQ(c->size(), 4u) << *c;
    EXPECT_TRUE(std::ranges::all_of(*c, [](char d) { return d >= '0' && d <= '9'; })) << *c;
  }
  EXPECT_NE(DUENO, AUTORIZACION);
  // Exactly one: a missing entry and a repeated one both fail.
  EXPECT_EQ(std::ranges::count(CODIGOS_FACILES, DUENO), 1);
  EXPECT_EQ(CODIGOS_FACILES[3], "1111");
}

}  // namespace
}  // namespace velantro
