// The owner's panel summary: a hand-written shift against its hand-written summary, byte for
// byte, and the edge cases of each step as small snapshots.
#include "panel/resumen.hpp"

#include <date/tz.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <sstream>

#include "comun/tiempo.hpp"
#include "soporte/fuentes.hpp"

namespace velantro {
namespace {

using pruebas::json_de_fuentes;
using pruebas::raiz_fuentes;

// A registry snapshot goes in and the owner's summary comes out, with the clock and the zone fixed
// here so that ages and goal periods are repeatable. One test compares a full shift with a stored
// text; the others start from con_turno, add only the lists a rule needs and read back the part it
// affects. The accounts built by pagada belong to shift "t", the id con_turno opens by default,
// and that link is what brings them into the totals.
const date::time_zone* zona_resumen() { return date::locate_zone("America/Mexico_City"); }
// Noon in Mexico City on a Wednesday. The order ages below are counted back from it: a capture at
// 17:00Z is 60 minutes old.
const std::int64_t AHORA = ms_de_fecha("2026-04-15T18:00:00Z");

Json resumen(const Json& registro) { return armar_resumen_panel(registro, AHORA, zona_resumen()); }

// A snapshot with an open shift "t" and the given lists.
Json con_turno(Json extra = Json::object(), Json turno = Json{{"id", "t"}}) {
  // update replaces whole top-level keys and does not merge inside them, so a test that passes
  // "ajustes" or "cortes" supplies all of that key's content.
  Json r{{"ajustes", Json::object()}, {"turno", std::move(turno)}, {"cortes", Json::array()}};
  r.update(extra);
  return r;
}
// The hour is a label such as "h-b", not a time, which lets a test see that the ticket carries it
// through unchanged. The folio is Json so that null, fractions and text can be tried.
Json pagada(std::string id, Json folio, Json pagos = Json::array()) {
  return Json{{"id", id},       {"turnoId", "t"},     {"estatus", "pagada"}, {"folio", folio},
              {"pagos", pagos}, {"creadaPor", "Ana"}, {"hora", "h-" + id}};
}

TEST(ResumenPanel, TurnoDeOroByteAByte) {
  const Json registro = json_de_fuentes("hub/tests/panel/datos/registro_turno.json");
  // Binary mode keeps the bytes as stored, since the comparison is of exact text.
  std::ifstream f(raiz_fuentes() / "hub/tests/panel/datos/resumen_turno.json", std::ios::binary);
  std::stringstream esperado;
  esperado << f.rdbuf();
  std::string texto = esperado.str();
  while (!texto.empty() && texto.back() == '\n') texto.pop_back();
  // The release's version, from the build that gives it to the hub.
  const auto v = texto.find("@VERSION@");
  // Without the marker, find returns npos and the replace below would throw, so the test stops
  // here with a plain failure.
  ASSERT_NE(v, std::string::npos);
  // 9 is the length of the marker, both at signs included.
  texto.replace(v, 9, VELANTRO_VERSION);
  EXPECT_EQ(texto_canonico(resumen(registro)), texto);
}

TEST(ResumenPanel, SinTurnoSoloLaCabecera) {
  // No shift, a shift whose id is null and a shift that is not an object all count as closed, and
  // the sales, tickets and orders are then left out of the summary altogether.
  for (const Json& turno : {Json(nullptr), Json{{"id", nullptr}}, Json("t")}) {
    // A name that is not text falls back to "Mi restaurante", while an empty text, tried below, is
    // kept as it is.
    Json r = resumen(Json{{"ajustes", {{"negocio", {{"nombreComercial", 5}}}}}, {"turno", turno}});
    EXPECT_EQ(texto_canonico(r),
              std::string(R"({"metas":null,"negocio":"Mi restaurante","turno":null,"ultimoCorte":null,"version":")") +
                  VELANTRO_VERSION + "\"}")
        << turno;
  }
  Json vacio = resumen(Json{{"ajustes", {{"negocio", {{"nombreComercial", ""}}}}}});
  EXPECT_EQ(vacio["negocio"], "");
  // The goals still count the cuts, with a sale of 0 for the shift.
  Json metas = resumen(Json{{"ajustes", {{"funciones", {{"metas", true}}}, {"metas", {{"diaria", 100}}}}},
                            {"cortes", Json::array({{{"fecha", "2026-04-15T12:00:00-06:00"}, {"ventaTotal", 25}}})}});
  EXPECT_EQ(texto_canonico(metas["metas"]["dia"]), R"({"avance":25.0,"meta":100.0,"venta":25.0})");
}

// Tickets come from the highest folio down and stop at eight, so of nine numbered accounts folio 1
// drops out. A null folio, 3.5 and the text "99" do not displace any whole-number folio.
TEST(ResumenPanel, TicketsPorFolioYMetodosEnSuOrden) {
  Json cuentas = Json::array();
  for (int i = 1; i <= 9; ++i) cuentas.push_back(pagada(fmt::format("f{}", i), i));
  cuentas.push_back(pagada("sin", nullptr));
  cuentas.push_back(pagada("fraccion", 3.5));
  cuentas.push_back(pagada("texto", "99"));
  Json r = resumen(con_turno(Json{{"cuentas", cuentas}}));
  std::vector<Json> folios;
  for (const Json& t : r["ultimosTickets"]) folios.push_back(t["folio"]);
  EXPECT_EQ(Json(folios), (Json{9, 8, 7, 6, 5, 4, 3, 2}));

  // Account "b" pays twice in cash and once by card, so its ticket names each method once, while
  // the sales add up every payment: 10 + 4 by card and 1 + 2 in cash.
  Json mezcla = resumen(
      con_turno(Json{{"cuentas", Json::array({pagada("a", 1, Json::array({{{"metodo", "Tarjeta"}, {"monto", 10}}})),
                                              pagada("b", 2,
                                                     Json::array({{{"metodo", "Efectivo"}, {"monto", 1}},
                                                                  {{"metodo", "Efectivo"}, {"monto", 2}},
                                                                  {{"metodo", "Tarjeta"}, {"monto", 4}}}))})}}));
  EXPECT_EQ(mezcla["ultimosTickets"][0]["metodos"], "Efectivo + Tarjeta");
  EXPECT_EQ(texto_canonico(mezcla["ventas"]["porMetodo"]),
            R"([{"metodo":"Tarjeta","monto":14.0},{"metodo":"Efectivo","monto":3.0}])");
  // The first ticket is "b", whose folio 2 is the higher one.
  EXPECT_EQ(mezcla["ultimosTickets"][0]["hora"], "h-b");
}

TEST(ResumenPanel, SinCobrosYGastosSinDescontar) {
  // With descontarGastos false the expense of 30 is left out twice: the expected cash stays at the
  // opening 100, and the expenses themselves read 0.
  Json r = resumen(con_turno(Json{{"gastos", Json::array({{{"turnoId", "t"}, {"metodo", "Efectivo"}, {"monto", 30}}})}},
                             Json{{"id", "t"}, {"cajaInicial", 100}, {"descontarGastos", false}}));
  // With no paid accounts the average ticket is 0 instead of a division by zero. Amounts are
  // written with a decimal and counts without one.
  EXPECT_EQ(texto_canonico(r["ventas"]),
            R"({"cobrado":0.0,"cuentasAbiertas":0,"cuentasPagadas":0,"efectivoEsperado":100.0,"gastos":0.0,)"
            R"("porCobrar":0.0,"porMetodo":[],"propinasTarjeta":0.0,"ticketPromedio":0.0,"total":0.0})");
  EXPECT_EQ(r["ultimosTickets"], Json::array());
}

// Ties in amount are settled by name in both lists, so the order does not depend on how the rows
// were stored.
TEST(ResumenPanel, ProductosYMeserosEmpatadosPorNombre) {
  Json lineas = Json::array();
  Json cuentas = Json::array();
  // Seven products; "G" and "F" share the sixth importe: "F" is listed.
  const std::vector<std::pair<std::string, int>> precios{{"A", 70}, {"B", 60}, {"C", 50}, {"D", 40},
                                                         {"E", 30}, {"G", 20}, {"F", 20}};
  // The lines carry no quantity and count as one unit each, so account "x" adds up to 290.
  for (const auto& [n, p] : precios) lineas.push_back(Json{{"cuentaId", "x"}, {"nombreProducto", n}, {"precio", p}});
  // With no paid status this account is open, and its lines, not payments, give Zoe her amount.
  cuentas.push_back(Json{{"id", "x"}, {"turnoId", "t"}, {"creadaPor", "Zoe"}, {"hora", "1"}});
  cuentas.push_back(pagada("y", 1, Json::array({{{"metodo", "Efectivo"}, {"monto", 290}}})));
  cuentas.back()["creadaPor"] = "Bea";
  Json r = resumen(con_turno(Json{{"cuentas", cuentas}, {"lineas", lineas}}));
  // Six products are listed. "G" comes before "F" in the input, so finding "F" in the last place
  // shows that the name decided.
  ASSERT_EQ(r["topProductos"].size(), 6u);
  EXPECT_EQ(r["topProductos"][5]["nombre"], "F");
  // Zoe's open total (290) ties Bea's paid 290: the name decides.
  EXPECT_EQ(texto_canonico(r["meseros"]), R"([{"monto":290.0,"nombre":"Bea"},{"monto":290.0,"nombre":"Zoe"}])");
}

// The inventory switch must be the boolean true, and the text "true" leaves it off. The low-stock
// alert works the other way: when it is missing it counts as on, and an explicit false empties the
// list.
TEST(ResumenPanel, ReglasDelInventario) {
  struct Caso {
    const char* nombre;
    Json ajustes;
    std::size_t listados;
  };
  // Stock equal to the minimum already counts as low. There are ten such items so that the limit
  // of eight shows.
  Json insumos = Json::array();
  for (int i = 0; i < 10; ++i)
    insumos.push_back(Json{{"nombre", fmt::format("i{}", i)}, {"existencia", 1}, {"stockMinimo", 1}});
  for (const Caso& c :
       {Caso{"inventario_y_alerta_por_omision", {{"inventarioActivo", true}}, 8},
        Caso{"alerta_apagada", {{"inventarioActivo", true}, {"alertaStockActiva", false}}, 0},
        Caso{"sin_inventario", Json::object(), 0}, Caso{"inventario_texto", {{"inventarioActivo", "true"}}, 0}}) {
    Json r = resumen(con_turno(Json{{"ajustes", c.ajustes}, {"insumos", insumos}}));
    EXPECT_EQ(r["stockBajo"].size(), c.listados) << c.nombre;
    if (c.listados) {
      // The eighth entry is "i7", so the list keeps the first eight items and drops "i8" and "i9".
      EXPECT_EQ(r["stockBajo"][7]["nombre"], "i7");
    }
  }
}

TEST(ResumenPanel, PedidosDeCocina) {
  struct Caso {
    const char* nombre;
    Json pedido;
    Json esperado;  // the station entries
  };
  // The base order belongs to account "a" and was captured 60 minutes before the fixed clock; each
  // case overrides or adds only the fields it is about.
  const auto pedido = [](Json extra) {
    Json p{{"cuentaId", "a"}, {"estacionId", "coc"}, {"horaCaptura", "2026-04-15T17:00:00Z"}};
    p.update(extra);
    return p;
  };
  const auto entrada = [](int pend, int prep, int listos, Json minutos) {
    return Json::array({{{"estacion", "Cocina"},
                         {"listos", listos},
                         {"masViejoMin", minutos},
                         {"pendientes", pend},
                         {"preparando", prep}}});
  };
  // Delivered and cancelled orders do not even create the station's entry. Ready ones count but do
  // not age, and an unknown state ages without being counted. A missing, zero, negative or
  // fractional quantity counts as one, and an unreadable capture time leaves the age null while
  // the order still counts.
  const std::vector<Caso> casos = {
      {"listo_viejo_no_cuenta_hora", pedido({{"estado", "listo"}, {"cantidad", 2}}), entrada(0, 0, 2, nullptr)},
      {"entregado_ni_crea_estacion", pedido({{"estado", "entregado"}}), Json::array()},
      {"cancelado", pedido({{"estado", "pendiente"}, {"cancelado", true}}), Json::array()},
      {"cancelado_falso_cuenta", pedido({{"estado", "pendiente"}, {"cancelado", false}}), entrada(1, 0, 0, 60)},
      {"otro_estado_solo_hora", pedido({{"estado", "en camino"}}), entrada(0, 0, 0, 60)},
      {"cantidad_cero", pedido({{"estado", "pendiente"}, {"cantidad", 0}}), entrada(1, 0, 0, 60)},
      {"cantidad_negativa", pedido({{"estado", "pendiente"}, {"cantidad", -2}}), entrada(1, 0, 0, 60)},
      {"cantidad_fraccion", pedido({{"estado", "preparando"}, {"cantidad", 1.5}}), entrada(0, 1, 0, 60)},
      {"hora_t_minuscula", pedido({{"estado", "pendiente"}, {"horaCaptura", "2026-04-15t17:30:00Z"}}),
       entrada(1, 0, 0, 30)},
      {"hora_ilegible", pedido({{"estado", "pendiente"}, {"horaCaptura", "ayer"}}), entrada(1, 0, 0, nullptr)},
      {"cuenta_ajena", pedido({{"estado", "pendiente"}, {"cuentaId", "otra"}}), Json::array()},
  };
  for (const Caso& c : casos) {
    // The account must be in shift "t" for its orders to appear, which is why the case with
    // another account's id expects an empty list.
    Json r = resumen(con_turno(Json{{"cuentas", Json::array({{{"id", "a"}, {"turnoId", "t"}, {"hora", "1"}}})},
                                    {"estaciones", Json::array({{{"id", "coc"}, {"nombre", "Cocina"}}})},
                                    {"pedidos", Json::array({c.pedido})}}));
    EXPECT_EQ(r["pedidos"], c.esperado) << c.nombre << ": " << r["pedidos"];
  }
}

// Two hand-typed quantities whose sum passes the 64-bit range: the count stops at its end.
TEST(ResumenPanel, CantidadesEnormesNoDesbordan) {
  // Each quantity fits in 64 bits, but two make 18,000,000,000,000,000,000, past the limit of
  // 9,223,372,036,854,775,807. A plain signed addition would be undefined behaviour.
  const Json p{
      {"cuentaId", "a"}, {"estacionId", "coc"}, {"estado", "pendiente"}, {"cantidad", 9'000'000'000'000'000'000LL}};
  Json r = resumen(con_turno(Json{{"cuentas", Json::array({{{"id", "a"}, {"turnoId", "t"}, {"hora", "1"}}})},
                                  {"pedidos", Json::array({p, p})}}));
  EXPECT_EQ(r["pedidos"][0]["pendientes"], std::numeric_limits<std::int64_t>::max());
}

}  // namespace
}  // namespace velantro
