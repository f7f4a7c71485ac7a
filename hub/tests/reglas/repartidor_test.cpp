// Delivery drivers (Beto in these cases): only the delivery state of delivery accounts that are
// theirs or nobody's.
#include <gtest/gtest.h>

#include "flujo_prueba.hpp"

namespace velantro {
namespace {

using namespace pruebas;

// Runs batches sent by a delivery driver against stored accounts and checks each outcome: the
// fields expected in the stored row afterwards, or the refusal text. Every case is data in a Caso,
// which the single parameterised test hands to correr of the Flujos base. `guardado` puts rows in
// place for one case, so the same account can be tried with different drivers and states. The
// constant is shared by the two cases where a driver's change reaches beyond the delivery state:
// the address and the payments.
constexpr const char* SOLO_ESTATUS = "El repartidor solo cambia el estatus de la entrega";

// Adds nothing to Flujos; a class of its own gives these cases a separate suite name in
// GoogleTest's output and filters.
class Repartidor : public Flujos {};
// correr receives the whole case, so a new rule for drivers needs one more Caso below and no new
// test body.
TEST_P(Repartidor, Lote) { correr(GetParam()); }

// despues is keyed by row and then by JSON pointer, so a case names just the fields it checks. The
// first compares all of /domicilio and shows that the address, absent from the batch, survives the
// merge. Marking c6 entregado is refused while another driver carries it and accepted once
// guardado gives it to Beto. Caro's order still at preparando can pass to Beto. In cobrar_de_paso
// the permitted estatus does not help, because pagos comes with it.
INSTANTIATE_TEST_SUITE_P(
    Casos, Repartidor,
    ::testing::Values(
        Caso{.nombre = "toma_un_pedido_libre",
             .quien = Quien::repartidor,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c5","cambio":
                          {"domicilio":{"estatus":"en camino","repartidor":"Beto","horaSalida":"20:05"}}}]}])",
             .despues = R"({"cuentas/c5":{"/domicilio":{"estatus":"en camino","direccion":"Calle 1","repartidor":"Beto",
                                                        "horaSalida":"20:05"}}})"},
        Caso{.nombre = "entrega_el_suyo",
             .quien = Quien::repartidor,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c6","cambio":
                          {"domicilio":{"estatus":"entregado","horaEntrega":"20:30"}}}]}])",
             .despues = R"({"cuentas/c6":{"/domicilio/estatus":"entregado","/domicilio/horaEntrega":"20:30"}})",
             .guardado = R"({"cuentas":{"c6":{"id":"c6","turnoId":"t1","estatus":"abierta","tipo":"domicilio",
                             "domicilio":{"estatus":"en camino","direccion":"Calle 2","repartidor":"Beto"}}}})"},
        // The driver's screen may lag behind the shift: the delivery path has no shift check.
        Caso{.nombre = "sin_revisar_el_turno",
             .quien = Quien::repartidor,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c5","cambio":{"domicilio":{"estatus":"en camino"}}}]}])",
             .despues = R"({"cuentas/c5":{"/domicilio/estatus":"en camino"}})",
             .guardado = R"({"turnos":{"t1":null}})"},
        Caso{.nombre = "un_pedido_en_camino_con_otro",
             .quien = Quien::repartidor,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c6","cambio":{"domicilio":{"estatus":"entregado"}}}]}])",
             .rechazo = "Ese pedido lo lleva otro repartidor"},
        Caso{.nombre = "un_pedido_de_otro_que_aun_se_prepara",
             .quien = Quien::repartidor,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c6","cambio":
                          {"domicilio":{"estatus":"en camino","repartidor":"Beto"}}}]}])",
             .despues = R"({"cuentas/c6":{"/domicilio/repartidor":"Beto"}})",
             .guardado = R"({"cuentas":{"c6":{"id":"c6","turnoId":"t1","estatus":"abierta","tipo":"domicilio",
                             "domicilio":{"estatus":"preparando","direccion":"Calle 2","repartidor":"Caro"}}}})"},
        Caso{.nombre = "tomarlo_a_nombre_de_otro",
             .quien = Quien::repartidor,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c5","cambio":{"domicilio":{"repartidor":"Caro"}}}]}])",
             .rechazo = "Solo puedes tomar pedidos a tu nombre"},
        Caso{.nombre = "cambiar_la_direccion",
             .quien = Quien::repartidor,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c5","cambio":{"domicilio":{"direccion":"Calle 9"}}}]}])",
             .rechazo = SOLO_ESTATUS},
        Caso{.nombre = "cobrar_de_paso",
             .quien = Quien::repartidor,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c5","cambio":
                          {"domicilio":{"estatus":"entregado"},"pagos":[{"monto":100,"metodo":"Efectivo"}]}}]}])",
             .rechazo = SOLO_ESTATUS},
        Caso{.nombre = "una_cuenta_del_salon",
             .quien = Quien::repartidor,
             .lote = R"([{"tabla":"cuentas","filas":[{"id":"c1","cambio":{"nombre":"Mesa 1 bis"}}]}])",
             .rechazo = "El repartidor solo maneja pedidos a domicilio"},
        // A folio from the driver's screen is ignored, not refused.
        Caso{
            .nombre = "un_folio_desde_el_reparto_no_se_guarda",
            .quien = Quien::repartidor,
            .lote =
                R"([{"tabla":"cuentas","filas":[{"id":"c5","cambio":{"folio":7,"domicilio":{"estatus":"en camino"}}}]}])",
            .despues = R"({"cuentas/c5":{"/folio":null,"/domicilio/estatus":"en camino"}})"}),
    nombre_de_caso);

}  // namespace
}  // namespace velantro
