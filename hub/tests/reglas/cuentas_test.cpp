// Accounts from the dining room, the administration and the main register: opening, discounts,
// payments and their folios, reopening, merging.
#include <gtest/gtest.h>

#include "flujo_prueba.hpp"

namespace velantro {
namespace {

using namespace pruebas;

// Shared by the three refusals in CambiarCuenta where a discount is added without the code. correr
// compares the caller's message as a whole string, accents and punctuation included, so a change
// to the wording in the rules has to be repeated here.
constexpr const char* DESCUENTO_CON_CODIGO = "El descuento necesita el código de autorización";
// Expected when a real change reaches a paid account, such as a 20 tip on c3. Resending c3 exactly
// as stored, or with its folio missing, is not treated as such a change: those cases expect the
// batch to be accepted and folio 41 to stay.
constexpr const char* YA_COBRADA =
    "Esa cuenta ya se cobró: ya no se le puede agregar ni cambiar nada. Se recarga la información.";

// An empty subclass gives this table its own suite name, so opening, changing and paying can each
// be instantiated as "Casos" and filtered apart. The fixture behaviour is inherited from Flujos.
class AbrirCuenta : public Flujos {};
// One body serves both outcomes. With `rechazo` set, correr wants that exact message and a store
// identical to the one before the batch. Without it, correr checks `despues` and then the hub's
// log entries. `bitacora` defaults to an empty list, so an accepted case that leaves it out still
// asserts that the hub logged nothing.
TEST_P(AbrirCuenta, Lote) { correr(GetParam()); }

// The base register has no c7, so these rows use `datos`, sent as written. The table decides the
// charge: m3 is in the hall, whose charge is 0, while m1 is on the terrace, so a waiter's -50 is
// replaced by the 10 % service. An administrator's empty list survives there, as does a waiter's
// once cargosPorArea is off. An expected [] and an expected null are different checks: null also
// matches an absent member. "sin_turno_abierto" removes t1 by storing null over it, and gets the
// same message as an account naming the unknown shift t0.
INSTANTIATE_TEST_SUITE_P(
    Casos, AbrirCuenta,
    ::testing::Values(
        Caso{.nombre = "mesero_abre_en_el_salon",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c7","datos":
                          {"turnoId":"t1","estatus":"abierta","nombre":"Mesa 7","mesaId":"m3","cargos":[]}}]}])",
             // An empty charge list is dropped where the area has no charge.
             .despues = R"({"cuentas/c7":{"/id":"c7","/estatus":"abierta","/cargos":null}})"},
        Caso{.nombre = "mesero_en_terraza_recibe_el_cargo_del_area",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c7","datos":
                          {"turnoId":"t1","estatus":"abierta","nombre":"Mesa 7","mesaId":"m1",
                           "cargos":[{"tipo":"monto","valor":-50}]}}]}])",
             .despues = R"({"cuentas/c7":{"/cargos":[{"tipo":"porcentaje","valor":10,"nombre":"Servicio terraza"}]}})"},
        Caso{.nombre = "admin_en_terraza_conserva_sus_cargos",
             .quien = Quien::admin,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c7","datos":
                          {"turnoId":"t1","estatus":"abierta","nombre":"Evento","mesaId":"m1","cargos":[]}}]}])",
             .despues = R"({"cuentas/c7":{"/cargos":[]}})"},
        Caso{.nombre = "sin_cargos_por_area_la_cuenta_queda_como_viene",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c7","datos":
                          {"turnoId":"t1","estatus":"abierta","nombre":"Mesa 7","mesaId":"m1","cargos":[]}}]}])",
             .despues = R"({"cuentas/c7":{"/cargos":[]}})",
             .ajustes = R"({"funciones":{"cargosPorArea":false}})"},
        Caso{.nombre = "un_folio_enviado_al_abrir_no_se_guarda",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c7","datos":
                          {"turnoId":"t1","estatus":"abierta","nombre":"Mesa 7","mesaId":"m3","folio":58}}]}])",
             .despues = R"({"cuentas/c7":{"/folio":null},"ajustes/unico":{"/ticket/folioSiguiente":57}})"},
        Caso{.nombre = "nace_pagada",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c7","datos":
                          {"turnoId":"t1","estatus":"pagada","nombre":"Mesa 7","mesaId":"m3"}}]}])",
             .rechazo = "Una cuenta nueva nace abierta"},
        Caso{.nombre = "nace_con_pagos",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c7","datos":
                          {"turnoId":"t1","estatus":"abierta","mesaId":"m3","pagos":[{"monto":10,"metodo":"Efectivo"}]}}]}])",
             .rechazo = "Una cuenta nueva no trae pagos"},
        Caso{.nombre = "de_un_turno_que_ya_cerro",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c7","datos":
                          {"turnoId":"t0","estatus":"abierta","mesaId":"m3"}}]}])",
             .rechazo =
                 "Esa cuenta es de un turno que ya cerró: este aparato estaba atrasado. Se recarga la información."},
        Caso{.nombre = "sin_turno_abierto",
             .quien = Quien::admin,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c7","datos":
                          {"turnoId":"t1","estatus":"abierta","mesaId":"m3"}}]}])",
             .rechazo =
                 "Esa cuenta es de un turno que ya cerró: este aparato estaba atrasado. Se recarga la información.",
             .guardado = R"({"turnos":{"t1":null}})"},
        Caso{.nombre = "pantalla_de_cocina",
             .quien = Quien::estacion,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c7","datos":
                          {"turnoId":"t1","estatus":"abierta","mesaId":"m3"}}]}])",
             .rechazo = "Solo el comedor o Administración tocan las cuentas"},
        Caso{.nombre = "repartidor_no_abre_cuentas",
             .quien = Quien::repartidor,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c7","datos":
                          {"turnoId":"t1","estatus":"abierta","tipo":"domicilio"}}]}])",
             .rechazo = "Solo el comedor o Administración tocan las cuentas"},
        Caso{.nombre = "caja_sin_sesion",
             .quien = Quien::caja,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c7","datos":
                          {"turnoId":"t1","estatus":"abierta","mesaId":"m3"}}]}])",
             .rechazo = "Tu sesión terminó: vuelve a entrar con tu código"}),
    nombre_de_caso);

