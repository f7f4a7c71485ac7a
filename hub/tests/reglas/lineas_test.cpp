// Order lines: capture, fixed prices, cancellations, discounts and moves between accounts.
#include <gtest/gtest.h>

#include "flujo_prueba.hpp"

namespace velantro {
namespace {

using namespace pruebas;

// The same text answers a split and a merge, so the message alone cannot tell which of the two was
// refused; the settings of each case do that.
constexpr const char* MOVER_CON_CODIGO = "Mover productos entre cuentas necesita el código de autorización";
// Merging needs no code here, splitting does: a move shows which of the two it counted as.
constexpr const char* JUNTAR_LIBRE_DIVIDIR_CON_CODIGO = R"({"seguridad":{"pide":{"juntar":false,"dividir":true}}})";

// The three suites below share this fixture and its single test body. Their prefixes (Capturar,
// Cambiar, Mover) keep the test names apart, so a case name has to be unique within its own suite.
class Lineas : public Flujos {};
// A new rule about lines is tested by adding a Caso to one of the lists, not by writing another
// body. Anything that needs more than one batch goes in LineasEntreLotes instead.
TEST_P(Lineas, Lote) { correr(GetParam()); }

// A new line needs an open account, and the message tells a paid account (c3) from one that was
// merged (c4) or does not exist (c99), even for Administración. A price of 0 is valid and -1 is
// not; a 50 percent discount on a new line passes without a code, while 150 percent is refused.
// The designated initializers must follow the order in which Caso declares its fields, so rechazo
// goes before despues, and despues before bitacora and permiso; a field left out keeps its
// default.
INSTANTIATE_TEST_SUITE_P(
    Capturar, Lineas,
    ::testing::Values(
        Caso{.nombre = "agregar_productos",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"lineas","filas":[
                          {"id":"l7","datos":{"cuentaId":"c1","precio":25,"nombreProducto":"Pan"}},
                          {"id":"l8","datos":{"cuentaId":"c1","precio":0,"nombreProducto":"Salsa"}}]}])",
             .despues = R"({"lineas/l7":{"/id":"l7","/cuentaId":"c1","/precio":25},"lineas/l8":{"/precio":0}})"},
        // The second row edits the line the first one created: the account's status before the
        // batch is what the edit is checked against.
        Caso{.nombre = "la_misma_linea_nueva_dos_veces",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"lineas","filas":[
                          {"id":"l7","datos":{"cuentaId":"c1","precio":25,"nombreProducto":"Pan","cantidad":1}},
                          {"id":"l7","datos":{"cuentaId":"c1","precio":25,"nombreProducto":"Pan","cantidad":2}}]}])",
             .despues = R"({"lineas/l7":{"/cantidad":2}})"},
        Caso{.nombre = "nueva_con_descuento_no_pide_codigo",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"lineas","filas":[{"id":"l7","datos":
                          {"cuentaId":"c1","precio":25,"descuento":{"tipo":"porcentaje","valor":50}}}]}])",
             .despues = R"({"lineas/l7":{"/descuento/valor":50}})"},
        Caso{.nombre = "en_cuenta_cobrada",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"lineas","filas":[{"id":"l7","datos":{"cuentaId":"c3","precio":25}}]}])",
             .rechazo = "Esa cuenta ya se cobró: el producto no se agregó. Abre una cuenta nueva."},
        Caso{.nombre = "en_cuenta_juntada",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"lineas","filas":[{"id":"l7","datos":{"cuentaId":"c4","precio":25}}]}])",
             .rechazo = "Esa cuenta ya no está abierta: el producto no se agregó."},
        Caso{.nombre = "en_cuenta_que_no_existe",
             .quien = Quien::admin,
             .lote = R"([{"tabla":"lineas","filas":[{"id":"l7","datos":{"cuentaId":"c99","precio":25}}]}])",
             .rechazo = "Esa cuenta ya no está abierta: el producto no se agregó."},
        Caso{.nombre = "precio_negativo",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"lineas","filas":[{"id":"l7","datos":{"cuentaId":"c1","precio":-1}}]}])",
             .rechazo = "Precio o descuento no válido"},
        Caso{.nombre = "descuento_de_mas_del_cien",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"lineas","filas":[{"id":"l7","datos":
                          {"cuentaId":"c1","precio":25,"descuento":{"tipo":"porcentaje","valor":150}}}]}])",
             .rechazo = "Precio o descuento no válido"},
        Caso{.nombre = "nace_cancelada",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"lineas","filas":[{"id":"l7","datos":
                          {"cuentaId":"c1","precio":25,"cancelada":{"por":"Ana"}}}]}])",
             .rechazo = "Un producto nuevo no puede nacer cancelado"},
        Caso{.nombre = "pantalla_de_cocina",
             .quien = Quien::estacion,
             .lote = R"([{"tabla":"lineas","filas":[{"id":"l7","datos":{"cuentaId":"c1","precio":25}}]}])",
             .rechazo = "Solo el comedor o Administración capturan productos"},
        Caso{.nombre = "repartidor",
             .quien = Quien::repartidor,
             .lote = R"([{"tabla":"lineas","filas":[{"id":"l7","datos":{"cuentaId":"c5","precio":25}}]}])",
             .rechazo = "Solo el comedor o Administración capturan productos"}),
    nombre_de_caso);

