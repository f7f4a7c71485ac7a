// Catalogue, inventory, tables and orders, events, expenses, the time clock, clients,
// reservations, purchases and the log, each from the callers that may and may not write them.
#include <gtest/gtest.h>

#include <string>

#include "flujo_prueba.hpp"

namespace velantro {
namespace {

using namespace pruebas;

// Refusal texts that more than one case expects are named once here, so rewording a message means
// one edit. The same refusal has to read the same in every table that shares it: this one is
// expected for both products and stations. Texts expected by a single case stay written out in
// that case.
constexpr const char* SOLO_ADMINISTRACION = "Solo Administración puede cambiar eso";
// Expected whichever end of the change belongs to the other station: the order as stored, or the
// order as it would be after the change.
constexpr const char* OTRA_ESTACION = "Esta pantalla no puede cambiar pedidos de otra estación";
// Shared by clock entries and workdays, so both tables are held to the same ownership rule.
constexpr const char* SOLO_LA_PROPIA = "Cada quien registra solo su entrada y salida";
// Expected in two suites: for clients under Comedor and for bookings under Reservaciones.
constexpr const char* CLIENTES_Y_RESERVACIONES = "Solo el comedor o Administración manejan clientes y reservaciones";

// An empty fixture of its own gives this group a separate suite name. GoogleTest ties parameters
// to the fixture, so the cases below run for Catalogo alone, and the prefix "Casos" can be reused
// by the other suites without a clash.
class Catalogo : public Flujos {};
// One body serves the whole table: the case itself carries the sender, the batch and the outcome.
// Each case fills either despues, for a batch that must be accepted, or rechazo, for one that must
// be refused, and not both. In despues the key is table/id, and inside it a path into the row with
// the value expected there.
TEST_P(Catalogo, Lote) { correr(GetParam()); }

// Zero is a valid price, as the free "Tostadas" extra shows; below zero is refused. In
// extra_con_precio_negativo the product costs 120 and the first extra 5, so the refusal can come
// only from the second extra, -5: the check has to walk the whole list. A waiter may take
// existencia from 10 to 7, but adding nombre to that same change refuses it, even though the stock
// part alone would pass. The till without a session is told to log in again, not that the change
// is reserved for Administración.
INSTANTIATE_TEST_SUITE_P(
    Casos, Catalogo,
    ::testing::Values(
        Caso{.nombre = "admin_da_de_alta_un_producto",
             .quien = Quien::admin,
             .lote = R"([{"tabla":"productos","filas":[{"id":"p1","datos":
                          {"nombre":"Pozole","precio":120,"extras":[{"nombre":"Tostadas","precio":0}]}}]}])",
             .despues = R"({"productos/p1":{"/precio":120}})"},
        Caso{.nombre = "mesero_cambia_un_producto",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"productos","filas":[{"id":"p1","datos":{"nombre":"Pozole","precio":1}}]}])",
             .rechazo = SOLO_ADMINISTRACION},
        Caso{.nombre = "caja_sin_sesion_cambia_categorias",
             .quien = Quien::caja,
             .lote = R"([{"tabla":"categorias","filas":[{"id":"g1","datos":{"nombre":"Bebidas"}}]}])",
             .rechazo = "Tu sesión terminó: vuelve a entrar con tu código"},
        Caso{.nombre = "cocina_cambia_estaciones",
             .quien = Quien::estacion,
             .lote = R"([{"tabla":"estaciones","filas":[{"id":"cocina","datos":{"nombre":"Cocina caliente"}}]}])",
             .rechazo = SOLO_ADMINISTRACION},
        Caso{.nombre = "precio_negativo",
             .quien = Quien::admin,
             .lote = R"([{"tabla":"productos","filas":[{"id":"p1","datos":{"nombre":"Pozole","precio":-120}}]}])",
             .rechazo = "Los precios no pueden ser negativos"},
        Caso{.nombre = "extra_con_precio_negativo",
             .quien = Quien::admin,
             .lote = R"([{"tabla":"productos","filas":[{"id":"p1","datos":
                          {"nombre":"Pozole","precio":120,"extras":[{"precio":5},{"precio":-5}]}}]}])",
             .rechazo = "Los precios no pueden ser negativos"},
        Caso{.nombre = "promocion_con_precio_negativo",
             .quien = Quien::admin,
             .lote = R"([{"tabla":"promos","filas":[{"id":"pr1","datos":{"nombre":"2x1","precio":-1}}]}])",
             .rechazo = "El precio de la promoción no puede ser negativo"},
        Caso{.nombre = "mesero_mueve_existencias",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"insumos","filas":[{"id":"i1","cambio":{"existencia":7}}]}])",
             .despues = R"({"insumos/i1":{"/existencia":7}})",
             .guardado = R"({"insumos":{"i1":{"id":"i1","nombre":"Limón","existencia":10}}})"},
        Caso{.nombre = "mesero_renombra_un_insumo",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"insumos","filas":[{"id":"i1","cambio":{"nombre":"Lima","existencia":7}}]}])",
             .rechazo = "Desde el comedor solo se mueven existencias",
             .guardado = R"({"insumos":{"i1":{"id":"i1","nombre":"Limón","existencia":10}}})"},
        Caso{.nombre = "mesero_da_de_alta_un_insumo",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"insumos","filas":[{"id":"i2","datos":{"nombre":"Sal","existencia":1}}]}])",
             .rechazo = "Solo Administración puede dar de alta inventario"},
        Caso{.nombre = "cocina_mueve_existencias",
             .quien = Quien::estacion,
             .lote = R"([{"tabla":"insumos","filas":[{"id":"i1","cambio":{"existencia":7}}]}])",
             .rechazo = "Solo Administración puede cambiar el inventario",
             .guardado = R"({"insumos":{"i1":{"id":"i1","nombre":"Limón","existencia":10}}})"}),
    nombre_de_caso);

