// Kitchen tickets without sockets: which items are pending, ticket order, width, date, the
// decision per station, and whole tickets written out byte by byte.
#include <date/tz.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/lector_escpos.hpp"
#include "impresion/comandas.hpp"

namespace velantro {
namespace {

using namespace std::string_literals;
using pruebas::mismos_bytes_escpos;

// Rows get the ids f1, f2 and so on in input order. The row list is set even when it is empty,
// which is a different case from a delete, where it is absent and only ids are given.
Operacion upsert(std::string tabla, std::vector<Json> filas) {
  Operacion op{std::move(tabla), std::string(TIPO_UPSERT), std::vector<Fila>{}, std::nullopt};
  int n = 0;
  for (auto& d : filas) op.filas->push_back(Fila{fmt::format("f{}", ++n), std::move(d), std::nullopt});
  return op;
}

// update() overwrites existing keys, so extra can add fields or replace estado itself.
Json pendiente(Json extra = Json::object()) {
  Json d = {{"estado", "pendiente"}};
  d.update(extra);
  return d;
}

struct CasoPendiente {
  const char* nombre;
  Json datos;
  bool pendiente;
};

class FiltroPendiente : public ::testing::TestWithParam<CasoPendiente> {};

TEST_P(FiltroPendiente, Decide) { EXPECT_EQ(filtro_pendiente(GetParam().datos), GetParam().pendiente); }

// The two flags are read differently. impreso must be absent or null, so even false or 0 excludes
// the item. cancelado excludes only as the boolean true, so the text "true" leaves the item
// pending. A value that isn't an object is never pending.
INSTANTIATE_TEST_SUITE_P(
    Casos, FiltroPendiente,
    ::testing::Values(CasoPendiente{"pendiente_sin_impreso", pendiente(), true},
                      CasoPendiente{"impreso_nulo", pendiente({{"impreso", nullptr}}), true},
                      CasoPendiente{"impreso_falso_excluye", pendiente({{"impreso", false}}), false},
                      CasoPendiente{"impreso_cero_excluye", pendiente({{"impreso", 0}}), false},
                      CasoPendiente{"cancelado", pendiente({{"cancelado", true}}), false},
                      CasoPendiente{"cancelado_falso", pendiente({{"cancelado", false}}), true},
                      CasoPendiente{"cancelado_como_texto_no_cuenta", pendiente({{"cancelado", "true"}}), true},
                      CasoPendiente{"listo", Json{{"estado", "listo"}}, false},
                      CasoPendiente{"sin_estado", Json{{"productoNombre", "Taco"}}, false},
                      CasoPendiente{"no_es_objeto", Json::array({"pendiente"}), false}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST(SeleccionPendientes, SoloUpsertsDePedidosEnOrden) {
  std::vector<Operacion> ops;
  // This row would pass the filter on its own; it must be skipped because of its table.
  ops.push_back(upsert("lineas", {pendiente({{"n", 0}})}));
  ops.push_back(
      upsert("pedidos", {pendiente({{"n", 1}}), pendiente({{"n", 2}, {"cancelado", true}}), pendiente({{"n", 3}})}));
  // A delete carries no row list, so the walk must look at the operation type, or at whether the
  // list is there, before reading it.
  ops.push_back(Operacion{"pedidos", std::string(TIPO_DELETE), std::nullopt, std::vector<std::string>{"f1"}});
  // An upsert without rows must not end the walk: item 4 comes after it.
  ops.push_back(upsert("pedidos", {}));
  ops.push_back(upsert("pedidos", {pendiente({{"n", 4}})}));

  std::vector<int> vistos;
  // The cursor holds the position between calls, so each call resumes behind the last item
  // returned. The same cursor has to be used with the same list of operations.
  CursorPendientes cursor;
  while (const Json* p = siguiente_pedido_pendiente(ops, cursor)) vistos.push_back(p->at("n").get<int>());
  EXPECT_EQ(vistos, (std::vector<int>{1, 3, 4}));
  // A used-up cursor keeps answering null instead of starting again from the first item.
  EXPECT_EQ(siguiente_pedido_pendiente(ops, cursor), nullptr);
}

TEST(SeleccionPendientes, PorEstacionCompararTextoExacto) {
  // Each item misses the match in its own way: b differs in case, c holds a number, d has no
  // station and e has an empty one. Only a and f are equal to "cocina".
  const Json a = pendiente({{"estacionId", "cocina"}}), b = pendiente({{"estacionId", "Cocina"}}),
             c = pendiente({{"estacionId", 5}}), d = pendiente(), e = pendiente({{"estacionId", ""}}),
             f = pendiente({{"estacionId", "cocina"}, {"n", 2}});
  const std::vector<const Json*> todos{&a, &b, &c, &d, &e, &f};
  // Pointers are compared, not contents, so the result must refer to the caller's own objects, in
  // input order. Those objects have to outlive the list.
  EXPECT_EQ(pedidos_de_estacion(todos, "cocina"), (std::vector<const Json*>{&a, &f}));
  // A station without id collects the items whose estacionId is the empty text, not the absent ones.
  EXPECT_EQ(pedidos_de_estacion(todos, ""), (std::vector<const Json*>{&e}));
}

TEST(OrdenComandas, ParMesaCuentaPorBytesYEstable) {
  // The field n only labels each row so that the final order can be read back. This row and
  // m2a_otra share table and account, which is what shows whether the sort is stable.
  const Json m2a = {{"mesaNombre", "Mesa 2"}, {"cuentaNombre", "A"}, {"n", 1}};
  const Json m10 = {{"mesaNombre", "Mesa 10"}, {"n", 2}};
  const Json sin = {{"cuentaNombre", "Z"}, {"n", 3}};
  const Json m2a_otra = {{"mesaNombre", "Mesa 2"}, {"cuentaNombre", "A"}, {"n", 4}};
  const Json m2 = {{"mesaNombre", "Mesa 2"}, {"n", 5}};
  const Json mesa = {{"mesaNombre", "Mesa"}, {"cuentaNombre", 7}, {"n", 6}};
  // In UTF-8 "Ñ" starts with byte 0xC3 and "Z" is 0x5A, so Ñ goes last. Comparing the bytes as
  // signed values would put it first.
  const Json acento = {{"mesaNombre", "Ñ"}, {"n", 7}};
  const Json zeta = {{"mesaNombre", "Z"}, {"n", 8}};
  std::vector<const Json*> v{&m2a, &m10, &sin, &acento, &m2a_otra, &m2, &mesa, &zeta};
  ordenar_comandas(v);
  std::vector<int> orden;
  for (const Json* p : v) orden.push_back(p->at("n").get<int>());
  // "" < "Mesa" < "Mesa 10" < "Mesa 2" (absent account first, then A twice in input order) < "Z" < "Ñ".
  EXPECT_EQ(orden, (std::vector<int>{3, 6, 2, 5, 1, 4, 8, 7}));
}

struct CasoAncho {
  const char* nombre;
  Json impresora;
  std::size_t columnas;
};

class AnchoPapel : public ::testing::TestWithParam<CasoAncho> {};

TEST_P(AnchoPapel, DaColumnas) { EXPECT_EQ(columnas_de_ancho(GetParam().impresora), GetParam().columnas); }

// Only text made of digits, with an optional plus sign and a value up to 255, counts as a width:
// below 80 it gives 32 columns, from 80 on 48. Everything else, a JSON number included, falls back
// to 48. "1058" guards against 8-bit wrapping: 1058 - 1024 is 34, which would wrongly give 32
// columns.
INSTANTIATE_TEST_SUITE_P(
    Casos, AnchoPapel,
    ::testing::Values(
        CasoAncho{"mm58", Json{{"ancho", "58"}}, 32}, CasoAncho{"mm80", Json{{"ancho", "80"}}, 48},
        CasoAncho{"mm79", Json{{"ancho", "79"}}, 32}, CasoAncho{"cero", Json{{"ancho", "0"}}, 32},
        CasoAncho{"con_mas", Json{{"ancho", "+58"}}, 32}, CasoAncho{"ceros_delante", Json{{"ancho", "0058"}}, 32},
        CasoAncho{"tope_255", Json{{"ancho", "255"}}, 48}, CasoAncho{"pasado_255", Json{{"ancho", "256"}}, 48},
        CasoAncho{"pasado_255_chico", Json{{"ancho", "1058"}}, 48}, CasoAncho{"numero_json", Json{{"ancho", 58}}, 48},
        CasoAncho{"vacio", Json{{"ancho", ""}}, 48}, CasoAncho{"solo_mas", Json{{"ancho", "+"}}, 48},
        CasoAncho{"con_letras", Json{{"ancho", "58mm"}}, 48}, CasoAncho{"negativo", Json{{"ancho", "-58"}}, 48},
        CasoAncho{"con_blanco", Json{{"ancho", " 58"}}, 48}, CasoAncho{"ausente", Json::object(), 48}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST(FechaComanda, HoraLocalDeLaZona) {
  // Times are milliseconds since the Unix epoch. The second one is 05:59 UTC on 1 January, so in
  // Mexico City, six hours behind, day, month and year all change. The third ends in 59.999
  // seconds and still shows minute 59.
  struct Caso {
    std::int64_t ms;
    const char* zona;
    const char* texto;
  } casos[] = {
      {1772913930000, "America/Mexico_City", "07/03/2026 14:05"},  // 20:05:30 UTC, UTC-6
      {1767247140000, "America/Mexico_City", "31/12/2025 23:59"},  // the local day before
      {1782903599999, "Europe/Madrid", "01/07/2026 12:59"},        // summer time, minutes cut, not rounded
      {1782903599999, "UTC", "01/07/2026 10:59"},
  };
  // locate_zone throws on an unknown name, so these cases need a time zone database that knows all
  // three zones.
  for (const auto& c : casos) EXPECT_EQ(fecha_comanda(c.ms, date::locate_zone(c.zona)), c.texto) << c.zona;
}

// The frame of every kitchen ticket, from the first bytes to the cut.
// clang-format off
const std::string INICIO =
    "\x1B\x40"s        // ESC @: initialise
    "\x1B\x74\x13"s    // ESC t 19: PC858
    "\x1B\x61\x01"s    // ESC a 1: centre
    "\x1B\x45\x01"s    // ESC E 1: bold
    "\x1D\x21\x11"s;   // GS ! 0x11: double width and height
// Size and bold are reset but not the alignment, so the date that follows is still centred until
// IZQUIERDA. The s suffix keeps the zero bytes: as a plain C string the text would end at the
// first one.
const std::string TRAS_CABECERA =
    "\x1D\x21\x00"s    // GS ! 0: normal size
    "\x1B\x45\x00"s;   // ESC E 0: bold off
const std::string IZQUIERDA = "\x1B\x61\x00"s;  // ESC a 0
// The feed comes before the cut so that the last printed line clears the blade.
const std::string FINAL =
    "\x1B\x42\x02\x02"s  // ESC B 2 2: buzzer
    "\x0A\x0A\x0A\x0A"s  // four line feeds
    "\x1D\x56\x42\x00"s; // GS V 66 0: feed and cut partially
const std::string NEGRITA = "\x1B\x45\x01"s, SIN_NEGRITA = "\x1B\x45\x00"s;
// GS ! holds the height in its low bits and the width in its high ones. 0x01 doubles only the
// height, so a product line still fits the full number of columns, unlike the station name set
// with 0x11.
const std::string DOBLE_ALTO = "\x1D\x21\x01"s, NORMAL = "\x1D\x21\x00"s;
// clang-format on

TEST(ComandaCompleta, TreintaYDosColumnas) {
  // Items are passed as enchiladas, soup and piña colada, but the expected paper starts with the
  // soup, so the test also covers the sorting done inside armar_comanda.
  const Json estacion = {{"id", "cocina"}, {"nombre", "Cocina"}, {"icono", "🍳"}, {"impresoraActiva", true}};
  const Json enchiladas = {{"mesaNombre", "Mesa 2"},
                           {"cuentaNombre", "Ana"},
                           {"capturadoPor", "Luis"},
                           {"cantidad", 2},
                           {"productoNombre", "Enchiladas suizas"},
                           {"detalles", {"Sin cebolla", "Salsa extra"}}};
  // "1x Sopa de tortilla con aguacate" is exactly 32 characters long, so the first line is filled
  // to the last column and the break falls right behind it. Accented letters take two bytes in
  // UTF-8 but one on paper, as in "chicharr\xA2n".
  const Json sopa = {{"mesaNombre", "Mesa 10"},
                     {"cuentaNombre", "Cuenta 1"},
                     {"capturadoPor", "Marta"},
                     {"cantidad", 1},
                     {"productoNombre", "Sopa de tortilla con aguacate y chicharrón"},
                     {"dePaquete", "Menú del día"}};
  // Without cantidad the line says 1x, and a null dePaquete prints no package line. In the
  // expected bytes the literal is split after \xA4 because the "a" of "colada" side would
  // otherwise be read as another hex digit of the escape.
  const Json pina = {{"mesaNombre", "Mesa 2"},
                     {"cuentaNombre", "Ana"},
                     {"capturadoPor", "Pedro"},
                     {"productoNombre", "Piña colada"},
                     {"dePaquete", nullptr}};

  // clang-format off
  const std::string esperado =
      INICIO +
      " Cocina\n"s +  // the emoji icon prints as nothing
      TRAS_CABECERA +
      "07/03/2026 14:05\n"s +
      IZQUIERDA +
      std::string(32, '-') + "\n"s +
      // "Mesa 10" sorts before "Mesa 2".
      NEGRITA + "MESA Mesa 10 \xFA Cuenta 1\n"s + SIN_NEGRITA +
      "Mesero: Marta\n"s +
      DOBLE_ALTO + NEGRITA + "1x Sopa de tortilla con aguacate\ny chicharr\xA2n\n"s + SIN_NEGRITA + NORMAL +
      "(de Men\xA3 del d\xA1" "a)\n"s +  // the three leading blanks vanish
      NEGRITA + "MESA Mesa 2 \xFA Ana\n"s + SIN_NEGRITA +
      "Mesero: Luis\n"s +
      DOBLE_ALTO + NEGRITA + "2x Enchiladas suizas\n"s + SIN_NEGRITA + NORMAL +
      "* Sin cebolla\n"s +
      "* Salsa extra\n"s +
      // Same table and account: no second header, although another waiter took it.
      DOBLE_ALTO + NEGRITA + "1x Pi\xA4" "a colada\n"s + SIN_NEGRITA + NORMAL +
      std::string(32, '-') + "\n"s +
      FINAL;
  // clang-format on

  EXPECT_TRUE(
      mismos_bytes_escpos(esperado, armar_comanda(estacion, 32, {&enchiladas, &sopa, &pina}, "07/03/2026 14:05")));
}

TEST(ComandaCompleta, CuarentaYOchoColumnas) {
  // With no name the header falls back to "Estación", and with no icon there is no leading blank
  // before it, unlike in the ticket above.
  const Json estacion = {{"id", "barra"}};  // no name, no icon
  // A whole number stored as 3.0 prints as "3x". The curly quotes come out as straight ones and
  // the ellipsis as a single full stop.
  const Json cafe = {{"mesaNombre", "Terraza"},
                     {"capturadoPor", "Ñoño"},
                     {"cantidad", 3.0},
                     {"productoNombre", "Café de olla"},
                     {"detalles", {"Con piloncillo", 5, "“Bien caliente”…"}}};
  // detalles is text here instead of a list and is ignored as a whole, not printed as one note.
  // The item has no table, which counts as empty text and sorts ahead of "Terraza" although it is
  // passed second.
  const Json agua = {{"cuentaNombre", "Para llevar"},
                     {"capturadoPor", "Caja"},
                     {"cantidad", 2.5},
                     {"productoNombre", "Agua de jamaica (litro)"},
                     {"detalles", "no es lista"}};

  // clang-format off
  const std::string esperado =
      INICIO +
      "Estaci\xA2n\n"s +
      TRAS_CABECERA +
      "07/03/2026 14:05\n"s +
      IZQUIERDA +
      std::string(48, '-') + "\n"s +
      // Without a table name: first in order, "—" on paper (an em dash prints as "-").
      NEGRITA + "MESA - \xFA Para llevar\n"s + SIN_NEGRITA +
      "Mesero: Caja\n"s +
      DOBLE_ALTO + NEGRITA + "2.5x Agua de jamaica (litro)\n"s + SIN_NEGRITA + NORMAL +
      // Without an account the header ends in a blank, which fits and prints.
      NEGRITA + "MESA Terraza \xFA \n"s + SIN_NEGRITA +
      "Mesero: \xA5o\xA4o\n"s +
      DOBLE_ALTO + NEGRITA + "3x Caf\x82 de olla\n"s + SIN_NEGRITA + NORMAL +
      "* Con piloncillo\n"s +  // the number among the details is skipped
      "* \"Bien caliente\".\n"s +
      std::string(48, '-') + "\n"s +
      FINAL;
  // clang-format on

  EXPECT_TRUE(mismos_bytes_escpos(esperado, armar_comanda(estacion, 48, {&cafe, &agua}, "07/03/2026 14:05")));
}

TEST(ComandaCompleta, CantidadesYTextoDeDispositivo) {
  // Numbers are written in plain decimals, without an exponent, however large or small, and a
  // negative one keeps its sign. A missing quantity or one given as text becomes 1.
  struct Caso {
    Json cantidad;
    std::string linea;
  } casos[] = {
      {Json(), "1x T\n"},
      {Json(7), "7x T\n"},
      {Json(0.25), "0.25x T\n"},
      {Json(1e20), "100000000000000000000x T\n"},
      {Json(0.0000001), "0.0000001x T\n"},
      {Json("2"), "1x T\n"},
      {Json(-2), "-2x T\n"},
  };
  for (const auto& c : casos) {
    Json p = {{"productoNombre", "T"}};
    // A null in the table stands for a missing quantity: the key is left out of the item rather
    // than sent as null.
    if (!c.cantidad.is_null()) p["cantidad"] = c.cantidad;
    const auto b = armar_comanda(Json::object(), 48, {&p}, "");
    const std::string s(b.begin(), b.end());
    // The printer commands in front of the line anchor the match at its start. Without them "1x T"
    // would also be found inside "0.0000001x T".
    EXPECT_NE(s.find(DOBLE_ALTO + NEGRITA + c.linea + SIN_NEGRITA), std::string::npos) << c.cantidad.dump() << "\n"
                                                                                       << pruebas::leer_escpos(s);
  }
  // A note carrying printer commands reaches paper as "?", never as a command.
  const Json nota = {{"productoNombre", "Taco"}, {"detalles", {"\x1D\x56\x42\x00 abre\x1B\x70\x00\x19"s}}};
  const auto b = armar_comanda(Json::object(), 32, {&nota}, "");
  const std::string s(b.begin(), b.end());
  EXPECT_NE(s.find("* ?VB? abre?p??\n"), std::string::npos) << pruebas::leer_escpos(s);
  EXPECT_EQ(s.find("\x1B\x70"), std::string::npos);
  EXPECT_EQ(s.find("\x1D\x56"), s.rfind("\x1D\x56"));  // only the frame's own cut
}

// ---- Which stations print, and where.

struct CasoPlan {
  const char* nombre;
  Json estacion;
  Json impresoras;
  std::vector<std::string> zonas;
  bool imprime;
  // These defaults mirror what impresora() gives: its address, and port 9100 because it sets none.
  // Cases that print nothing don't use either value.
  std::string ip = "10.0.0.9";
  std::uint16_t puerto = 9100;
};

// update() stores a null as a value and does not remove the key, so passing null tests a field
// that is present but null. The case without an ip therefore builds its printer by hand.
Json impresora(Json extra = Json::object()) {
  Json i = {{"ip", "10.0.0.9"}, {"marca", "generica"}, {"estacionId", "cocina"}};
  i.update(extra);
  return i;
}
Json estacion(Json extra = Json::object()) {
  Json e = {{"id", "cocina"}, {"nombre", "Cocina"}};
  e.update(extra);
  return e;
}

class PlanComandas : public ::testing::TestWithParam<CasoPlan> {};

// With a single item and a single station the plan has one ticket or none. The size is asserted
// first because plan[0] is read next.
TEST_P(PlanComandas, DecidePorEstacion) {
  const auto& c = GetParam();
  const Json pedido = pendiente({{"estacionId", "cocina"}, {"productoNombre", "Taco"}});
  const auto plan = planear_comandas({&pedido}, Json{{"impresoras", c.impresoras}}, {c.estacion}, c.zonas, "hoy");
  ASSERT_EQ(plan.size(), c.imprime ? 1u : 0u);
  if (c.imprime) {
    EXPECT_EQ(plan[0].ip, c.ip);
    EXPECT_EQ(plan[0].puerto, c.puerto);
  }
}

const Json ACTIVA = {{"impresoraActiva", true}};
// For a screen station paper is only the backup: it prints when nobody is watching that station
// and its printer has respaldoKds set to the boolean true.
const Json KDS = {{"impresoraActiva", false}, {"kdsActiva", true}};
const Json RESPALDO = {{"respaldoKds", true}};

// The watched zones are compared with the station id: {"comedor"} leaves the kitchen unwatched,
// while {"comedor", "cocina"} silences its backup. Ports keep their low 16 bits, so 65536 + 9102
// gives 9102, but a negative or textual port gives 9100. A printer without an ip is still planned,
// with an empty address.
INSTANTIATE_TEST_SUITE_P(
    Casos, PlanComandas,
    ::testing::Values(
        CasoPlan{"impresora_activa", estacion(ACTIVA), {impresora()}, {}, true},
        CasoPlan{"impresora_activa_aunque_la_miren", estacion(ACTIVA), {impresora()}, {"cocina"}, true},
        CasoPlan{"kds_sin_pantalla_con_respaldo", estacion(KDS), {impresora(RESPALDO)}, {"comedor"}, true},
        CasoPlan{"kds_mirada_no_imprime", estacion(KDS), {impresora(RESPALDO)}, {"comedor", "cocina"}, false},
        CasoPlan{"kds_sin_respaldo", estacion(KDS), {impresora()}, {}, false},
        CasoPlan{"kds_respaldo_como_texto", estacion(KDS), {impresora({{"respaldoKds", "true"}})}, {}, false},
        CasoPlan{"ninguna_salida",
                 estacion({{"impresoraActiva", false}, {"kdsActiva", false}}),
                 {impresora(RESPALDO)},
                 {},
                 false},
        CasoPlan{"activa_como_texto_no_cuenta", estacion({{"impresoraActiva", "true"}}), {impresora()}, {}, false},
        CasoPlan{"otra_marca", estacion(ACTIVA), {impresora({{"marca", "epson"}})}, {}, false},
        CasoPlan{"impresora_apagada", estacion(ACTIVA), {impresora({{"activa", false}})}, {}, false},
        CasoPlan{"activa_nula_cuenta_como_encendida", estacion(ACTIVA), {impresora({{"activa", nullptr}})}, {}, true},
        CasoPlan{"impresora_sin_estacion", estacion(ACTIVA), {impresora({{"estacionId", nullptr}})}, {}, false},
        CasoPlan{"primera_valida_gana",
                 estacion(ACTIVA),
                 {impresora({{"activa", false}, {"ip", "10.0.0.1"}}), impresora({{"ip", "10.0.0.2"}}),
                  impresora({{"ip", "10.0.0.3"}})},
                 {},
                 true,
                 "10.0.0.2"},
        // Only the first usable printer counts, even when only the second would back up the screen.
        CasoPlan{"respaldo_solo_en_la_segunda",
                 estacion(KDS),
                 {impresora({{"ip", "10.0.0.1"}}), impresora({{"ip", "10.0.0.2"}, {"respaldoKds", true}})},
                 {},
                 false},
        CasoPlan{"puerto_propio", estacion(ACTIVA), {impresora({{"puerto", 9101}})}, {}, true, "10.0.0.9", 9101},
        CasoPlan{"puerto_16_bits_bajos",
                 estacion(ACTIVA),
                 {impresora({{"puerto", 65536 + 9102}})},
                 {},
                 true,
                 "10.0.0.9",
                 9102},
        CasoPlan{"puerto_negativo_da_9100", estacion(ACTIVA), {impresora({{"puerto", -1}})}, {}, true},
        CasoPlan{"puerto_texto_da_9100", estacion(ACTIVA), {impresora({{"puerto", "9101"}})}, {}, true},
        CasoPlan{"sin_ip", estacion(ACTIVA), {Json{{"marca", "generica"}, {"estacionId", "cocina"}}}, {}, true, ""},
        CasoPlan{"sin_lista_de_impresoras", estacion(ACTIVA), Json("no"), {}, false}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST(PlanComandas, UnTicketPorEstacionConSusPedidos) {
  const Json taco = pendiente({{"estacionId", "cocina"}, {"productoNombre", "Taco"}});
  const Json cerveza = pendiente({{"estacionId", "barra"}, {"productoNombre", "Cerveza"}});
  const Json sopa = pendiente({{"estacionId", "cocina"}, {"productoNombre", "Sopa"}});
  const Json ajustes = {
      {"impresoras",
       {impresora({{"ip", "10.0.0.1"}}), impresora({{"ip", "10.0.0.2"}, {"estacionId", "barra"}, {"ancho", "58"}})}}};
  // Tickets follow the order of this list, not that of the items: the bar comes first although the
  // taco was ordered before the beer.
  const std::vector<Json> estaciones{estacion({{"id", "barra"}, {"nombre", "Barra"}, {"impresoraActiva", true}}),
                                     estacion({{"id", "postres"}, {"impresoraActiva", true}}), estacion(ACTIVA)};
  const auto plan = planear_comandas({&taco, &cerveza, &sopa}, ajustes, estaciones, {}, "07/03/2026 14:05");
  ASSERT_EQ(plan.size(), 2u);  // postres has no items
  EXPECT_EQ(plan[0].ip, "10.0.0.2");
  // The bar's printer has ancho "58", hence 32 columns; the kitchen's has none and gets 48. The
  // kitchen ticket takes the third station, since the second one yields no ticket.
  EXPECT_EQ(plan[0].bytes, armar_comanda(estaciones[0], 32, {&cerveza}, "07/03/2026 14:05"));
  EXPECT_EQ(plan[1].ip, "10.0.0.1");
  // Taco and soup have neither table nor account, so they tie in the sort and keep their input
  // order.
  EXPECT_EQ(plan[1].bytes, armar_comanda(estaciones[2], 48, {&taco, &sopa}, "07/03/2026 14:05"));
}

}  // namespace
}  // namespace velantro
