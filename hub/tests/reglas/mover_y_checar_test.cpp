// Two rules a waiter's tablet meets on the floor: who may move a stored table on the map, and
// which time-clock marks and worked days the hub takes from the time clock's session.
#include <gtest/gtest.h>

#include "flujo_prueba.hpp"

namespace velantro {
namespace {

using namespace pruebas;

// Expected both for a table that somebody else opened (m2) and for one that nobody did (m3):
// having no holder does not make a table free to move.
constexpr const char* SOLO_QUIEN_ABRIO = "Solo quien abrió la mesa puede moverla";
// Expected when the time clock's session changes a stored mark; the same kind of edit from
// Administración goes through.
constexpr const char* MARCA_FIJA = "Una marca del checador no se cambia";
// Also the answer to a mark with no time at all, which is refused like one that is too far from
// the hub's clock.
constexpr const char* HORA_DISTINTA = "La hora de este aparato no coincide con la de la caja: revisa la fecha y hora";
// A single message covers four different mismatches: wrong minutes, an older check-in, a check-out
// nobody marked and an automatic close. A case that expects it should therefore differ from a
// valid day in one thing only, or it will not show which check refused it.
constexpr const char* JORNADA_DISTINTA = "Las horas trabajadas no coinciden con las marcas del checador";

// m1 is held by Ana (the comedor session), m2 by Beto, m3 by nobody.
constexpr const char* MESAS = R"({"mesas":{
  "m1":{"id":"m1","nombre":"1","abiertaPor":"Ana","pos":{"piso":1,"x":1,"y":1}},
  "m2":{"id":"m2","nombre":"2","abiertaPor":"Beto","pos":{"piso":1,"x":3,"y":1}},
  "m3":{"id":"m3","nombre":"3","abiertaPor":null,"pos":null}}})";

// Has a class of its own so that its list runs under its own suite name; GoogleTest would
// otherwise run the cases of all the lists through the same test body.
class MoverMesa : public Flujos {};
// Each case brings its tables in guardado, because the rule depends on who holds the stored row
// and not on what the batch says.
TEST_P(MoverMesa, Lote) { correr(GetParam()); }

// Any change to pos counts as moving, including setting it to null or giving a first place to m3.
// A change may be partial: {"pos":{"x":5}} replaces x alone, and renaming m2 leaves its x at 3.
// Renaming is open to a waiter who did not open the table. A new table such as m9 has no stored
// holder to compare with, so it may arrive with its place. Administración moves tables whoever
// holds them.
INSTANTIATE_TEST_SUITE_P(
    Casos, MoverMesa,
    ::testing::Values(
        Caso{.nombre = "quien_la_abrio_la_mueve",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"mesas","filas":[{"id":"m1","cambio":{"pos":{"x":5}}}]}])",
             .despues = R"({"mesas/m1":{"/pos/x":5}})",
             .guardado = MESAS},
        Caso{.nombre = "quien_la_abrio_la_quita_del_mapa",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"mesas","filas":[{"id":"m1","cambio":{"pos":null}}]}])",
             .despues = R"({"mesas/m1":{"/pos":null}})",
             .guardado = MESAS},
        Caso{.nombre = "otro_mesero_la_mueve",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"mesas","filas":[{"id":"m2","cambio":{"pos":{"x":6}}}]}])",
             .rechazo = SOLO_QUIEN_ABRIO,
             .guardado = MESAS},
        Caso{.nombre = "mesa_sin_quien_la_abrio",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"mesas","filas":[{"id":"m3","cambio":{"pos":{"piso":1,"x":7,"y":2}}}]}])",
             .rechazo = SOLO_QUIEN_ABRIO,
             .guardado = MESAS},
        // Anything but the place keeps the dining room's rule.
        Caso{.nombre = "otro_mesero_la_renombra",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"mesas","filas":[{"id":"m2","cambio":{"nombre":"Terraza"}}]}])",
             .despues = R"({"mesas/m2":{"/nombre":"Terraza","/pos/x":3}})",
             .guardado = MESAS},
        Caso{.nombre = "mesa_nueva_con_lugar",
             .quien = Quien::comedor,
             .lote = R"([{"tabla":"mesas","filas":[{"id":"m9","datos":{"nombre":"9","pos":{"piso":1,"x":2,"y":2}}}]}])",
             .despues = R"({"mesas/m9":{"/pos/x":2}})",
             .guardado = MESAS},
        // The owner's and an administrator's sessions both carry the administrator's right.
        Caso{.nombre = "administracion_mueve_la_de_otro",
             .quien = Quien::admin,
             .lote = R"([{"tabla":"mesas","filas":[{"id":"m2","cambio":{"pos":{"x":8}}}]}])",
             .despues = R"({"mesas/m2":{"/pos/x":8}})",
             .guardado = MESAS},
        Caso{.nombre = "administracion_acomoda_la_de_nadie",
             .quien = Quien::admin,
             .lote = R"([{"tabla":"mesas","filas":[{"id":"m3","cambio":{"pos":{"piso":2,"x":0,"y":0}}}]}])",
             .despues = R"({"mesas/m3":{"/pos/piso":2}})",
             .guardado = MESAS}),
    nombre_de_caso);

