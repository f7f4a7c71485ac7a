// The mailbox poller against the vendor-service fake: a customer's click cancels the reservation
// within one poll, the log and the notices follow the write, and every entry is acknowledged.
#include "panel/buzon.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "bd/almacen.hpp"
#include "panel/apoyo.hpp"
#include "reglas/aplicar.hpp"
#include "reglas/credenciales.hpp"
#include "soporte/carga.hpp"
#include "soporte/hub_prueba.hpp"

namespace velantro {
namespace {

using namespace pruebas;
using std::chrono::milliseconds;

TEST(PeriodoBuzon, TextosDelEntorno) {
  struct Caso {
    std::optional<std::string> valor;
    std::uint64_t segundos;
  };
  // An optional single plus sign and digits are accepted, nothing else; other text, or none, gives
  // 120 seconds. Zero stays 0. The largest 64-bit value is kept, and one more overflows and falls
  // back to 120.
  for (const Caso& c :
       {Caso{"30", 30}, Caso{"+30", 30}, Caso{" 30", 120}, Caso{"30 ", 120}, Caso{"-5", 120}, Caso{"3.5", 120},
        Caso{"", 120}, Caso{"+", 120}, Caso{"++30", 120}, Caso{std::nullopt, 120}, Caso{"0", 0},
        Caso{"18446744073709551615", 18446744073709551615ULL}, Caso{"18446744073709551616", 120}})
    EXPECT_EQ(periodo_buzon(c.valor), c.segundos) << c.valor.value_or("(none)");
}

TEST(ConClavesCancelar, SoloObjetosConClaves) {
  // Kept are objects whose clavesCancelar is an array with something in it. The elements are not
  // checked, so [1] passes, while an empty list, a text, a missing field, an array document and
  // invalid JSON are dropped.
  const auto r = con_claves_cancelar({R"({"id":"a","clavesCancelar":["x"]})", R"({"id":"b","clavesCancelar":[]})",
                                      R"({"id":"c"})", "no es json", R"([1])", R"({"id":"d","clavesCancelar":"x"})",
                                      R"({"id":"e","clavesCancelar":[1]})"});
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0]["id"], "a");
  EXPECT_EQ(r[1]["id"], "e");
}

// Builds a reservation without its id, which the caller adds. An empty name leaves the field out
// altogether, to reach the wording used for a customer with no name.
Json reservacion(std::string nombre_o_nada, const std::vector<std::string>& claves, std::string estado = "confirmada") {
  Json r{{"estado", estado}, {"correo", "c@x.mx"}, {"fecha", "2026-04-20"}, {"hora", "20:00"}, {"avisos", nullptr}};
  Json lista = Json::array();
  // The document holds only the SHA-256 of each key; the key itself travels in the link.
  for (const auto& k : claves) lista.push_back(sha256_hex(k));
  r["clavesCancelar"] = lista;
  if (!nombre_o_nada.empty()) r["nombre"] = nombre_o_nada;
  return r;
}

class Buzon : public ::testing::Test {
 protected:
  EstadoHub& hub() { return h_.estado(); }
  void guardar(const std::string& id, Json datos) {
    datos["id"] = id;
    h_.base().guardar("reservaciones", id, datos);
  }
  Json leer(std::string_view tabla, const std::string& id) {
    // A row that does not exist reads as a JSON null, whereas a failed read is not hidden, since
    // value() is called on the result first.
    return hub().bd.con([&](bd::Conexion& c) { return leer_documento(c, tabla, id).value().value_or(nullptr); });
  }
  // The customer's click on the link of the mail.
  void clic(const std::string& res, const std::string& clave) {
    saliente::Pedido p;
    p.url = h_.espacio().base_tls() + "/r/" + hub().id_instalacion + "/" + res + "/" + clave;
    auto r = saliente::pedir(p, saliente::Opciones{.limite = milliseconds(5000), .ca = ca_falsos()});
    // The service answers 200 to a wrong key or an unknown reservation as well: it queues the
    // click, and deciding whether it counts is left to the hub.
    ASSERT_TRUE(r && r->estado == 200);
  }
  std::vector<Json> eventos() {
    std::vector<Json> v;
    for (const auto& t : h_.base().eventos()) v.push_back(*leer_json(t));
    return v;
  }
  std::size_t peticiones() { return h_.espacio().peticiones("proveedor").size(); }

  HubConServicio h_;
};