// Prices are compared as numbers, so 60.0 equals the stored 60 and the note goes through. The log
// groups by account and kind: two cancellations on c1 give one entry, named after the first row
// sent (l2, Agua), while a cancellation and a discount give two. The discount is logged as a
// percentage: 10 off a price of 40 is 25.0. Permission does not undo a cancellation, and removing
// a discount asks for no code. The log texts use the raw string delimiter j because "Tacos)"
// followed by a quote would end a plain R"( literal.
INSTANTIATE_TEST_SUITE_P(
    Cambiar, Lineas,
    ::testing::Values(
        Caso{.nombre = "cambiar_el_precio",
             .quien = Quien::admin,
             .lote = R"([{"tabla":"lineas","filas":[{"id":"l1","cambio":{"precio":6}}]}])",
             .rechazo = "El precio de un producto ya capturado no se cambia"},
        Caso{.nombre = "el_mismo_precio_escrito_con_decimal",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"lineas","filas":[{"id":"l1","cambio":{"precio":60.0,"notas":"sin cebolla"}}]}])",
             .despues = R"({"lineas/l1":{"/notas":"sin cebolla"}})"},
        Caso{.nombre = "cancelar_sin_codigo",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"lineas","filas":[{"id":"l1","cambio":{"cancelada":{"por":"Ana"}}}]}])",
             .rechazo = "Cancelar necesita el código de autorización"},
        // The code authorises; the person is the session's (the name typed stays on the line).
        Caso{.nombre = "cancelar_con_codigo_queda_en_bitacora",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"lineas","filas":[{"id":"l1","cambio":{"cancelada":{"por":"Gerente"}}}]}])",
             .despues = R"({"lineas/l1":{"/cancelada/por":"Gerente"}})",
             .bitacora =
                 R"j([{"tipo":"cancelacion","texto":"Canceló productos de una cuenta (p. ej. Tacos)","por":"Ana",
                              "datos":{"cuentaId":"c1"}}])j",
             .permiso = true},
        Caso{.nombre = "cancelar_dos_productos_se_anota_una_vez",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"lineas","filas":[{"id":"l2","cambio":{"cancelada":{"por":"Ana"}}},
                                                     {"id":"l1","cambio":{"cancelada":{"por":"Ana"}}}]}])",
             .despues = R"({"lineas/l1":{"/cancelada/por":"Ana"},"lineas/l2":{"/cancelada/por":"Ana"}})",
             .bitacora = R"j([{"tipo":"cancelacion","texto":"Canceló productos de una cuenta (p. ej. Agua)","por":"Ana",
                              "datos":{"cuentaId":"c1"}}])j",
             .permiso = true},
        Caso{
            .nombre = "cancelar_y_descontar_en_la_misma_cuenta_son_dos_entradas",
            .quien = Quien::comedor,
            .lote = R"([{"tabla":"lineas","filas":[
                          {"id":"l1","cambio":{"cancelada":{"por":"Ana"}}},
                          {"id":"l2","cambio":{"descuento":{"tipo":"monto","valor":10,"por":"Ana"}}}]}])",
            .bitacora = R"j([{"tipo":"cancelacion","texto":"Canceló productos de una cuenta (p. ej. Tacos)","por":"Ana",
                              "datos":{"cuentaId":"c1"}},
                             {"tipo":"descuento","texto":"Descuento a «Agua»","por":"Ana",
                              "datos":{"cuentaId":"c1","porcentaje":25.0}}])j",
            .permiso = true},
        Caso{.nombre = "una_cancelacion_no_se_deshace",
             .quien = Quien::admin,
             .lote = R"([{"tabla":"lineas","filas":[{"id":"l1","cambio":{"cancelada":null}}]}])",
             .rechazo = "Una cancelación no se deshace",
             .permiso = true,
             .guardado = R"({"lineas":{"l1":{"id":"l1","cuentaId":"c1","precio":60,"cancelada":{"por":"Ana"}}}})"},
        Caso{
            .nombre = "descuento_sin_codigo",
            .quien = Quien::comedor,
            .lote =
                R"([{"tabla":"lineas","filas":[{"id":"l1","cambio":{"descuento":{"tipo":"porcentaje","valor":10}}}]}])",
            .rechazo = "El descuento necesita el código de autorización"},
        Caso{.nombre = "quitar_el_descuento_no_pide_codigo",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"lineas","filas":[{"id":"l1","cambio":{"descuento":null}}]}])",
             .despues = R"({"lineas/l1":{"/descuento":null}})",
             .guardado =
                 R"({"lineas":{"l1":{"id":"l1","cuentaId":"c1","precio":60,"descuento":{"tipo":"monto","valor":5}}}})"},
        // A product captured in the batch that pays its account no longer has an open account.
        Caso{.nombre = "cambiar_producto_despues_de_cobrar_en_el_mismo_lote",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c1","cambio":
                          {"estatus":"pagada","pagos":[{"monto":100,"metodo":"Efectivo"}]}}]},
                         {"tabla":"lineas","filas":[{"id":"l1","cambio":{"notas":"para llevar"}}]}])",
             .rechazo = "Esa cuenta ya se cobró: el producto no se agregó. Abre una cuenta nueva."}),
    nombre_de_caso);

