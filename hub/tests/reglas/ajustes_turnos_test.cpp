// The settings (and their folio counter), the shifts, the cuts and the cash declarations.
#include <gtest/gtest.h>

#include "flujo_prueba.hpp"

namespace velantro {
namespace {

using namespace pruebas;

// Two cases expect this same refusal: the dining-room tablet that sends a new exchange rate, and
// the till that sends a business name next to the exchange rate. Both reach it through different
// rows, so a change of the wording has to hold for both.
constexpr const char* SOLO_ADMIN_CONFIGURA = "Solo Administración puede cambiar la configuración del negocio";

// The class adds nothing to Flujos. It exists so that this suite has its own name and its own list
// of cases. The three suites here reuse the prefix `Casos`, which works only because GoogleTest
// asks for unique prefixes within one suite, not across suites.
class Ajustes : public Flujos {};
// The case itself carries the whole test: who sends, the batch, and either the values expected
// afterwards in `.despues` or the expected text in `.rechazo`. A new situation is therefore a new
// Caso, not a new body. Designated initializers must follow the order in which the struct declares
// its fields, so keep `.lote` before the expectation and `.guardado` or `.ajustes` after it.
TEST_P(Ajustes, Lote) { correr(GetParam()); }

// The ticket counter starts at 57. Sending 100 moves it only with an `antes` that does not
// contradict the store: an empty one gives 100, while a missing one, or one that says 40, leaves
// 57. An empty `antes` still cannot lower it: charging c1 takes folio 57 and leaves 58, and the 57
// sent later in that batch is ignored. Invoice folios behave alike: with 9 stored, a copy going
// from 7 to 8 leaves 9, yet its new `serie` is saved. A counter that loses is corrected quietly,
// whereas a forbidden field refuses the batch.
INSTANTIATE_TEST_SUITE_P(
    Casos, Ajustes,
    ::testing::Values(
        Caso{.nombre = "admin_cambia_el_negocio",
             .quien = Quien::admin,
             .lote = R"([{"tabla":"ajustes","filas":[{"id":"unico","cambio":{"nombreNegocio":"El Fogón"}}]}])",
             .despues = R"({"ajustes/unico":{"/nombreNegocio":"El Fogón","/ticket/folioSiguiente":57}})"},
        Caso{.nombre = "admin_cambia_el_contador_sobre_el_guardado",
             .quien = Quien::admin,
             .lote = R"([{"tabla":"ajustes","filas":[{"id":"unico","cambio":{"ticket":{"folioSiguiente":100}},
                          "antes":{}}]}])",
             .despues = R"({"ajustes/unico":{"/ticket/folioSiguiente":100}})"},
        Caso{.nombre = "admin_sin_antes_no_mueve_el_contador",
             .quien = Quien::admin,
             .lote = R"([{"tabla":"ajustes","filas":[{"id":"unico","cambio":{"ticket":{"folioSiguiente":100}}}]}])",
             .despues = R"({"ajustes/unico":{"/ticket/folioSiguiente":57}})"},
        // The copy was made when the counter stood at 40; the store is at 57 since.
        Caso{.nombre = "admin_con_copia_vieja_no_mueve_el_contador",
             .quien = Quien::admin,
             .lote = R"([{"tabla":"ajustes","filas":[{"id":"unico","cambio":{"ticket":{"folioSiguiente":100}},
                          "antes":{"ticket":{"folioSiguiente":40}}}]}])",
             .despues = R"({"ajustes/unico":{"/ticket/folioSiguiente":57}})"},
        Caso{.nombre = "ajustes_despues_de_cobrar_en_el_mismo_lote",
             .quien = Quien::admin,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c1","cambio":
                          {"estatus":"pagada","pagos":[{"monto":100,"metodo":"Efectivo"}]}}]},
                         {"tabla":"ajustes","filas":[{"id":"unico","cambio":{"ticket":{"folioSiguiente":57}},
                          "antes":{}}]}])",
             .despues = R"({"cuentas/c1":{"/folio":57},"ajustes/unico":{"/ticket/folioSiguiente":58}})"},
        Caso{.nombre = "admin_crea_los_ajustes",
             .quien = Quien::admin,
             .lote = R"([{"tabla":"ajustes","filas":[{"id":"unico","datos":{"ticket":{"folioSiguiente":5}}}]}])",
             .despues = R"({"ajustes/unico":{"/ticket/folioSiguiente":5,"/id":null}})",
             .guardado = R"({"ajustes":{"unico":null}})"},
        // The invoice folios as the ticket folio: the stored counters are 9 and 3.
        Caso{.nombre = "admin_sube_el_folio_de_factura_sobre_el_guardado",
             .quien = Quien::admin,
             .lote = R"([{"tabla":"ajustes","filas":[{"id":"unico","cambio":{"facturacion":{"folioSiguiente":10}},
                          "antes":{}}]}])",
             .despues = R"({"ajustes/unico":{"/facturacion/folioSiguiente":10,"/facturacion/folioGlobalSiguiente":3}})",
             .ajustes = R"({"facturacion":{"folioSiguiente":9,"folioGlobalSiguiente":3}})"},
        // Fiscal data saved from a copy taken when the counters stood at 7 and 1.
        Caso{.nombre = "copia_vieja_de_facturacion_conserva_los_folios",
             .quien = Quien::admin,
             .lote = R"([{"tabla":"ajustes","filas":[{"id":"unico","cambio":
                          {"facturacion":{"folioSiguiente":7,"folioGlobalSiguiente":1,"serie":"B"}},
                          "antes":{"facturacion":{"folioSiguiente":7,"folioGlobalSiguiente":1}}}]}])",
             .despues = R"({"ajustes/unico":{"/facturacion/folioSiguiente":9,"/facturacion/folioGlobalSiguiente":3,
                            "/facturacion/serie":"B"}})",
             .ajustes = R"({"facturacion":{"folioSiguiente":9,"folioGlobalSiguiente":3}})"},
        Caso{.nombre = "copia_vieja_que_sube_el_folio_no_lo_baja",
             .quien = Quien::admin,
             .lote = R"([{"tabla":"ajustes","filas":[{"id":"unico","cambio":{"facturacion":{"folioSiguiente":8}},
                          "antes":{"facturacion":{"folioSiguiente":7}}}]}])",
             .despues = R"({"ajustes/unico":{"/facturacion/folioSiguiente":9}})",
             .ajustes = R"({"facturacion":{"folioSiguiente":9,"folioGlobalSiguiente":3}})"},
        Caso{.nombre = "sin_antes_no_mueve_los_folios_de_factura",
             .quien = Quien::admin,
             .lote = R"([{"tabla":"ajustes","filas":[{"id":"unico","cambio":
                          {"facturacion":{"folioSiguiente":1,"folioGlobalSiguiente":1}}}]}])",
             .despues = R"({"ajustes/unico":{"/facturacion/folioSiguiente":9,"/facturacion/folioGlobalSiguiente":3}})",
             .ajustes = R"({"facturacion":{"folioSiguiente":9,"folioGlobalSiguiente":3}})"},
        Caso{.nombre = "primera_facturacion_guardada_lleva_sus_folios",
             .quien = Quien::admin,
             .lote = R"([{"tabla":"ajustes","filas":[{"id":"unico","cambio":
                          {"facturacion":{"folioSiguiente":5,"folioGlobalSiguiente":2}}}]}])",
             .despues = R"({"ajustes/unico":{"/facturacion/folioSiguiente":5,"/facturacion/folioGlobalSiguiente":2}})"},
        Caso{.nombre = "tableta_del_comedor",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"ajustes","filas":[{"id":"unico","cambio":{"tipoCambio":{"oficial":18.1}}}]}])",
             .rechazo = SOLO_ADMIN_CONFIGURA},
        Caso{.nombre = "tableta_reenvia_los_ajustes_tal_cual",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"ajustes","filas":[{"id":"unico","cambio":{"ticket":{"folioSiguiente":3}}}]}])",
             .despues = R"({"ajustes/unico":{"/ticket/folioSiguiente":57}})"},
        Caso{.nombre = "caja_actualiza_el_tipo_de_cambio",
             .quien = Quien::caja,
             .lote = R"([{"tabla":"ajustes","filas":[{"id":"unico","cambio":
                          {"tipoCambio":{"oficial":18.1},"correos":{"enviados":["corte-t0"]}}}]}])",
             .despues = R"({"ajustes/unico":{"/tipoCambio/oficial":18.1,"/correos/enviados":["corte-t0"]}})"},
        Caso{.nombre = "caja_con_otro_contador_guarda_el_del_registro",
             .quien = Quien::caja,
             .lote = R"([{"tabla":"ajustes","filas":[{"id":"unico","cambio":
                          {"tipoCambio":{"oficial":18.1},"ticket":{"folioSiguiente":2}}}]}])",
             .despues = R"({"ajustes/unico":{"/tipoCambio/oficial":18.1,"/ticket/folioSiguiente":57}})"},
        Caso{.nombre = "caja_cambia_el_negocio",
             .quien = Quien::caja,
             .lote = R"([{"tabla":"ajustes","filas":[{"id":"unico","cambio":
                          {"tipoCambio":{"oficial":18.1},"nombreNegocio":"Otra"}}]}])",
             .rechazo = SOLO_ADMIN_CONFIGURA}),
    nombre_de_caso);