TEST_F(Buzon, UnaCancelacionDeExtremoAExtremo) {
  // Two keys, of which the click uses the second, so the match has to look through the whole list.
  guardar("res1", reservacion("Lupe", {"k-vieja", "k-uno"}));
  guardar("res2", reservacion("", {"k-dos"}));
  Json sin_nombre = reservacion("", {"k-tres"});
  // Without date, hour and notices, the poll has to create the avisos object and write its text
  // with the gaps left empty.
  sin_nombre.erase("fecha");
  sin_nombre.erase("hora");
  sin_nombre.erase("avisos");
  guardar("res3", sin_nombre);
  guardar("res4", reservacion("Otro", {"k-cuatro"}, "cancelada"));
  clic("res1", "k-uno");
  clic("res3", "k-tres");
  clic("res2", "k-mala");    // no key of its own
  clic("res4", "k-cuatro");  // no longer confirmed
  clic("nadie", "k-uno");

  const std::int64_t antes = ahora_ms();
  // One poll takes all five clicks: two cancel, three are discarded, and the result is still
  // confirmada because the batch was acknowledged.
  EXPECT_EQ(revisar_buzon_una_vez(hub()), FinBuzon::confirmada);
  const Json res1 = leer("reservaciones", "res1");
  EXPECT_EQ(res1["estado"], "cancelada");
  const std::string hora = res1["avisos"]["canceladaPorCliente"].get<std::string>();
  EXPECT_GE(ms_de_fecha(hora), antes - 1);
  // 24 characters is the length of an ISO 8601 UTC time with milliseconds, such as
  // 2026-04-20T20:00:00.000Z.
  EXPECT_EQ(hora.size(), 24u) << hora;
  // The same time as res1: entries applied in one poll share one timestamp.
  EXPECT_EQ(leer("reservaciones", "res3")["avisos"], (Json{{"canceladaPorCliente", hora}}));
  EXPECT_EQ(leer("reservaciones", "res2")["estado"], "confirmada");
  EXPECT_EQ(leer("reservaciones", "res4")["estado"], "cancelada");
  EXPECT_FALSE(leer("reservaciones", "res4")["avisos"].is_object());

  const std::vector<Json> ev = eventos();
  // One ops event for the whole batch, followed by a notice for each of the two cancellations.
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[0]["t"], "ops");
  EXPECT_EQ(ev[0]["de"], "caja");
  // Two cancellations give four operations; the one at index 1 is the log entry for res1, whose
  // generated id is taken from there to read the row back.
  ASSERT_EQ(ev[0]["ops"].size(), 4u);
  const Json bitacora = ev[0]["ops"][1]["filas"][0]["datos"];
  const std::string id_bitacora = bitacora["id"].get<std::string>();
  EXPECT_TRUE(id_bitacora.starts_with("b-buzon-") && id_bitacora.ends_with("-res1")) << id_bitacora;
  EXPECT_EQ(leer("bitacora", id_bitacora),
            (Json{{"id", id_bitacora},
                  {"hora", hora},
                  {"por", "Cliente (correo)"},
                  {"tipo", "reservacion"},
                  {"texto", "Lupe canceló su reservación desde el correo (2026-04-20 20:00)"},
                  {"turnoId", nullptr}}));
  EXPECT_EQ(ev[1],
            (Json{{"t", "aviso"}, {"texto", "📅 Lupe canceló su reservación desde el correo (2026-04-20 20:00)"}}));
  // With no name the text falls back to "El cliente", and the missing date and hour leave just the
  // space between them.
  EXPECT_EQ(ev[2], (Json{{"t", "aviso"}, {"texto", "📅 El cliente canceló su reservación desde el correo ( )"}}));

  const Json informe = h_.informe();
  EXPECT_EQ(informe["rechazos"], Json::array());
  ASSERT_EQ(informe["acks"].size(), 1u);
  // The discarded clicks are acknowledged too; otherwise they would come back in each poll.
  EXPECT_EQ(informe["acks"][0]["ids"].size(), 5u);
  EXPECT_EQ(informe["colas"][hub().id_instalacion], Json::array());

  // res2 still has keys: the next poll asks, finds nothing and acknowledges nothing.
  EXPECT_EQ(revisar_buzon_una_vez(hub()), FinBuzon::sin_entradas);
  EXPECT_EQ(h_.informe()["acks"].size(), 1u);
}

TEST_F(Buzon, SinCandidatosNoHayPeticion) {
  // Neither qualifies: one is confirmed but has no keys, the other has a key but is already
  // cancelled. With nothing that could be cancelled the service is not asked at all.
  guardar("a", reservacion("A", {}));
  guardar("b", reservacion("B", {"k"}, "cancelada"));
  EXPECT_EQ(revisar_buzon_una_vez(hub()), FinBuzon::sin_candidatos);
  EXPECT_EQ(peticiones(), 0u);
}