// A move counts as a merge when the account the line leaves is merged, and otherwise as a split.
// In juntar_en_el_mismo_lote the c1 row comes first, so by the time l1 and l2 move, c1 is already
// fusionada and no code is needed. With default settings it is the other way round: splitting is
// free and merging asks. A paid source or a merged destination is refused even with permission.
// The case that pays c1 and then moves l1 also shows that a refused batch leaves nothing behind:
// c1 is still abierta.
INSTANTIATE_TEST_SUITE_P(
    Mover, Lineas,
    ::testing::Values(Caso{.nombre = "dividir_sin_codigo_cuando_no_se_pide",
                           .quien = Quien::comedor,
                           .lote = R"([{"tabla":"lineas","filas":[{"id":"l1","cambio":{"cuentaId":"c2"}}]}])",
                           .despues = R"({"lineas/l1":{"/cuentaId":"c2"}})"},
                      Caso{.nombre = "dividir_cuando_se_pide",
                           .quien = Quien::comedor,
                           .lote = R"([{"tabla":"lineas","filas":[{"id":"l1","cambio":{"cuentaId":"c2"}}]}])",
                           .rechazo = MOVER_CON_CODIGO,
                           .ajustes = JUNTAR_LIBRE_DIVIDIR_CON_CODIGO},
                      Caso{.nombre = "juntar_en_el_mismo_lote",
                           .quien = Quien::comedor,
                           .lote = R"([{"tabla":"cuentas","filas":[{"id":"c1","cambio":{"estatus":"fusionada"}}]},
                         {"tabla":"lineas","filas":[{"id":"l1","cambio":{"cuentaId":"c2"}},
                                                    {"id":"l2","cambio":{"cuentaId":"c2"}}]}])",
                           .despues = R"({"cuentas/c1":{"/estatus":"fusionada"},"lineas/l1":{"/cuentaId":"c2"},
                            "lineas/l2":{"/cuentaId":"c2"}})",
                           .ajustes = JUNTAR_LIBRE_DIVIDIR_CON_CODIGO},
                      Caso{.nombre = "juntar_cuando_se_pide",
                           .quien = Quien::comedor,
                           .lote = R"([{"tabla":"lineas","filas":[{"id":"l4","cambio":{"cuentaId":"c2"}}]}])",
                           .rechazo = MOVER_CON_CODIGO},
                      // The merge came in an earlier batch: its lines still leave the merged account, as a merge.
                      Caso{.nombre = "productos_de_una_cuenta_juntada_en_otro_lote",
                           .quien = Quien::comedor,
                           .lote = R"([{"tabla":"lineas","filas":[{"id":"l4","cambio":{"cuentaId":"c2"}}]}])",
                           .despues = R"({"lineas/l4":{"/cuentaId":"c2"}})",
                           .ajustes = JUNTAR_LIBRE_DIVIDIR_CON_CODIGO},
                      Caso{.nombre = "productos_de_una_cuenta_juntada_solo_salen",
                           .quien = Quien::comedor,
                           .lote = R"([{"tabla":"lineas","filas":[{"id":"l4","cambio":{"notas":"frío"}}]}])",
                           .rechazo = "Esa cuenta ya no está abierta: el producto no se agregó."},
                      Caso{.nombre = "productos_de_una_cuenta_cobrada_no_se_mueven",
                           .quien = Quien::admin,
                           .lote = R"([{"tabla":"lineas","filas":[{"id":"l3","cambio":{"cuentaId":"c2"}}]}])",
                           .rechazo = "Esa cuenta ya no está abierta: no se puede cambiar.",
                           .permiso = true},
                      Caso{.nombre = "no_salen_de_una_cuenta_cobrada_en_el_mismo_lote",
                           .quien = Quien::comedor,
                           .lote = R"([{"tabla":"cuentas","filas":[{"id":"c1","cambio":
                          {"estatus":"pagada","pagos":[{"monto":100,"metodo":"Efectivo"}]}}]},
                         {"tabla":"lineas","filas":[{"id":"l1","cambio":{"cuentaId":"c2"}}]}])",
                           .rechazo = "Esa cuenta ya no está abierta: no se puede cambiar.",
                           .despues = R"({"cuentas/c1":{"/estatus":"abierta"},"lineas/l1":{"/cuentaId":"c1"}})"},
                      Caso{.nombre = "a_una_cuenta_juntada_no",
                           .quien = Quien::comedor,
                           .lote = R"([{"tabla":"lineas","filas":[{"id":"l1","cambio":{"cuentaId":"c4"}}]}])",
                           .rechazo = "Esa cuenta ya no está abierta: el producto no se agregó.",
                           .permiso = true},
                      // Moving a product does not carry a new discount past the code.
                      Caso{.nombre = "mover_con_un_descuento_nuevo",
                           .quien = Quien::comedor,
                           .lote = R"([{"tabla":"lineas","filas":[{"id":"l1","cambio":
                          {"cuentaId":"c2","descuento":{"tipo":"porcentaje","valor":100}}}]}])",
                           .rechazo = "El descuento necesita el código de autorización"}),
    nombre_de_caso);