// The batch's clock is 2023-11-14T22:13:20.000Z. Dani checked in at 14:00 and again at 18:00 and
// checked out at 22:00; d-x is a stored mark of hers.
constexpr const char* MARCAS = R"({"checadas":{
  "d-e1":{"id":"d-e1","empleadoId":"e-dani","nombre":"Dani","tipo":"entrada","hora":"2023-11-14T14:00:00.000Z","verificadaPor":null},
  "d-e2":{"id":"d-e2","empleadoId":"e-dani","nombre":"Dani","tipo":"entrada","hora":"2023-11-14T18:00:00.000Z","verificadaPor":null},
  "d-s1":{"id":"d-s1","empleadoId":"e-dani","nombre":"Dani","tipo":"salida","hora":"2023-11-14T22:00:00.000Z","verificadaPor":null},
  "d-x":{"id":"d-x","empleadoId":"e-dani","nombre":"Dani","tipo":"salida","hora":"2023-11-14T22:10:00.000Z","verificadaPor":null}}})";

// Covers the marks themselves; the worked days computed from them have their own fixture below.
class MarcasDelChecador : public Flujos {};
// The time cases depend on the fixed clock of the batch, 22:13:20, so their hours must be changed
// together with it.
TEST_P(MarcasDelChecador, Lote) { correr(GetParam()); }

// The allowed difference works in both directions: 22:17:20 and 22:09:20 are four minutes from the
// clock and pass, while 22:19:20 and 22:07:20 are six minutes away and do not. The cases place the
// limit between four and six minutes without fixing it exactly. A stored mark is closed to the
// time clock unless the change is empty. Administración can correct one from 14:00 to 13:00, hours
// away from the clock, so neither the window nor the fixed-mark rule applies to it.
INSTANTIATE_TEST_SUITE_P(
    Casos, MarcasDelChecador,
    ::testing::Values(
        Caso{.nombre = "cuatro_minutos_despues",
             .quien = Quien::checador,
             .lote = R"([{"tabla":"checadas","filas":[{"id":"n1","datos":
                          {"empleadoId":"e-dani","tipo":"entrada","hora":"2023-11-14T22:17:20.000Z"}}]}])",
             .despues = R"({"checadas/n1":{"/tipo":"entrada"}})"},
        Caso{.nombre = "cuatro_minutos_antes",
             .quien = Quien::checador,
             .lote = R"([{"tabla":"checadas","filas":[{"id":"n1","datos":
                          {"empleadoId":"e-dani","tipo":"entrada","hora":"2023-11-14T22:09:20.000Z"}}]}])",
             .despues = R"({"checadas/n1":{"/tipo":"entrada"}})"},
        Caso{.nombre = "seis_minutos_despues",
             .quien = Quien::checador,
             .lote = R"([{"tabla":"checadas","filas":[{"id":"n1","datos":
                          {"empleadoId":"e-dani","tipo":"entrada","hora":"2023-11-14T22:19:20.000Z"}}]}])",
             .rechazo = HORA_DISTINTA},
        Caso{.nombre = "seis_minutos_antes",
             .quien = Quien::checador,
             .lote = R"([{"tabla":"checadas","filas":[{"id":"n1","datos":
                          {"empleadoId":"e-dani","tipo":"entrada","hora":"2023-11-14T22:07:20.000Z"}}]}])",
             .rechazo = HORA_DISTINTA},
        Caso{.nombre = "sin_hora",
             .quien = Quien::checador,
             .lote = R"([{"tabla":"checadas","filas":[{"id":"n1","datos":{"empleadoId":"e-dani","tipo":"entrada"}}]}])",
             .rechazo = HORA_DISTINTA},
        Caso{.nombre = "cambia_una_marca_guardada",
             .quien = Quien::checador,
             .lote = R"([{"tabla":"checadas","filas":[{"id":"d-e1","cambio":{"hora":"2023-11-14T12:00:00.000Z"}}]}])",
             .rechazo = MARCA_FIJA,
             .guardado = MARCAS},
        // A device resending what it already sent changes nothing.
        Caso{.nombre = "reenvia_una_marca_igual",
             .quien = Quien::checador,
             .lote = R"([{"tabla":"checadas","filas":[{"id":"d-e1","cambio":{}}]}])",
             .guardado = MARCAS},
        Caso{.nombre = "administracion_corrige_una_marca",
             .quien = Quien::admin,
             .lote = R"([{"tabla":"checadas","filas":[{"id":"d-e1","cambio":{"hora":"2023-11-14T13:00:00.000Z"}}]}])",
             .despues = R"({"checadas/d-e1":{"/hora":"2023-11-14T13:00:00.000Z"}})",
             .guardado = MARCAS}),
    nombre_de_caso);

// These cases start from MARCAS because a worked day sent by the time clock is checked against the
// marks already stored, not accepted on its own figures.
class JornadasDelChecador : public Flujos {};
// Rows are taken in the order of the batch, so a case that sends a mark and its day together must
// list checadas before jornadas.
TEST_P(JornadasDelChecador, Lote) { correr(GetParam()); }