// Groups the tables written during service: mesas, pedidos, eventos and clientes.
class Comedor : public Flujos {};
// Suites that share the test name Lote stay apart because the fixture name is part of the full
// test name.
TEST_P(Comedor, Lote) { correr(GetParam()); }

// p1 is the kitchen's order, p2 the bar's.
constexpr const char* PEDIDOS = R"({"pedidos":{
  "p1":{"id":"p1","cuentaId":"c1","estacionId":"cocina","estatus":"nuevo"},
  "p2":{"id":"p2","cuentaId":"c1","estacionId":"barra","estatus":"nuevo"}}})";

// The Quien::estacion sender acts as the kitchen, so a station's write passes only if the order is
// its own both before and after. p2 relabelled to cocina fails on the stored station, p1 sent to
// barra fails on the new one, and p1 going to "listo" passes both. Checking only one side would
// let one of the two refused moves through. A waiter is outside this rule and may reassign p2.
// Events can be added by the kitchen, yet the same sender may not alter one already stored.
INSTANTIATE_TEST_SUITE_P(
    Casos, Comedor,
    ::testing::Values(
        Caso{.nombre = "mesero_mueve_una_mesa",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"mesas","filas":[{"id":"m1","cambio":{"x":40,"y":12}}]}])",
             .despues = R"({"mesas/m1":{"/x":40}})"},
        Caso{.nombre = "cocina_mueve_una_mesa",
             .quien = Quien::estacion,
             .lote = R"([{"tabla":"mesas","filas":[{"id":"m1","cambio":{"x":40}}]}])",
             .rechazo = "Solo el comedor o Administración mueven mesas"},
        Caso{.nombre = "cocina_prepara_su_pedido",
             .quien = Quien::estacion,
             .lote = R"([{"tabla":"pedidos","filas":[{"id":"p1","cambio":{"estatus":"listo"}}]}])",
             .despues = R"({"pedidos/p1":{"/estatus":"listo"}})",
             .guardado = PEDIDOS},
        Caso{.nombre = "cocina_toca_un_pedido_de_la_barra",
             .quien = Quien::estacion,
             .lote = R"([{"tabla":"pedidos","filas":[{"id":"p2","cambio":{"estatus":"listo"}}]}])",
             .rechazo = OTRA_ESTACION,
             .guardado = PEDIDOS},
        // Relabelling the bar's order as the kitchen's does not make it the kitchen's.
        Caso{
            .nombre = "cocina_se_queda_un_pedido_de_la_barra",
            .quien = Quien::estacion,
            .lote = R"([{"tabla":"pedidos","filas":[{"id":"p2","cambio":{"estacionId":"cocina","estatus":"listo"}}]}])",
            .rechazo = OTRA_ESTACION,
            .guardado = PEDIDOS},
        Caso{.nombre = "cocina_manda_su_pedido_a_la_barra",
             .quien = Quien::estacion,
             .lote = R"([{"tabla":"pedidos","filas":[{"id":"p1","cambio":{"estacionId":"barra"}}]}])",
             .rechazo = OTRA_ESTACION,
             .guardado = PEDIDOS},
        Caso{.nombre = "mesero_reasigna_un_pedido",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"pedidos","filas":[{"id":"p2","cambio":{"estacionId":"cocina"}}]}])",
             .despues = R"({"pedidos/p2":{"/estacionId":"cocina"}})",
             .guardado = PEDIDOS},
        Caso{.nombre = "cualquier_sesion_anota_un_evento",
             .quien = Quien::estacion,
             .lote = R"([{"tabla":"eventos","filas":[{"id":"ev1","datos":{"cuentaId":"c1","tipo":"listo"}}]}])",
             .despues = R"({"eventos/ev1":{"/tipo":"listo"}})"},
        Caso{.nombre = "cocina_cambia_un_evento",
             .quien = Quien::estacion,
             .lote = R"([{"tabla":"eventos","filas":[{"id":"ev1","cambio":{"tipo":"cancelado"}}]}])",
             .rechazo = "El historial no se cambia",
             .guardado = R"({"eventos":{"ev1":{"id":"ev1","cuentaId":"c1","tipo":"listo"}}})"},
        Caso{.nombre = "mesero_da_de_alta_un_cliente",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"clientes","filas":[{"id":"cl1","datos":{"nombre":"Lupe","telefono":"5551234"}}]}])",
             .despues = R"({"clientes/cl1":{"/nombre":"Lupe"}})"},
        Caso{.nombre = "repartidor_da_de_alta_un_cliente",
             .quien = Quien::repartidor,
             .lote = R"([{"tabla":"clientes","filas":[{"id":"cl1","datos":{"nombre":"Lupe"}}]}])",
             .rechazo = CLIENTES_Y_RESERVACIONES}),
    nombre_de_caso);