// Rows here mostly give `cambio`, a merge patch that lote() lays over the row as stored, so the
// register must be seeded before the batch is built. Two effects of merge patches matter when
// adding cases: a null removes the member, so {"estatus":null} sends an account with no status at
// all, and an array replaces the stored one whole, so `descuentos` has to list the discounts that
// stay as well as the new ones.
class CambiarCuenta : public Flujos {};
// Some refusals are sent with `permiso` set to true on purpose. The 120 % discount and the
// waiter's reopening would otherwise leave it open whether the missing code was the cause; with
// the code granted, the refusal has to come from the value or from the caller's role.
TEST_P(CambiarCuenta, Lote) { correr(GetParam()); }

// Discount cases compare contents, not list length. From a stored [10, 5], sending [10] is a
// removal and needs no code, while [100] does. A discount in pesos is logged with its share of the
// total: 25 of c1's 100 (60 + 40) gives 25.0. Rows in `guardado` are whole documents, not patches,
// so c3 stored without a folio really has none, and its reopening logs "folio null". The log texts
// with "(folio ...)" use the R"j( delimiter because they contain a parenthesis followed by a
// quote, which would end a plain raw string.
INSTANTIATE_TEST_SUITE_P(
    Casos, CambiarCuenta,
    ::testing::Values(
        Caso{.nombre = "estado_inventado",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c1","cambio":{"estatus":"cerrada"}}]}])",
             .rechazo = "Estado de cuenta no válido"},
        Caso{.nombre = "sin_estado",
             .quien = Quien::admin,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c1","cambio":{"estatus":null}}]}])",
             .rechazo = "Estado de cuenta no válido"},
        Caso{.nombre = "descuento_de_mas_del_cien",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c1","cambio":
                          {"descuentos":[{"tipo":"porcentaje","valor":120}]}}]}])",
             .rechazo = "Descuento no válido (0 a 100 %, sin negativos)",
             .permiso = true},
        Caso{.nombre = "pago_negativo",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c1","cambio":
                          {"pagos":[{"monto":150,"metodo":"Efectivo"},{"monto":-50,"metodo":"Efectivo"}]}}]}])",
             .rechazo = "Los pagos y la propina no pueden ser negativos"},
        Caso{.nombre = "pago_sin_monto",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c1","cambio":{"pagos":[{"metodo":"Efectivo"}]}}]}])",
             .rechazo = "Los pagos y la propina no pueden ser negativos"},
        Caso{.nombre = "propina_negativa",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c1","cambio":{"propinaTarjeta":-5}}]}])",
             .rechazo = "Los pagos y la propina no pueden ser negativos"},
        Caso{.nombre = "descuento_sin_codigo",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c1","cambio":
                          {"descuentos":[{"tipo":"porcentaje","valor":10,"por":"Ana"}]}}]}])",
             .rechazo = DESCUENTO_CON_CODIGO},
        Caso{.nombre = "descuento_con_codigo_queda_en_bitacora",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c1","cambio":
                          {"descuentos":[{"tipo":"porcentaje","valor":12.5,"por":"Ana"}]}}]}])",
             .bitacora = R"([{"tipo":"descuento","texto":"Descuento a la cuenta «Mesa 1»: 12.5%","por":"Ana",
                              "datos":{"cuentaId":"c1","porcentaje":12.5}}])",
             .permiso = true},
        Caso{.nombre = "descuento_en_pesos_anota_su_parte_del_total",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c1","cambio":
                          {"descuentos":[{"tipo":"monto","valor":25}]}}]}])",
             // Without its own `por` the entry names the session.
             .bitacora = R"([{"tipo":"descuento","texto":"Descuento a la cuenta «Mesa 1»: $25.00","por":"Ana",
                              "datos":{"cuentaId":"c1","porcentaje":25.0}}])",
             .permiso = true},
        Caso{.nombre = "descuento_sin_codigo_cuando_no_se_pide",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c1","cambio":
                          {"descuentos":[{"tipo":"porcentaje","valor":100,"por":"Ana"}]}}]}])",
             .bitacora = R"([{"tipo":"descuento","texto":"Descuento a la cuenta «Mesa 1»: 100%","por":"Ana",
                              "datos":{"cuentaId":"c1","porcentaje":100}}])",
             .ajustes = R"({"seguridad":{"pide":{"descuento":false}}})"},
        Caso{.nombre = "quitar_un_descuento_no_pide_codigo",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c1","cambio":
                          {"descuentos":[{"tipo":"porcentaje","valor":10}]}}]}])",
             .despues = R"({"cuentas/c1":{"/descuentos":[{"tipo":"porcentaje","valor":10}]}})",
             .guardado =
                 R"({"cuentas":{"c1":{"id":"c1","turnoId":"t1","estatus":"abierta","nombre":"Mesa 1","mesaId":"m2",
                             "descuentos":[{"tipo":"porcentaje","valor":10},{"tipo":"porcentaje","valor":5}]}}})"},
        // Shorter, yet not a removal: the 100 % is new.
        Caso{.nombre = "cambiar_dos_descuentos_por_uno_de_cien_pide_codigo",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c1","cambio":
                          {"descuentos":[{"tipo":"porcentaje","valor":100}]}}]}])",
             .rechazo = DESCUENTO_CON_CODIGO,
             .guardado =
                 R"({"cuentas":{"c1":{"id":"c1","turnoId":"t1","estatus":"abierta","nombre":"Mesa 1","mesaId":"m2",
                             "descuentos":[{"tipo":"porcentaje","valor":10},{"tipo":"porcentaje","valor":5}]}}})"},
        Caso{.nombre = "cambiar_dos_descuentos_por_uno_de_cien_con_codigo_lo_anota",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c1","cambio":
                          {"descuentos":[{"tipo":"porcentaje","valor":100,"por":"Ana"}]}}]}])",
             .bitacora = R"([{"tipo":"descuento","texto":"Descuento a la cuenta «Mesa 1»: 100%","por":"Ana",
                              "datos":{"cuentaId":"c1","porcentaje":100}}])",
             .permiso = true,
             .guardado =
                 R"({"cuentas":{"c1":{"id":"c1","turnoId":"t1","estatus":"abierta","nombre":"Mesa 1","mesaId":"m2",
                             "descuentos":[{"tipo":"porcentaje","valor":10},{"tipo":"porcentaje","valor":5}]}}})"},
        // The same 10 % twice is one more discount, not the stored one.
        Caso{.nombre = "repetir_un_descuento_es_agregarlo",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c1","cambio":
                          {"descuentos":[{"tipo":"porcentaje","valor":10},{"tipo":"porcentaje","valor":10}]}}]}])",
             .rechazo = DESCUENTO_CON_CODIGO,
             .guardado =
                 R"({"cuentas":{"c1":{"id":"c1","turnoId":"t1","estatus":"abierta","nombre":"Mesa 1","mesaId":"m2",
                             "descuentos":[{"tipo":"porcentaje","valor":10}]}}})"},
        Caso{.nombre = "mesero_cambia_el_cargo",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c1","cambio":{"cargos":[{"tipo":"monto","valor":5}]}}]}])",
             .rechazo = "Solo Administración cambia el cargo del área de una cuenta"},
        Caso{.nombre = "admin_cambia_el_cargo",
             .quien = Quien::admin,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c1","cambio":{"cargos":[{"tipo":"monto","valor":5}]}}]}])",
             .despues = R"({"cuentas/c1":{"/cargos":[{"tipo":"monto","valor":5}]}})"},
        Caso{.nombre = "mover_de_mesa_sin_codigo",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c1","cambio":{"mesaId":"m3"}}]}])",
             .rechazo = "Mover la cuenta necesita el código de autorización"},
        Caso{.nombre = "mover_de_mesa_con_codigo",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c1","cambio":{"mesaId":"m3"}}]}])",
             .despues = R"({"cuentas/c1":{"/mesaId":"m3"}})",
             .permiso = true},
        Caso{.nombre = "juntar_sin_codigo",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c1","cambio":{"estatus":"fusionada"}}]}])",
             .rechazo = "Juntar cuentas necesita el código de autorización"},
        Caso{.nombre = "cuenta_juntada_no_cambia",
             .quien = Quien::admin,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c4","cambio":{"nombre":"Otra"}}]}])",
             .rechazo = "Esa cuenta ya se juntó con otra: ya no se puede cambiar."},
        Caso{.nombre = "cuenta_cobrada_no_cambia",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c3","cambio":{"propinaTarjeta":20}}]}])",
             .rechazo = YA_COBRADA},
        Caso{.nombre = "cuenta_cobrada_reenviada_igual_se_salta",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c3","cambio":{}}]}])",
             .despues = R"({"cuentas/c3":{"/estatus":"pagada","/folio":41}})"},
        // A stale screen that shows no folio does not take the ticket's folio away.
        Caso{.nombre = "cuenta_cobrada_reenviada_sin_folio_conserva_el_suyo",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c3","cambio":{"folio":null}}]}])",
             .despues = R"({"cuentas/c3":{"/folio":41}})"},
        Caso{.nombre = "mesero_reabre",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c3","cambio":{"estatus":"abierta"}}]}])",
             .rechazo = "Solo Administración puede reabrir una cuenta cobrada",
             .permiso = true},
        Caso{.nombre = "admin_reabre_sin_codigo",
             .quien = Quien::admin,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c3","cambio":{"estatus":"abierta"}}]}])",
             .rechazo = "Reabrir necesita el código de autorización"},
        Caso{.nombre = "admin_reabre_con_codigo_y_conserva_el_folio",
             .quien = Quien::admin,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c3","cambio":{"estatus":"abierta","folio":99}}]}])",
             .despues = R"({"cuentas/c3":{"/estatus":"abierta","/folio":41}})",
             .bitacora = R"j([{"tipo":"reapertura","texto":"Reabrió la cuenta cobrada «Mesa 3» (folio 41)","por":"Fer",
                              "datos":{"cuentaId":"c3","folio":41}}])j",
             .permiso = true},
        Caso{
            .nombre = "admin_reabre_una_cuenta_sin_folio",
            .quien = Quien::admin,
            .lote = R"([{"tabla":"cuentas","filas":[{"id":"c3","cambio":{"estatus":"abierta"}}]}])",
            .despues = R"({"cuentas/c3":{"/estatus":"abierta","/folio":null}})",
            .bitacora = R"j([{"tipo":"reapertura","texto":"Reabrió la cuenta cobrada «Mesa 3» (folio null)","por":"Fer",
                              "datos":{"cuentaId":"c3","folio":null}}])j",
            .ajustes = R"({"seguridad":{"pide":{"reabrir":false}}})",
            .guardado =
                R"({"cuentas":{"c3":{"id":"c3","turnoId":"t1","estatus":"pagada","nombre":"Mesa 3","mesaId":"m2"}}})"}),
    nombre_de_caso);