// Built on Flujo rather than Flujos because these tests send several batches against the same
// stored data and check what is left between them, which a single Caso with one lote cannot
// express.
class LineasEntreLotes : public Flujo {};

// The page merges in two batches: first the accounts, then the lines.
TEST_F(LineasEntreLotes, JuntarCuentasEnDosLotes) {
  // Splitting asks for the code under these settings and merging does not, so the second batch can
  // pass only if its moves are taken as part of the merge.
  preparar(Caso{.ajustes = JUNTAR_LIBRE_DIVIDIR_CON_CODIGO});
  // Only the account's status changes here; l1 and l2 still point to c1, which leaves them for a
  // moment in an account that is no longer open.
  auto r = enviar(Quien::comedor, R"([{"tabla":"cuentas","filas":[{"id":"c1","cambio":{"estatus":"fusionada"}}]}])");
  // ASSERT rather than EXPECT, since the next batch depends on this one. The message is streamed
  // only on failure, so error() is not read from a successful result.
  ASSERT_TRUE(r.has_value()) << r.error().mensaje;
  // Sent without the third argument that the cancellation test below passes as true: the moves
  // must go through with no permission.
  r = enviar(Quien::comedor, R"([{"tabla":"lineas","filas":[{"id":"l1","cambio":{"cuentaId":"c2"}},
                                                              {"id":"l2","cambio":{"cuentaId":"c2"}}]}])");
  ASSERT_TRUE(r.has_value()) << r.error().mensaje;
  // Read back from storage rather than from the reply, to show that the move was really written.
  EXPECT_EQ(leer("lineas", "l1")->at("cuentaId"), "c2");
  EXPECT_EQ(leer("lineas", "l2")->at("cuentaId"), "c2");

  // Paying the account that took them counts their prices.
  r = enviar(Quien::comedor, R"([{"tabla":"cuentas","filas":[{"id":"c2","cambio":
                                   {"estatus":"pagada","pagos":[{"monto":99,"metodo":"Efectivo"}]}}]}])");
  // Nobody sends a total with the payment, so a refusal here proves that the hub adds up the lines
  // itself, including those that arrived from c1.
  ASSERT_FALSE(r.has_value());
  // The total is l1 at 60 plus l2 at 40, now both in c2: 100.00 against the 99.00 paid. If the
  // moved lines were not counted, the payment would cover the account and the batch would pass.
  EXPECT_EQ(r.error().mensaje,
            "El pago ($99.00) no cubre el total de la cuenta en la caja ($100.00). Se recarga la información.");
}