// Kept apart from Comedor because bookings have an exception of their own: a till with no session
// may write part of a row.
class Reservaciones : public Flujos {};
// As in the other suites, guardado gives the rows that exist before the batch, so a case without
// it that sends datos describes a new row.
TEST_P(Reservaciones, Lote) { correr(GetParam()); }

// Stored without avisos or clavesCancelar, so when those fields turn up afterwards they can only
// have come from the batch under test.
constexpr const char* RESERVACION = R"({"reservaciones":{
  "r1":{"id":"r1","nombre":"Familia Ruiz","fecha":"2025-03-01","personas":6}}})";

// The till's exception depends on three things, and each refused case breaks one. The fields:
// avisos and clavesCancelar pass, but adding fecha refuses the change even with avisos beside it.
// The row: r2 is new, so avisos in it does not help. The sender: the time clock sends just avisos,
// which the till could write, and is still refused. Widening any of these would let a till with no
// session create or move bookings. The waiter may change fecha, since the dining room manages
// bookings fully enough for that.
INSTANTIATE_TEST_SUITE_P(
    Casos, Reservaciones,
    ::testing::Values(
        Caso{.nombre = "caja_anota_avisos_sin_sesion",
             .quien = Quien::caja,
             .lote = R"([{"tabla":"reservaciones","filas":[{"id":"r1","cambio":
                          {"avisos":{"recordatorio":true},"clavesCancelar":["x1"]}}]}])",
             .despues = R"({"reservaciones/r1":{"/avisos/recordatorio":true,"/clavesCancelar":["x1"]}})",
             .guardado = RESERVACION},
        Caso{.nombre = "caja_cambia_la_fecha",
             .quien = Quien::caja,
             .lote = R"([{"tabla":"reservaciones","filas":[{"id":"r1","cambio":{"fecha":"2025-03-02","avisos":{}}}]}])",
             .rechazo = CLIENTES_Y_RESERVACIONES,
             .guardado = RESERVACION},
        Caso{.nombre = "caja_crea_una_reservacion",
             .quien = Quien::caja,
             .lote = R"([{"tabla":"reservaciones","filas":[{"id":"r2","datos":{"nombre":"Ana","avisos":{}}}]}])",
             .rechazo = CLIENTES_Y_RESERVACIONES},
        Caso{.nombre = "checador_anota_avisos",
             .quien = Quien::checador,
             .lote = R"([{"tabla":"reservaciones","filas":[{"id":"r1","cambio":{"avisos":{"recordatorio":true}}}]}])",
             .rechazo = CLIENTES_Y_RESERVACIONES,
             .guardado = RESERVACION},
        Caso{.nombre = "mesero_cambia_la_fecha",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"reservaciones","filas":[{"id":"r1","cambio":{"fecha":"2025-03-02"}}]}])",
             .despues = R"({"reservaciones/r1":{"/fecha":"2025-03-02"}})",
             .guardado = RESERVACION}),
    nombre_de_caso);