// A day runs from the latest check-in before the check-out: 18:00 to 22:00 is 240 minutes.
// Starting at 14:00 gives a correct sum of 480 but skips the 18:00 mark, so it is refused; so is
// an end at 23:00, which has no mark. The check-out need not be the last one stored, as d-x at
// 22:10 shows. With the new mark at 22:13:20 the span is 253 minutes and 20 seconds, sent as 253.
// An automatic close is refused from the time clock even when its times match, yet accepted from
// Administración without a matching check-out mark.
INSTANTIATE_TEST_SUITE_P(
    Casos, JornadasDelChecador,
    ::testing::Values(
        Caso{.nombre = "de_la_ultima_entrada_a_la_salida",
             .quien = Quien::checador,
             .lote = R"([{"tabla":"jornadas","filas":[{"id":"jor-d-e2","datos":{"empleadoId":"e-dani","nombre":"Dani",
                          "fecha":"2023-11-14","entrada":"2023-11-14T18:00:00.000Z","salida":"2023-11-14T22:00:00.000Z",
                          "minutos":240,"turnoId":"t1","cerradaAuto":false}}]}])",
             .despues = R"({"jornadas/jor-d-e2":{"/minutos":240}})",
             .guardado = MARCAS},
        // The check-out and its worked day travel in one batch: the mark written first counts.
        Caso{.nombre = "salida_y_jornada_en_un_lote",
             .quien = Quien::checador,
             .lote = R"([{"tabla":"checadas","filas":[{"id":"d-s2","datos":{"empleadoId":"e-dani","nombre":"Dani",
                          "tipo":"salida","hora":"2023-11-14T22:13:20.000Z","verificadaPor":null}}]},
                        {"tabla":"jornadas","filas":[{"id":"jor-d-e2","datos":{"empleadoId":"e-dani","nombre":"Dani",
                          "fecha":"2023-11-14","entrada":"2023-11-14T18:00:00.000Z","salida":"2023-11-14T22:13:20.000Z",
                          "minutos":253,"turnoId":"t1","cerradaAuto":false}}]}])",
             .despues = R"({"jornadas/jor-d-e2":{"/minutos":253},"checadas/d-s2":{"/tipo":"salida"}})",
             .guardado = MARCAS},
        Caso{.nombre = "minutos_inventados",
             .quien = Quien::checador,
             .lote = R"([{"tabla":"jornadas","filas":[{"id":"jor-d-e2","datos":{"empleadoId":"e-dani",
                          "entrada":"2023-11-14T18:00:00.000Z","salida":"2023-11-14T22:00:00.000Z",
                          "minutos":600,"cerradaAuto":false}}]}])",
             .rechazo = JORNADA_DISTINTA,
             .guardado = MARCAS},
        Caso{.nombre = "desde_una_entrada_anterior",
             .quien = Quien::checador,
             .lote = R"([{"tabla":"jornadas","filas":[{"id":"jor-d-e1","datos":{"empleadoId":"e-dani",
                          "entrada":"2023-11-14T14:00:00.000Z","salida":"2023-11-14T22:00:00.000Z",
                          "minutos":480,"cerradaAuto":false}}]}])",
             .rechazo = JORNADA_DISTINTA,
             .guardado = MARCAS},
        Caso{.nombre = "salida_que_no_se_marco",
             .quien = Quien::checador,
             .lote = R"([{"tabla":"jornadas","filas":[{"id":"jor-d-e2","datos":{"empleadoId":"e-dani",
                          "entrada":"2023-11-14T18:00:00.000Z","salida":"2023-11-14T23:00:00.000Z",
                          "minutos":300,"cerradaAuto":false}}]}])",
             .rechazo = JORNADA_DISTINTA,
             .guardado = MARCAS},
        Caso{.nombre = "cierre_automatico_desde_el_checador",
             .quien = Quien::checador,
             .lote = R"([{"tabla":"jornadas","filas":[{"id":"jor-d-e2","datos":{"empleadoId":"e-dani",
                          "entrada":"2023-11-14T18:00:00.000Z","salida":"2023-11-14T22:00:00.000Z",
                          "minutos":240,"cerradaAuto":true}}]}])",
             .rechazo = JORNADA_DISTINTA,
             .guardado = MARCAS},
        // The shift close is Administración's: its automatic days are taken as sent.
        Caso{.nombre = "administracion_cierra_jornadas",
             .quien = Quien::admin,
             .lote = R"([{"tabla":"jornadas","filas":[{"id":"jor-d-e2","datos":{"empleadoId":"e-dani",
                          "entrada":"2023-11-14T18:00:00.000Z","salida":"2023-11-14T22:13:20.000Z",
                          "minutos":253,"cerradaAuto":true}}]}])",
             .despues = R"({"jornadas/jor-d-e2":{"/cerradaAuto":true}})",
             .guardado = MARCAS}),
    nombre_de_caso);

}  // namespace
}  // namespace velantro