TEST(BuzonRespuestas, CadaFormaDeContestar) {
  struct Caso {
    const char* nombre;
    Json respuesta;
    FinBuzon fin;
    bool cancelada;
  };
  const std::string entrada = R"({"pendientes":[{"id":"e1","res":"r","claveHash":")" + sha256_hex("k") + R"("}]})";
  // What separates the two failures is whether the body parses: JSON without a list of pendientes
  // is sin_entradas, even with a 500, and a body that is not JSON is sin_respuesta.
  const std::vector<Caso> casos = {
      {"500_sin_pendientes", {{"estado", 500}, {"cuerpo", R"({"error":"caído"})"}}, FinBuzon::sin_entradas, false},
      {"pendientes_no_arreglo", {{"estado", 200}, {"cuerpo", R"({"pendientes":{}})"}}, FinBuzon::sin_entradas, false},
      {"no_json", {{"estado", 200}, {"cuerpo", "<html>"}}, FinBuzon::sin_respuesta, false},
      {"404_de_texto", {{"estado", 404}, {"cuerpo", "Not Found"}}, FinBuzon::sin_respuesta, false},
      // The status is not looked at: entries in a 500 are applied and acknowledged.
      {"500_con_pendientes", {{"estado", 500}, {"cuerpo", entrada}}, FinBuzon::confirmada, true},
  };
  for (const Caso& c : casos) {
    // A new hub and space for each case, so that neither a cancellation nor an acknowledgement
    // count carries over.
    HubConServicio h;
    Json doc = reservacion("R", {"k"});
    doc["id"] = "r";
    h.base().guardar("reservaciones", "r", doc);
    h.espacio().guion(Json{{"servicio", "proveedor"}, {"ruta", "^/api/buzon$"}, {"respuesta", c.respuesta}});
    EXPECT_EQ(revisar_buzon_una_vez(h.estado()), c.fin) << c.nombre;
    doc = h.estado().bd.con([](bd::Conexion& x) { return leer_documento(x, "reservaciones", "r").value().value(); });
    EXPECT_EQ(doc["estado"], c.cancelada ? "cancelada" : "confirmada") << c.nombre;
    EXPECT_EQ(h.informe()["acks"].size(), c.cancelada ? 1u : 0u) << c.nombre;
  }
}

TEST_F(Buzon, SiNoSeAplicaNoHayAvisoNiAcuseYLaEntradaVuelve) {
  guardar("res1", reservacion("Lupe", {"k-uno"}));
  clic("res1", "k-uno");
  hub().bd.con([](bd::Conexion& c) {
    // Makes the log insert fail while the reservation's own update could succeed. The reservation
    // must still read confirmada afterwards, which shows both writes stand or fall together.
    ASSERT_TRUE(c.ejecutar(
        "create trigger sin_bitacora before insert on bitacora begin select raise(abort, 'disco lleno'); end"));
  });
  EXPECT_EQ(revisar_buzon_una_vez(hub()), FinBuzon::sin_aplicar);
  EXPECT_EQ(leer("reservaciones", "res1")["estado"], "confirmada");
  EXPECT_TRUE(eventos().empty());
  EXPECT_EQ(h_.informe()["acks"].size(), 0u);

  hub().bd.con([](bd::Conexion& c) { ASSERT_TRUE(c.ejecutar("drop trigger sin_bitacora")); });
  // The entry was never acknowledged, so the service hands it over again and the same click now
  // goes through.
  EXPECT_EQ(revisar_buzon_una_vez(hub()), FinBuzon::confirmada);
  EXPECT_EQ(leer("reservaciones", "res1")["estado"], "cancelada");
  // The ops event and one notice; the failed attempt left neither.
  EXPECT_EQ(eventos().size(), 2u);
  EXPECT_EQ(h_.informe()["acks"].size(), 1u);
}