// Pays c1 exactly: its base lines are 60 and 40, and the hall adds no charge. The cases and tests
// that use it depend on that total, so changing l1, l2 or the table of c1 in the base register
// would turn these payments into refusals or overpayments. It sends no folio, leaving the number
// to the hub.
constexpr const char* PAGO_DE_C1 = R"([{"tabla":"cuentas","filas":[{"id":"c1","cambio":
                                        {"estatus":"pagada","pagos":[{"monto":100,"metodo":"Efectivo"}]}}]}])";

// Payment cases check the account's folio and, in many of them, the counter in the settings,
// because the two must move together: a new folio takes the counter's value and leaves it one
// higher. A reopened account that already holds 41 keeps it, and the counter stays at 57.
class Cobrar : public Flujos {};
// The counter cases change the settings through `ajustes`, a merge patch: {"ticket":null} removes
// the whole ticket object, so the counter is absent rather than null. An absent, zero or
// fractional counter (12.5) leads to folio 1 and a next value of 2, while 80.0 gives 80 and 81.
TEST_P(Cobrar, Lote) { correr(GetParam()); }

// The first two cases bracket the rounding tolerance on a total of 100: 50 + 49.96 is 0.04 short
// and passes, 50 + 49.94 is 0.06 short and is refused. A line added earlier in the same batch
// counts, so 100 + 25 makes 125. The account c2 has no lines, so an empty payment list settles it.
// Terrace cases store c1 on m1 with its 10 % charge already written, since seeding puts rows
// straight into the store; the total is then 110, and the accepted methods follow from the table's
// area, for the administrator too.
INSTANTIATE_TEST_SUITE_P(
    Casos, Cobrar,
    ::testing::Values(
        Caso{.nombre = "faltan_cuatro_centavos",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c1","cambio":
                          {"estatus":"pagada","pagos":[{"monto":50,"metodo":"Efectivo"},{"monto":49.96,"metodo":"Tarjeta"}]}}]}])",
             .despues =
                 R"({"cuentas/c1":{"/estatus":"pagada","/folio":57},"ajustes/unico":{"/ticket/folioSiguiente":58}})"},
        Caso{.nombre = "faltan_seis_centavos",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c1","cambio":
                          {"estatus":"pagada","pagos":[{"monto":50,"metodo":"Efectivo"},{"monto":49.94,"metodo":"Tarjeta"}]}}]}])",
             .rechazo =
                 "El pago ($99.94) no cubre el total de la cuenta en la caja ($100.00). Se recarga la información."},
        // The total is the store's: a discount the screen never saw does not lower it.
        Caso{
            .nombre = "el_total_cuenta_lineas_del_mismo_lote",
            .quien = Quien::comedor,
            .lote =
                R"([{"tabla":"lineas","filas":[{"id":"l7","datos":{"cuentaId":"c1","precio":25,"nombreProducto":"Pan"}}]},
                         {"tabla":"cuentas","filas":[{"id":"c1","cambio":
                          {"estatus":"pagada","pagos":[{"monto":100,"metodo":"Efectivo"}]}}]}])",
            .rechazo =
                "El pago ($100.00) no cubre el total de la cuenta en la caja ($125.00). Se recarga la información."},
        Caso{.nombre = "pago_de_mas",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c1","cambio":
                          {"estatus":"pagada","pagos":[{"monto":500,"metodo":"Efectivo"}]}}]}])",
             .despues = R"({"cuentas/c1":{"/folio":57}})"},
        Caso{.nombre = "un_folio_inventado_no_vale",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c1","cambio":
                          {"estatus":"pagada","folio":3,"pagos":[{"monto":100,"metodo":"Efectivo"}]}}]}])",
             .despues = R"({"cuentas/c1":{"/folio":57},"ajustes/unico":{"/ticket/folioSiguiente":58}})"},
        Caso{.nombre = "contador_ausente_empieza_en_uno",
             .quien = Quien::comedor,
             .lote = PAGO_DE_C1,
             .despues = R"({"cuentas/c1":{"/folio":1},"ajustes/unico":{"/ticket/folioSiguiente":2}})",
             .ajustes = R"({"ticket":null})"},
        Caso{.nombre = "contador_en_cero",
             .quien = Quien::comedor,
             .lote = PAGO_DE_C1,
             .despues = R"({"cuentas/c1":{"/folio":1},"ajustes/unico":{"/ticket/folioSiguiente":2}})",
             .ajustes = R"({"ticket":{"folioSiguiente":0}})"},
        Caso{.nombre = "contador_fraccionario",
             .quien = Quien::comedor,
             .lote = PAGO_DE_C1,
             .despues = R"({"cuentas/c1":{"/folio":1},"ajustes/unico":{"/ticket/folioSiguiente":2}})",
             .ajustes = R"({"ticket":{"folioSiguiente":12.5}})"},
        // A whole number written as a double is still the counter: starting over would repeat folios.
        Caso{.nombre = "contador_entero_escrito_con_decimal",
             .quien = Quien::comedor,
             .lote = PAGO_DE_C1,
             .despues = R"({"cuentas/c1":{"/folio":80},"ajustes/unico":{"/ticket/folioSiguiente":81}})",
             .ajustes = R"({"ticket":{"folioSiguiente":80.0}})"},
        Caso{.nombre = "dos_cuentas_en_un_lote_folios_seguidos",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"cuentas","filas":[
                          {"id":"c1","cambio":{"estatus":"pagada","pagos":[{"monto":100,"metodo":"Efectivo"}]}},
                          {"id":"c2","cambio":{"estatus":"pagada","pagos":[]}}]}])",
             .despues = R"({"cuentas/c1":{"/folio":57},"cuentas/c2":{"/folio":58},
                            "ajustes/unico":{"/ticket/folioSiguiente":59}})"},
        Caso{.nombre = "cuenta_reabierta_conserva_su_folio",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c1","cambio":
                          {"estatus":"pagada","folio":null,"pagos":[{"monto":100,"metodo":"Efectivo"}]}}]}])",
             .despues = R"({"cuentas/c1":{"/folio":41},"ajustes/unico":{"/ticket/folioSiguiente":57}})",
             .guardado =
                 R"({"cuentas":{"c1":{"id":"c1","turnoId":"t1","estatus":"abierta","nombre":"Mesa 1","mesaId":"m2",
                             "folio":41}}})"},
        Caso{.nombre = "terraza_no_acepta_transferencia",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c1","cambio":
                          {"estatus":"pagada","pagos":[{"monto":110,"metodo":"Transferencia"}]}}]}])",
             .rechazo = "Esa forma de pago no se acepta en esta área",
             .guardado =
                 R"({"cuentas":{"c1":{"id":"c1","turnoId":"t1","estatus":"abierta","nombre":"Mesa 1","mesaId":"m1",
                             "cargos":[{"tipo":"porcentaje","valor":10}]}}})"},
        Caso{.nombre = "terraza_tampoco_para_el_admin",
             .quien = Quien::admin,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c1","cambio":
                          {"estatus":"pagada","pagos":[{"monto":110,"metodo":"Transferencia"}]}}]}])",
             .rechazo = "Esa forma de pago no se acepta en esta área",
             .guardado =
                 R"({"cuentas":{"c1":{"id":"c1","turnoId":"t1","estatus":"abierta","nombre":"Mesa 1","mesaId":"m1",
                             "cargos":[{"tipo":"porcentaje","valor":10}]}}})"},
        // Dollars are cash; a method paying nothing is not a payment.
        Caso{.nombre = "terraza_acepta_dolares_como_efectivo",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c1","cambio":
                          {"estatus":"pagada","pagos":[{"monto":110,"metodo":"Dólares"},{"monto":0,"metodo":"Vales"}]}}]}])",
             .despues = R"({"cuentas/c1":{"/estatus":"pagada","/folio":57}})",
             .guardado =
                 R"({"cuentas":{"c1":{"id":"c1","turnoId":"t1","estatus":"abierta","nombre":"Mesa 1","mesaId":"m1",
                             "cargos":[{"tipo":"porcentaje","valor":10}]}}})"},
        Caso{.nombre = "terraza_con_cargo_cobra_el_total_con_cargo",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c1","cambio":
                          {"estatus":"pagada","pagos":[{"monto":100,"metodo":"Efectivo"}]}}]}])",
             .rechazo =
                 "El pago ($100.00) no cubre el total de la cuenta en la caja ($110.00). Se recarga la información.",
             .guardado =
                 R"({"cuentas":{"c1":{"id":"c1","turnoId":"t1","estatus":"abierta","nombre":"Mesa 1","mesaId":"m1",
                             "cargos":[{"tipo":"porcentaje","valor":10}]}}})"}),
    nombre_de_caso);