// The same cancellation in two batches is logged in each.
TEST_F(LineasEntreLotes, CancelarEnDosLotesSeAnotaDosVeces) {
  // Default settings are enough, but under them cancelling needs the code, which is why the
  // batches below are sent with permission.
  preparar(Caso{});
  // Both lines belong to c1. In one batch their cancellations would share a single entry, so
  // sending them separately is what makes the count differ.
  for (const char* id : {"l1", "l2"}) {
    // The first raw literal ends with the quote that opens the id and the second begins with the
    // one that closes it. Starting from std::string is needed because + does not join two C
    // strings.
    auto r = enviar(
        Quien::comedor,
        std::string(R"([{"tabla":"lineas","filas":[{"id":")") + id + R"(","cambio":{"cancelada":{"por":"Ana"}}}]}])",
        true);
    // Inside the loop a failed ASSERT leaves the whole test, so l2 is not tried and the final
    // count is not reached.
    ASSERT_TRUE(r.has_value()) << r.error().mensaje;
    // The reply carries the entries of its own batch, so the second pass also expects 1 and not a
    // running total of 2.
    EXPECT_EQ(entradas_de(*r).size(), 1u) << id;
  }
  // Counts in the stored log what both batches left: one entry from each. The kind of an entry
  // lives inside the JSON of datos, so the query has to extract it.
  EXPECT_EQ(entero("select count(*) from bitacora where json_extract(datos, '$.tipo') = 'cancelacion'"), 2);
}

}  // namespace
}  // namespace velantro