// A separate suite from the settings, though it needs no extra state. It also holds the case that
// writes to `cortes`, because the expected refusal says that a cut comes only from closing a
// shift.
class Turnos : public Flujos {};
// Without a `.guardado`, shift t1 is open when the batch runs. The cases about opening t2 set t1
// to null there, which takes it out of the starting store. If it stayed, the refusal for an open
// shift could come first and hide the one under test, such as the negative float or the waiter who
// may not open a shift.
TEST_P(Turnos, Lote) { correr(GetParam()); }

// Order numbers add up instead of overwriting. One screen sends 13 from a copy that said 11, which
// is a step of 2; on the stored 12 this gives 14, not 13, and the sum comes out as a floating
// number. Without `antes` the 13 is taken as it is. The rights differ by field of the same row:
// the dining room may move the order numbers but not `cajaInicial`. A shift found in
// `archivo_turnos` stays shut even for the administrator and even when no other shift is open,
// which is why that case also removes t1.
INSTANTIATE_TEST_SUITE_P(
    Casos, Turnos,
    ::testing::Values(
        Caso{
            .nombre = "mesero_mueve_el_numero_de_orden",
            .quien = Quien::comedor,
            .lote =
                R"([{"tabla":"turnos","filas":[{"id":"t1","cambio":{"ordenSiguiente":13,"ordenRapidoSiguiente":4}}]}])",
            .despues = R"({"turnos/t1":{"/ordenSiguiente":13,"/ordenRapidoSiguiente":4}})"},
        // Two screens that both took a number both count.
        Caso{.nombre = "dos_pantallas_toman_numero",
             .quien = Quien::estacion,
             .lote = R"([{"tabla":"turnos","filas":[{"id":"t1","cambio":{"ordenSiguiente":13},
                          "antes":{"ordenSiguiente":11}}]}])",
             .despues = R"({"turnos/t1":{"/ordenSiguiente":14.0}})"},
        Caso{.nombre = "mesero_cambia_el_fondo",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"turnos","filas":[{"id":"t1","cambio":{"cajaInicial":0}}]}])",
             .rechazo = "Solo Administración cambia el turno"},
        Caso{.nombre = "admin_cambia_el_fondo",
             .quien = Quien::admin,
             .lote = R"([{"tabla":"turnos","filas":[{"id":"t1","cambio":{"cajaInicial":800}}]}])",
             .despues = R"({"turnos/t1":{"/cajaInicial":800}})"},
        Caso{.nombre = "segundo_turno_abierto",
             .quien = Quien::admin,
             .lote = R"([{"tabla":"turnos","filas":[{"id":"t2","datos":{"cajaInicial":300}}]}])",
             .rechazo = "Ya hay un turno abierto"},
        Caso{.nombre = "turno_sellado_no_se_reabre",
             .quien = Quien::admin,
             .lote = R"([{"tabla":"turnos","filas":[{"id":"t0","datos":{"cajaInicial":300}}]}])",
             .rechazo = "Ese turno ya se cerró y quedó sellado: no se puede volver a abrir",
             .guardado = R"({"turnos":{"t1":null},"archivo_turnos":{"t0":{}}})"},
        Caso{.nombre = "mesero_abre_turno",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"turnos","filas":[{"id":"t2","datos":{"cajaInicial":300}}]}])",
             .rechazo = "El turno se abre en Administración → Turno y Caja",
             .guardado = R"({"turnos":{"t1":null}})"},
        Caso{.nombre = "fondo_negativo",
             .quien = Quien::admin,
             .lote = R"([{"tabla":"turnos","filas":[{"id":"t2","datos":{"cajaInicial":-1}}]}])",
             .rechazo = "El fondo de caja no puede ser negativo",
             .guardado = R"({"turnos":{"t1":null}})"},
        Caso{.nombre = "admin_abre_turno",
             .quien = Quien::admin,
             .lote = R"([{"tabla":"turnos","filas":[{"id":"t2","datos":{"cajaInicial":300}}]}])",
             .despues = R"({"turnos/t2":{"/id":"t2","/cajaInicial":300}})",
             .guardado = R"({"turnos":{"t1":null}})"},
        Caso{.nombre = "nadie_escribe_cortes",
             .quien = Quien::admin,
             .lote = R"([{"tabla":"cortes","filas":[{"id":"k1","datos":{"turnoId":"t1","total":0}}]}])",
             .rechazo = "Los cortes se sellan solos al cerrar el turno: no se pueden escribir ni cambiar"}),
    nombre_de_caso);