// Plain tests for what a single Caso cannot express: the operations a batch returns, several
// batches in a row, or a damaged row. It derives from Flujo rather than Flujos because TEST_F
// supplies no parameter, so each test has to call preparar itself before sending anything.
class Cuentas : public Flujo {};

// Both folios handed out in one batch come back as settings rows, in order, after the batch's
// own operations.
TEST_F(Cuentas, FoliosDelLoteVuelvenComoAjustes) {
  // An empty Caso means the base register and settings unchanged. Its `nombre` and `lote` are null
  // pointers, which does no harm here because preparar reads just `ajustes` and `guardado`, both
  // of which default to "{}".
  preparar(Caso{});
  // The account c2 has neither lines nor payments, so its total is 0 and a change of status is
  // enough to pay it. It still takes a folio, which is what gives this batch two.
  auto r = enviar(Quien::comedor, R"([{"tabla":"cuentas","filas":[
                       {"id":"c1","cambio":{"estatus":"pagada","pagos":[{"monto":100,"metodo":"Efectivo"}]}},
                       {"id":"c2","cambio":{"estatus":"pagada"}}]}])");
  // Fatal, because the lines below read through r. The error can be streamed here since the macro
  // evaluates the message only on failure, when r does hold an error.
  ASSERT_TRUE(r.has_value()) << r.error().mensaje;
  // One operation for the batch itself, with both accounts in it, plus one settings operation per
  // folio. The count is fatal because the loop below indexes up to 2.
  ASSERT_EQ(r->aplicadas.size(), 3u);
  EXPECT_EQ(r->aplicadas[0].tabla, "cuentas");
  // The index doubles as the number of folios given so far: entry 1 must show the counter at 58,
  // after c1 took 57, and entry 2 at 59, after c2 took 58. Each entry is thus the settings as they
  // stood after its own folio, not two copies of the final state.
  for (std::size_t i : {1u, 2u}) {
    // Fatal, since an operation on another table might carry no rows, and the next line reads the
    // first one.
    ASSERT_EQ(r->aplicadas[i].tabla, "ajustes");
    const Fila& f = r->aplicadas[i].filas->front();
    EXPECT_EQ(f.id, "unico");
    EXPECT_EQ(f.datos["ticket"]["folioSiguiente"], 57 + static_cast<int>(i));
    // The whole settings document travels, not only its counter.
    EXPECT_EQ(f.datos["nombreNegocio"], "La Fonda");
  }
}