// Covers expenses and purchases, where a row's earlier state decides what even Administración may
// still change.
class Dinero : public Flujos {};
// Most refusals here are sent by the admin, so they test the rules on the data and not who is
// asking.
TEST_P(Dinero, Lote) { correr(GetParam()); }

// One expense in each shift. These rows do not say which shift is closed: the cases depend on the
// prepared state treating t0 as closed and t1 as open, so swapping the ids here would turn their
// outcomes around.
constexpr const char* GASTOS = R"({"gastos":{
  "g0":{"id":"g0","turnoId":"t0","monto":80,"concepto":"Hielo"},
  "g1":{"id":"g1","turnoId":"t1","monto":50,"concepto":"Gas"}}})";
// A live purchase: it has no cancelada, so one case can try to edit its lines and another can
// cancel it.
constexpr const char* COMPRA = R"({"compras":{
  "k1":{"id":"k1","proveedorId":"pv1","renglones":[{"insumoId":"i1","cantidad":10,"precioUnitario":8}]}}})";

// A closed shift blocks an expense from both directions, with a different text for each: g0 cannot
// leave t0, and g1 cannot enter it. Testing only the stored or only the new turnoId would miss
// one. An amount must be a number above zero, so 0 is refused and so is "35" sent as text. A
// purchase is fixed once stored: raising cantidad from 10 to 12 is refused although both are valid
// quantities, while adding cancelada passes. Cancelling is one-way, as sending cancelada as null
// on a cancelled purchase is refused.
INSTANTIATE_TEST_SUITE_P(
    Casos, Dinero,
    ::testing::Values(
        Caso{.nombre = "admin_registra_un_gasto",
             .quien = Quien::admin,
             .lote =
                 R"([{"tabla":"gastos","filas":[{"id":"g2","datos":{"turnoId":"t1","monto":35.5,"concepto":"Pan"}}]}])",
             .despues = R"({"gastos/g2":{"/monto":35.5}})",
             .guardado = GASTOS},
        Caso{.nombre = "mesero_registra_un_gasto",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"gastos","filas":[{"id":"g2","datos":{"turnoId":"t1","monto":35}}]}])",
             .rechazo = "Los gastos se registran en Administración"},
        Caso{.nombre = "cambiar_un_gasto_de_un_turno_cerrado",
             .quien = Quien::admin,
             .lote = R"([{"tabla":"gastos","filas":[{"id":"g0","cambio":{"turnoId":"t1"}}]}])",
             .rechazo = "Ese gasto es de un turno cerrado: ya no se cambia",
             .guardado = GASTOS},
        Caso{.nombre = "gasto_para_un_turno_cerrado",
             .quien = Quien::admin,
             .lote = R"([{"tabla":"gastos","filas":[{"id":"g1","cambio":{"turnoId":"t0"}}]}])",
             .rechazo = "Ese gasto es de un turno cerrado",
             .guardado = GASTOS},
        Caso{.nombre = "gasto_en_cero",
             .quien = Quien::admin,
             .lote = R"([{"tabla":"gastos","filas":[{"id":"g1","cambio":{"monto":0}}]}])",
             .rechazo = "El monto del gasto debe ser mayor a cero",
             .guardado = GASTOS},
        Caso{.nombre = "gasto_sin_monto",
             .quien = Quien::admin,
             .lote = R"([{"tabla":"gastos","filas":[{"id":"g2","datos":{"turnoId":"t1","monto":"35"}}]}])",
             .rechazo = "El monto del gasto debe ser mayor a cero"},
        Caso{.nombre = "admin_registra_una_compra",
             .quien = Quien::admin,
             .lote = R"([{"tabla":"compras","filas":[{"id":"k2","datos":
                          {"renglones":[{"cantidad":2,"precioUnitario":15.5}]}}]}])",
             .despues = R"({"compras/k2":{"/renglones/0/cantidad":2}})"},
        Caso{.nombre = "mesero_registra_una_compra",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"compras","filas":[{"id":"k2","datos":{"renglones":[]}}]}])",
             .rechazo = "Las compras se registran en Administración"},
        Caso{.nombre = "compra_con_cantidad_negativa",
             .quien = Quien::admin,
             .lote = R"([{"tabla":"compras","filas":[{"id":"k2","datos":
                          {"renglones":[{"cantidad":-2,"precioUnitario":15.5}]}}]}])",
             .rechazo = "Cantidades y precios de la compra no pueden ser negativos"},
        Caso{.nombre = "corregir_una_compra",
             .quien = Quien::admin,
             .lote = R"([{"tabla":"compras","filas":[{"id":"k1","cambio":
                          {"renglones":[{"insumoId":"i1","cantidad":12,"precioUnitario":8}]}}]}])",
             .rechazo = "Una compra registrada no se cambia: si hubo un error, cancélala y regístrala de nuevo",
             .guardado = COMPRA},
        Caso{.nombre = "cancelar_una_compra",
             .quien = Quien::admin,
             .lote = R"([{"tabla":"compras","filas":[{"id":"k1","cambio":{"cancelada":{"por":"Fer"}}}]}])",
             .despues = R"({"compras/k1":{"/cancelada/por":"Fer"}})",
             .guardado = COMPRA},
        Caso{.nombre = "reactivar_una_compra",
             .quien = Quien::admin,
             .lote = R"([{"tabla":"compras","filas":[{"id":"k1","cambio":{"cancelada":null}}]}])",
             .rechazo = "Una compra cancelada no se puede reactivar",
             .guardado = R"({"compras":{"k1":{"id":"k1","renglones":[],"cancelada":{"por":"Fer"}}}})"}),
    nombre_de_caso);