// k0 was closed automatically without a count; k1 was closed by hand; k2 is automatic and
// already has its declaration d2.
constexpr const char* CORTES = R"({
  "cortes": {"k0": {"id": "k0", "automatico": true, "declarado": null},
             "k1": {"id": "k1", "automatico": false, "declarado": null},
             "k2": {"id": "k2", "automatico": true}},
  "declaraciones": {"d2": {"id": "d2", "corteId": "k2", "declarado": {"efectivoEnCaja": 900, "total": 1500}}}})";

// All the cases of this suite start from CORTES, so adding or changing a row there affects each of
// them. A new case must pass it in `.guardado` too, or cuts k0 to k2 will not be in the store it
// runs against.
class Declaraciones : public Flujos {};
// Whether a declaration is accepted depends on three things read together: the sender's rights,
// the cut named by `corteId`, and the declarations already stored for that cut. The row id of the
// declaration matters only when it names one that exists, as d2 does.
TEST_P(Declaraciones, Lote) { correr(GetParam()); }

// Each refusal breaks a single condition while the others hold. k9 is not stored; k1 has a null
// `declarado` just like k0, so only `automatico` tells them apart; k2 is automatic but taken by
// d2. The second declaration uses the new id d3 on purpose: the limit is one per cut, not one per
// row id, and reusing d2 would run into the rule against changes instead. Several refused rows
// leave out `declarado`, so the cut or the sender is what stops them, not an amount. In the last
// case one negative amount is enough, although the total of 2000 is valid.
INSTANTIATE_TEST_SUITE_P(
    Casos, Declaraciones,
    ::testing::Values(
        Caso{.nombre = "admin_declara_un_corte_automatico",
             .quien = Quien::admin,
             .lote = R"([{"tabla":"declaraciones","filas":[{"id":"d0","datos":
                          {"corteId":"k0","declarado":{"efectivoEnCaja":1200,"total":2000}}}]}])",
             .despues = R"({"declaraciones/d0":{"/declarado/total":2000}})",
             .guardado = CORTES},
        Caso{.nombre = "mesero_declara",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"declaraciones","filas":[{"id":"d0","datos":{"corteId":"k0"}}]}])",
             .rechazo = "El dinero contado se declara en Administración",
             .guardado = CORTES},
        Caso{.nombre = "cambiar_una_declaracion",
             .quien = Quien::admin,
             .lote = R"([{"tabla":"declaraciones","filas":[{"id":"d2","cambio":{"declarado":{"total":1}}}]}])",
             .rechazo = "Esa declaración ya quedó guardada y no se cambia",
             .guardado = CORTES},
        Caso{.nombre = "corte_que_no_existe",
             .quien = Quien::admin,
             .lote = R"([{"tabla":"declaraciones","filas":[{"id":"d0","datos":{"corteId":"k9"}}]}])",
             .rechazo = "Ese corte no existe",
             .guardado = CORTES},
        Caso{.nombre = "corte_cerrado_a_mano",
             .quien = Quien::admin,
             .lote = R"([{"tabla":"declaraciones","filas":[{"id":"d0","datos":{"corteId":"k1"}}]}])",
             .rechazo = "Solo se declara después un corte automático que se cerró sin declarar",
             .guardado = CORTES},
        Caso{.nombre = "segunda_declaracion",
             .quien = Quien::admin,
             .lote = R"([{"tabla":"declaraciones","filas":[{"id":"d3","datos":{"corteId":"k2"}}]}])",
             .rechazo = "Ese corte ya tiene su dinero declarado",
             .guardado = CORTES},
        Caso{.nombre = "cantidades_negativas",
             .quien = Quien::admin,
             .lote = R"([{"tabla":"declaraciones","filas":[{"id":"d0","datos":
                          {"corteId":"k0","declarado":{"efectivoEnCaja":-1,"total":2000}}}]}])",
             .rechazo = "Las cantidades declaradas no pueden ser negativas",
             .guardado = CORTES}),
    nombre_de_caso);

}  // namespace
}  // namespace velantro