// Paying and then changing the settings in one batch: the settings row reported after the batch's
// own operations is the one stored at its end, with both the new folio and the change.
TEST_F(Cuentas, AjustesCambiadosTrasCobrarSeReportanComoQuedaron) {
  // The name change below is sent by the administrator, who in this test also takes the payment,
  // so that both operations can travel under one set of credentials.
  preparar(Caso{});
  // lote() expands both rows before the batch is applied, so the settings row carries the counter
  // as it was then, 57, in its new document and in `antes` alike ({} there means the stored row as
  // it is). By the time that row is applied, the payment ahead of it has moved the counter to 58.
  // The row differs from its own `antes` just in the name, so the name may change and the counter
  // may not go back.
  auto r = enviar(Quien::admin, R"([{"tabla":"cuentas","filas":[{"id":"c1","cambio":
                                      {"estatus":"pagada","pagos":[{"monto":100,"metodo":"Efectivo"}]}}]},
                                    {"tabla":"ajustes","filas":[{"id":"unico","cambio":{"nombreNegocio":"La Fonda de Ana"},
                                      "antes":{}}]}])");
  ASSERT_TRUE(r.has_value()) << r.error().mensaje;
  // Read after the batch, this is the reference both for the two values checked next and for the
  // whole document that the result must report.
  const Json guardado = *leer("ajustes", "unico");
  EXPECT_EQ(guardado["nombreNegocio"], "La Fonda de Ana");
  EXPECT_EQ(guardado["ticket"]["folioSiguiente"], 58);
  // The result has two lists that may carry settings, and both must end on the stored document. If
  // either ended on an earlier state, whoever applied its operations in order would finish with an
  // old counter or the old name.
  for (const auto* lista : {&r->aplicadas, &r->corregidas}) {
    // Overwritten on each match, so it ends on the last settings operation in the list. Earlier
    // ones may show intermediate states and are not compared.
    const Operacion* ultima = nullptr;
    for (const auto& op : *lista)
      if (op.tabla == "ajustes") ultima = &op;
    // Also proves that the list has a settings operation at all; without it the next line would
    // read through a null pointer.
    ASSERT_NE(ultima, nullptr);
    EXPECT_EQ(ultima->filas->back().datos, guardado);
  }
}