// Separates the duplicate-invoice rule from the other purchase rules: one uuid may belong to only
// one purchase that is not cancelled.
class FacturaDelProveedor : public Flujos {};
// The batches come from the admin, who may record purchases, so a refusal here is about the
// invoice.
TEST_P(FacturaDelProveedor, Lote) { correr(GetParam()); }

// Expected alike for a repeat of a stored invoice and for a repeat inside a single batch.
constexpr const char* FACTURA_REPETIDA = "Esa factura del proveedor ya se registró antes";
// The uuid is stored in capitals so that a batch sending "ab12-cd34" shows whether letter case is
// ignored.
constexpr const char* COMPRA_XML = R"({"compras":{
  "k1":{"id":"k1","renglones":[{"cantidad":2,"precioUnitario":8}],"xml":{"uuid":"AB12-CD34"}}}})";
// The same k1 and uuid as COMPRA_XML, differing only in cancelada. The same k2 is refused against
// that one and accepted against this one, so the cancellation is the sole cause.
constexpr const char* COMPRA_XML_CANCELADA = R"({"compras":{
  "k1":{"id":"k1","renglones":[{"cantidad":2,"precioUnitario":8}],"xml":{"uuid":"AB12-CD34"},"cancelada":{"por":"Fer"}}}})";
constexpr const char* COMPRA_SIN_UUID = R"({"compras":{
  "k1":{"id":"k1","renglones":[{"cantidad":2,"precioUnitario":8}],"xml":{"uuid":""}}}})";