// While the service takes 5 s to answer, a device edits one reservation and seats another: the
// edit is kept in the cancelled document and the seated one is left alone, both acknowledged.
TEST_F(Buzon, LoQueUnAparatoCambiaMientrasEsperaSeConserva) {
  guardar("res1", reservacion("Lupe", {"k1"}));
  guardar("res2", reservacion("Memo", {"k2"}));
  const std::string lista = R"({"pendientes":[{"id":"e1","res":"res1","claveHash":")" + sha256_hex("k1") +
                            R"("},{"id":"e2","res":"res2","claveHash":")" + sha256_hex("k2") + R"("}]})";
  h_.espacio().guion(Json{{"servicio", "proveedor"},
                          {"ruta", "^/api/buzon$"},
                          {"respuesta", {{"estado", 200}, {"cuerpo", lista}, {"demora_ms", 5000}}}});
  FinBuzon fin{};
  std::thread sondeo([&] { fin = revisar_buzon_una_vez(hub()); });
  // Waits until the request has reached the service, so the edits below fall after the poll chose
  // its candidates and before it gets the answer.
  ASSERT_TRUE(h_.espacio().esperar(1, 5000, "proveedor"));
  Json res1 = leer("reservaciones", "res1");
  res1["telefono"] = "5512345678";
  Json res2 = leer("reservaciones", "res2");
  res2["estado"] = "sentada";
  // This write has to get in while the poll is waiting. If the poll held the database during the
  // request, the edit would land after the cancellation and put res1 back to confirmada.
  hub().bd.con([&](bd::Conexion& c) {
    auto r = aplicar_ops(
        c, {Operacion{"reservaciones", "upsert", std::vector<Fila>{{"res1", res1, {}}, {"res2", res2, {}}}, {}}}, false,
        credenciales_sistema());
    ASSERT_TRUE(r) << r.error().mensaje;
  });
  sondeo.join();
  EXPECT_EQ(fin, FinBuzon::confirmada);
  const Json final1 = leer("reservaciones", "res1");
  EXPECT_EQ(final1["estado"], "cancelada");
  EXPECT_EQ(final1["telefono"], "5512345678");
  // A reservation seated in the meantime is no longer confirmed, so the poll must check the state
  // again when it applies the entries, not trust what it read before asking.
  EXPECT_EQ(leer("reservaciones", "res2")["estado"], "sentada");
  const Json informe = h_.informe();
  ASSERT_EQ(informe["acks"].size(), 1u);
  EXPECT_EQ(informe["acks"][0]["ids"], (Json{"e1", "e2"}));
  std::size_t avisos = 0;
  // Adds 1 for each notice event; only res1 earns one, although both entries are acknowledged.
  for (const Json& e : eventos()) avisos += e["t"] == "aviso";
  EXPECT_EQ(avisos, 1u);
}

#ifndef VELANTRO_SANITIZE
TEST_F(Buzon, UnServicioQueNoContestaSeCortaALos12Segundos) {
  guardar("res1", reservacion("Lupe", {"k1"}));
  // The answer is held for 14 s, beyond the 12 s limit that HubConServicio sets, so the poll has
  // to give up first.
  h_.espacio().guion(Json{{"servicio", "proveedor"},
                          {"ruta", "^/api/buzon$"},
                          {"respuesta", {{"estado", 200}, {"cuerpo", R"({"pendientes":[]})"}, {"demora_ms", 14000}}}});
  const auto inicio = std::chrono::steady_clock::now();
  EXPECT_EQ(revisar_buzon_una_vez(hub()), FinBuzon::sin_respuesta);
  const auto ms = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - inicio).count();
  // The lower bound tells a real timeout from a request that failed at once, which would also end
  // in sin_respuesta.
  EXPECT_GE(ms, 11500);
  EXPECT_LT(ms, 12000 + pruebas::con_carga(milliseconds(1500)).count());
}
#endif

// The task in a whole hub, at 1 s: the key pinned from identidad.dat, one poll after a period.
TEST(BuzonEnElHub, ElCicloSondeaCadaPeriodo) {
  Espacio espacio = Espacio::nuevo();
  HubPrueba h([&](OpcionesHub& o) {
    o.servicios.entorno->insert_or_assign("VELANTRO_PANEL_URL", espacio.base_tls());
    // The default of 120 s would outlast the 8 s wait below.
    o.servicios.entorno->insert_or_assign("VELANTRO_BUZON_CADA_SEG", "1");
    o.servicios.ca = ca_falsos();
  });
  // The hub has its own identity here, not the fixed seed, so the public key is read from its file
  // and given to the service before the click.
  std::ifstream f(h.datos() / "identidad.dat");
  const Json identidad = Json::parse(f);
  espacio.proveedor(Json{{"llave", identidad["publica"]}});
  Json r = reservacion("Lupe", {"k1"});
  r["id"] = "res1";
  // Placed straight in the database, already with its id, so that the cycle finds a candidate.
  h.estado().bd.con([&](bd::Conexion& c) { ASSERT_TRUE(sembrar_documento(c, "reservaciones", "res1", r, 1)); });
  saliente::Pedido p;
  p.url = espacio.base_tls() + "/r/" + h.estado().id_instalacion + "/res1/k1";
  ASSERT_TRUE(saliente::pedir(p, saliente::Opciones{.limite = milliseconds(5000), .ca = ca_falsos()}));

  // Fewer than three requests in 8 s means the cycle did not poll or did not acknowledge.
  ASSERT_TRUE(espacio.esperar(3, 8000, "proveedor"));  // the click, a poll and its acknowledgement
  const Json informe = espacio.informe_proveedor();
  EXPECT_EQ(informe["rechazos"], Json::array());
  ASSERT_GE(informe["acks"].size(), 1u);
  const Json doc =
      h.estado().bd.con([](bd::Conexion& c) { return leer_documento(c, "reservaciones", "res1").value().value(); });
  EXPECT_EQ(doc["estado"], "cancelada");
}

}  // namespace
}  // namespace velantro