// The page pays in one batch and sends its (older) settings in the next: the counter stays.
TEST_F(Cuentas, AjustesViejosDespuesDeCobrarNoRegresanElContador) {
  preparar(Caso{});
  // Has to be taken before the payment, while the counter is still 57. A copy read afterwards
  // would already say 58 and the test would pass without proving anything.
  const Json copia_de_la_pagina = *leer("ajustes", "unico");
  // Takes folio 57 and moves the stored counter to 58, which leaves the copy above one behind.
  ASSERT_TRUE(enviar(Quien::comedor, PAGO_DE_C1).has_value());

  // The row is built by hand instead of through enviar, because lote() would patch over the
  // settings stored now, counter 58 included, and the row would no longer be out of date.
  Json cambio = copia_de_la_pagina;
  cambio["nombreNegocio"] = "La Fonda de Ana";
  Fila f = fila_nueva("unico", cambio);
  // `antes` is the page's own old copy, so both sides of the row say 57 and just the name differs
  // between them. That is how the hub can tell a member the page changed from one it merely
  // carried along.
  f.antes = copia_de_la_pagina;
  auto r = aplicar({upsert("ajustes", {f})}, credenciales_de(Quien::admin));
  ASSERT_TRUE(r.has_value()) << r.error().mensaje;
  const Json guardado = *leer("ajustes", "unico");
  // Storing the sent document as it came would put 57 back here. The next check shows the opposite
  // failure is covered too: the row is not simply ignored, its new name is stored.
  EXPECT_EQ(guardado["ticket"]["folioSiguiente"], 58);
  EXPECT_EQ(guardado["nombreNegocio"], "La Fonda de Ana");

  // One more payment checks the counter by its use: c2 has no lines, so the status alone pays it,
  // and it must get 58. A counter set back to 57 would give it the folio c1 already has.
  ASSERT_TRUE(enviar(Quien::comedor, R"([{"tabla":"cuentas","filas":[{"id":"c2","cambio":{"estatus":"pagada"}}]}])")
                  .has_value());
  EXPECT_EQ(leer("cuentas", "c2")->at("folio"), 58);
}