// The comparison ignores letter case, but the uuid is kept as it was sent. It must also look at
// the batch itself: with nothing stored, k2 with "EF56" and k3 with "ef56" are refused together,
// which a search of stored rows alone would miss. A purchase is not its own duplicate: cancelling
// k1, or sending it again with an empty change, writes a row whose uuid is already stored under
// k1, and both must pass. Without that exception no purchase with an invoice could be cancelled.
INSTANTIATE_TEST_SUITE_P(
    Casos, FacturaDelProveedor,
    ::testing::Values(Caso{.nombre = "la_misma_factura_en_otra_compra",
                           .quien = Quien::admin,
                           .lote = R"([{"tabla":"compras","filas":[{"id":"k2","datos":
                          {"renglones":[{"cantidad":1,"precioUnitario":5}],"xml":{"uuid":"AB12-CD34"}}}]}])",
                           .rechazo = FACTURA_REPETIDA,
                           .guardado = COMPRA_XML},
                      Caso{.nombre = "la_misma_factura_en_otras_letras",
                           .quien = Quien::admin,
                           .lote = R"([{"tabla":"compras","filas":[{"id":"k2","datos":
                          {"renglones":[{"cantidad":1,"precioUnitario":5}],"xml":{"uuid":"ab12-cd34"}}}]}])",
                           .rechazo = FACTURA_REPETIDA,
                           .guardado = COMPRA_XML},
                      Caso{.nombre = "la_misma_factura_dos_veces_en_un_lote",
                           .quien = Quien::admin,
                           .lote = R"([{"tabla":"compras","filas":[
                          {"id":"k2","datos":{"renglones":[],"xml":{"uuid":"EF56"}}},
                          {"id":"k3","datos":{"renglones":[],"xml":{"uuid":"ef56"}}}]}])",
                           .rechazo = FACTURA_REPETIDA},
                      Caso{.nombre = "la_factura_de_una_compra_cancelada",
                           .quien = Quien::admin,
                           .lote = R"([{"tabla":"compras","filas":[{"id":"k2","datos":
                          {"renglones":[{"cantidad":1,"precioUnitario":5}],"xml":{"uuid":"AB12-CD34"}}}]}])",
                           .despues = R"({"compras/k2":{"/xml/uuid":"AB12-CD34"}})",
                           .guardado = COMPRA_XML_CANCELADA},
                      Caso{.nombre = "dos_compras_sin_folio_fiscal",
                           .quien = Quien::admin,
                           .lote = R"([{"tabla":"compras","filas":[{"id":"k2","datos":
                          {"renglones":[{"cantidad":1,"precioUnitario":5}],"xml":{"uuid":""}}}]}])",
                           .despues = R"({"compras/k2":{"/renglones/0/cantidad":1}})",
                           .guardado = COMPRA_SIN_UUID},
                      Caso{
                          .nombre = "cancelar_la_compra_de_la_factura",
                          .quien = Quien::admin,
                          .lote = R"([{"tabla":"compras","filas":[{"id":"k1","cambio":{"cancelada":{"por":"Fer"}}}]}])",
                          .despues = R"({"compras/k1":{"/cancelada/por":"Fer"}})",
                          .guardado = COMPRA_XML},
                      Caso{.nombre = "la_misma_compra_otra_vez",
                           .quien = Quien::admin,
                           .lote = R"([{"tabla":"compras","filas":[{"id":"k1","cambio":{}}]}])",
                           .despues = R"({"compras/k1":{"/xml/uuid":"AB12-CD34"}})",
                           .guardado = COMPRA_XML}),
    nombre_de_caso);

// Covers checadas and jornadas, which follow the same ownership rule through empleadoId.
class Checador : public Flujos {};
// The time clock's session belongs to e-dani, so rows naming e-caro stand for another person's.
TEST_P(Checador, Lote) { correr(GetParam()); }

// Both rows belong to e-caro, so a time clock batch that rewrites empleadoId to e-dani would be
// taking over someone else's record.
constexpr const char* CHECADAS = R"({
  "checadas":{"ch-caro":{"id":"ch-caro","empleadoId":"e-caro","entrada":"2025-03-01T14:00:00Z"}},
  "jornadas":{"j-caro":{"id":"j-caro","empleadoId":"e-caro","horas":8}}})";

// Ownership is checked on the row sent and on the row stored. checa_por_otro fails on the first,
// since the new entry names e-caro; the two se_queda cases name e-dani and must fail on the
// second. Trusting only the incoming id would let one person wipe another's day, as in the change
// that also sets horas to 0. The waiter is refused even for e-ana, the waiter's own id, because
// clocking belongs to the time clock screen. The admin may correct another person's hours, here
// from 8 to 7.5.
INSTANTIATE_TEST_SUITE_P(
    Casos, Checador,
    ::testing::Values(
        Caso{.nombre = "checa_su_entrada",
             .quien = Quien::checador,
             .lote = R"([{"tabla":"checadas","filas":[{"id":"ch-dani","datos":
                          {"empleadoId":"e-dani","tipo":"entrada","hora":"2023-11-14T22:12:00.000Z"}}]}])",
             .despues = R"({"checadas/ch-dani":{"/empleadoId":"e-dani"}})"},
        Caso{.nombre = "checa_por_otro",
             .quien = Quien::checador,
             .lote = R"([{"tabla":"checadas","filas":[{"id":"ch-x","datos":{"empleadoId":"e-caro"}}]}])",
             .rechazo = SOLO_LA_PROPIA},
        // Putting one's own id on someone else's entry does not make it one's own.
        Caso{.nombre = "se_queda_la_checada_de_otro",
             .quien = Quien::checador,
             .lote = R"([{"tabla":"checadas","filas":[{"id":"ch-caro","cambio":{"empleadoId":"e-dani"}}]}])",
             .rechazo = SOLO_LA_PROPIA,
             .guardado = CHECADAS},
        Caso{.nombre = "se_queda_la_jornada_de_otro",
             .quien = Quien::checador,
             .lote = R"([{"tabla":"jornadas","filas":[{"id":"j-caro","cambio":{"empleadoId":"e-dani","horas":0}}]}])",
             .rechazo = SOLO_LA_PROPIA,
             .guardado = CHECADAS},
        Caso{.nombre = "mesero_checa",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"checadas","filas":[{"id":"ch-ana","datos":{"empleadoId":"e-ana"}}]}])",
             .rechazo = "La entrada y salida se registran en el checador"},
        Caso{.nombre = "admin_corrige_una_jornada",
             .quien = Quien::admin,
             .lote = R"([{"tabla":"jornadas","filas":[{"id":"j-caro","cambio":{"horas":7.5}}]}])",
             .despues = R"({"jornadas/j-caro":{"/horas":7.5}})",
             .guardado = CHECADAS}),
    nombre_de_caso);

// The log only grows: a stored entry cannot be altered, not even by the admin. Sending one again
// with nothing changed is still accepted, so repeating a batch that was already saved does not
// fail.
class Bitacora : public Flujos {};
// Several expected values here differ from what the batch sent, because the hub fills in or drops
// some fields itself.
TEST_P(Bitacora, Lote) { correr(GetParam()); }

// sesion comes from the hub: [] for the till without a session, ["Ana"] for the waiter even when
// ["Fer"] was sent. por is matched to the session ignoring case and outer spaces, so " ANA " gives
// porId "e-ana" in place of the "e-fer" sent, while the text of por stays untouched. With por
// "Fer" no one in the session matches and porId ends as null. A till without a session may write
// here; a tablet without one may not. One guardado uses the R"j( delimiter because its text
// contains )" after "Tacos", which would end a plain raw string early.
INSTANTIATE_TEST_SUITE_P(
    Casos, Bitacora,
    ::testing::Values(
        Caso{.nombre = "caja_sin_sesion_anota",
             .quien = Quien::caja,
             .lote = R"([{"tabla":"bitacora","filas":[{"id":"b1","datos":
                          {"tipo":"impresion","hora":"2025-03-01T18:00:00.000Z","texto":"Reimprimió un ticket"}}]}])",
             .despues = R"({"bitacora/b1":{"/sesion":[],"/tipo":"impresion"}})"},
        // The sender cannot pass its entry off as the hub's, nor choose whose session it was.
        Caso{.nombre = "mesero_anota_con_origen_y_sesion_inventados",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"bitacora","filas":[{"id":"b1","datos":
                          {"tipo":"nota","hora":"2025-03-01T18:00:00.000Z","origen":"caja","sesion":["Fer"]}}]}])",
             .despues = R"({"bitacora/b1":{"/origen":null,"/sesion":["Ana"]}})"},
        // A person only when the entry names someone of the sending session; a sent porId is the hub's to set.
        Caso{.nombre = "cambio_de_pago_de_la_sesion",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"bitacora","filas":[{"id":"b1","datos":
                          {"tipo":"cambio-pago","hora":"2025-03-01T18:00:00.000Z","por":" ANA ","porId":"e-fer"}}]}])",
             .despues = R"({"bitacora/b1":{"/por":" ANA ","/porId":"e-ana"}})"},
        Caso{.nombre = "cambio_de_pago_de_otro_nombre",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"bitacora","filas":[{"id":"b1","datos":
                          {"tipo":"cambio-pago","hora":"2025-03-01T18:00:00.000Z","por":"Fer","porId":"e-fer"}}]}])",
             .despues = R"({"bitacora/b1":{"/por":"Fer","/porId":null}})"},
        Caso{.nombre = "sin_hora",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"bitacora","filas":[{"id":"b1","datos":{"tipo":"nota","texto":"x"}}]}])",
             .rechazo = "Entrada de bitácora incompleta"},
        Caso{
            .nombre = "sin_tipo",
            .quien = Quien::caja,
            .lote =
                R"([{"tabla":"bitacora","filas":[{"id":"b1","datos":{"tipo":"","hora":"2025-03-01T18:00:00.000Z"}}]}])",
            .rechazo = "Entrada de bitácora incompleta"},
        Caso{.nombre = "cambiar_una_entrada",
             .quien = Quien::admin,
             .lote = R"([{"tabla":"bitacora","filas":[{"id":"b0","cambio":{"texto":"nada pasó"}}]}])",
             .rechazo = "La bitácora no se puede cambiar",
             .guardado = R"j({"bitacora":{"b0":{"id":"b0","tipo":"cancelacion","hora":"2025-03-01T17:00:00.000Z",
                             "texto":"Canceló productos de una cuenta (p. ej. Tacos)"}}})j"},
        Caso{.nombre = "reenviar_una_entrada_igual",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"bitacora","filas":[{"id":"b0","cambio":{}}]}])",
             .despues = R"({"bitacora/b0":{"/tipo":"cancelacion"}})",
             .guardado = R"({"bitacora":{"b0":{"id":"b0","tipo":"cancelacion","hora":"2025-03-01T17:00:00.000Z"}}})"},
        Caso{
            .nombre = "tableta_sin_sesion",
            .quien = Quien::tableta_sin_sesion,
            .lote =
                R"([{"tabla":"bitacora","filas":[{"id":"b1","datos":{"tipo":"nota","hora":"2025-03-01T18:00:00.000Z"}}]}])",
            .rechazo = "Tu sesión terminó: vuelve a entrar con tu código"}),
    nombre_de_caso);