// A line the store cannot read fails the payment: reading on past it, or stopping at it, would
// total the account short and let it be paid for less.
TEST_F(Cuentas, UnaLineaIlegibleNoDejaCobrarDeMenos) {
  preparar(Caso{});
  // Written with plain SQL so that the broken JSON gets into the store without passing through the
  // rules. The damaged line is l2, worth 40 of c1's 100.
  ejecutar("update lineas set datos = '{roto' where id = 'l2'");
  // The 60 matches l1 alone. A total that left out the unreadable l2 would be 60 and this payment
  // would cover it, so the amount is what makes the test able to fail.
  auto r = enviar(Quien::comedor, R"([{"tabla":"cuentas","filas":[{"id":"c1","cambio":
                       {"estatus":"pagada","pagos":[{"monto":60,"metodo":"Efectivo"}]}}]}])");
  ASSERT_FALSE(r.has_value());
  // The class is checked because some failure is not enough: the batch must fail as a store error,
  // not because a total was worked out and found larger than the payment.
  EXPECT_EQ(r.error().clase, ClaseError::almacen) << r.error().mensaje;
  // The account must be left as it was seeded, still open and with no folio member, so the failed
  // batch has neither closed it nor given it a number.
  EXPECT_EQ(leer("cuentas", "c1")->at("estatus"), "abierta");
  EXPECT_FALSE(leer("cuentas", "c1")->contains("folio"));
}

// Two batches, each paying one account: the folios follow each other across batches too.
TEST_F(Cuentas, FoliosSeguidosEntreLotes) {
  preparar(Caso{});
  ASSERT_TRUE(enviar(Quien::comedor, PAGO_DE_C1).has_value());
  // Sent by the administrator, while the first batch came from the dining room: the folios come
  // from the one counter in the settings, whoever takes the payment.
  ASSERT_TRUE(
      enviar(Quien::admin, R"([{"tabla":"cuentas","filas":[{"id":"c2","cambio":{"estatus":"pagada"}}]}])").has_value());
  EXPECT_EQ(leer("cuentas", "c1")->at("folio"), 57);
  EXPECT_EQ(leer("cuentas", "c2")->at("folio"), 58);
  // Two folios on from 57. Reading the counter as well as the accounts shows that the second batch
  // also stored its step, so a third payment would get 59.
  EXPECT_EQ(leer("ajustes", "unico")->at("ticket").at("folioSiguiente"), 59);
}

}  // namespace
}  // namespace velantro