// The parameter for the length tests, where the text is built by repetition instead of being
// written out as a batch. The instantiation fills it by position, so the order of these fields
// matters.
struct CasoLargo {
  // Becomes the test's name, so it must be unique in the suite and use only ASCII letters, digits
  // and underscores; hence "enies" and not "eñes".
  const char* nombre;
  // How many times letra is repeated, which is the length in characters whatever the size in
  // bytes.
  std::size_t caracteres;
  // A string and not a char, because one character may take several bytes in UTF-8: two for "ñ",
  // four for the taco emoji.
  const char* letra;
  // Chooses which half of the test body runs: the stored text is read back, or the refusal is
  // examined.
  bool aceptada;
};

// Built on Flujo and not on Flujos because the parameter here is a CasoLargo, while the Flujos
// suites take a Caso. WithParamInterface supplies GetParam for the new type.
class LargoDeBitacora : public Flujo, public ::testing::WithParamInterface<CasoLargo> {};

// Characters count, not bytes: 600 "ñ" are 1200 bytes and still fit.
TEST_P(LargoDeBitacora, SeiscientosCaracteres) {
  const auto& caso = GetParam();
  // The default case names no stored rows, so b1 is a new entry and the rule against changing the
  // log cannot interfere.
  preparar(Caso{});
  std::string texto;
  // Appends whole characters, so texto.size() can exceed caracteres: 600 "ñ" give a size of 1200.
  for (std::size_t i = 0; i < caso.caracteres; ++i) texto += caso.letra;
  // tipo and hora are filled in because an entry lacking them is refused as incomplete, which
  // would hide the length check.
  Json datos = {{"tipo", "nota"}, {"hora", "2025-03-01T18:00:00.000Z"}, {"texto", texto}};
  // The batch is assembled in code because its text varies by case. It goes out with the waiter's
  // credentials, which the other log cases show may write entries.
  auto r = aplicar({upsert("bitacora", {fila_nueva("b1", datos)})}, credenciales_de(Quien::comedor));
  if (caso.aceptada) {
    // Must stop the test on failure, since the next line reads a row that exists only if the batch
    // was accepted. The error text is evaluated only when the assertion fails, so error() is not
    // called on a success.
    ASSERT_TRUE(r.has_value()) << r.error().mensaje;
    // Compares the whole text, so an entry cut short to fit the limit would fail here instead of
    // passing as accepted.
    EXPECT_EQ(leer("bitacora", "b1")->at("texto"), texto);
  } else {
    // Ends the test if the long entry was accepted, because the lines below read error(), which
    // exists only on failure.
    ASSERT_FALSE(r.has_value());
    // Tells a deliberate refusal of the batch from another kind of failure, which the message
    // check alone would not make explicit.
    EXPECT_TRUE(r.error().es_rechazo());
    EXPECT_EQ(r.error().mensaje, "Entrada de bitácora demasiado larga");
  }
}

// The cases sit on both sides of the limit: 600 passes and 601 does not. The emoji case rules out
// other ways of counting, as 600 of them are 2400 bytes in UTF-8 and 1200 units in UTF-16, yet
// must fit. The 601 plain letters rule out a looser byte limit: at 601 bytes they are far smaller
// than the accepted 1200 bytes of "ñ" and are still refused. The lambda returns std::string, the
// type GoogleTest expects from a name generator.
INSTANTIATE_TEST_SUITE_P(Casos, LargoDeBitacora,
                         ::testing::Values(CasoLargo{"seiscientas_enies", 600, "ñ", true},
                                           CasoLargo{"seiscientas_una_enies", 601, "ñ", false},
                                           CasoLargo{"seiscientos_emoji", 600, "🌮", true},
                                           CasoLargo{"seiscientas_una_letras", 601, "a", false}),
                         [](const auto& info) { return std::string(info.param.nombre); });

}  // namespace
}  // namespace velantro
