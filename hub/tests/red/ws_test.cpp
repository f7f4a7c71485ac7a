// GET /ws against a started hub: handshake, greeting, relay, zones, liveness and a client that
// stops reading.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "comun/cripto.hpp"
#include "estado/canal_hub.hpp"
#include "estado/eventos.hpp"
#include "soporte/cliente_ws.hpp"
#include "soporte/hub_prueba.hpp"

namespace velantro {
namespace {

using namespace std::chrono_literals;
using pruebas::ClienteWs;
using pruebas::HubPrueba;
using pruebas::MarcoWs;
using pruebas::OpcionesClienteWs;

// Compared as whole text, so the order of the keys counts as well as their values.
constexpr const char* SALUDO = R"({"nubeEnLinea":true,"pendientes":0,"t":"estado"})";

// Polls every 10 ms, for state that the hub changes on its own threads. The condition is tried
// once more after the deadline, so one that came true during the last sleep still counts.
bool esperar(const std::function<bool()>& listo, std::chrono::milliseconds hasta = 5s) {
  const auto fin = std::chrono::steady_clock::now() + hasta;
  while (std::chrono::steady_clock::now() < fin) {
    if (listo()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return listo();
}

// Returns a copy, so a test can walk it while the hub adds and removes connections. The key is the
// device name with a random suffix, the value its zone.
std::map<std::string, std::string> conexiones(HubPrueba& h) { return h.estado().conexiones.copia(); }

// Throws on failure because gtest's ASSERT macros cannot be used in a function that returns a
// value; gtest reports the exception as a failure of the test.
ClienteWs abrir(HubPrueba& h, const std::string& destino = "/ws", const OpcionesClienteWs& o = {}) {
  auto c = ClienteWs::abrir("127.0.0.1", h.puerto(), destino, o);
  if (!c) throw std::runtime_error("no se abrió el websocket");
  return std::move(*c);
}

void con_latido(OpcionesHub& o, std::chrono::milliseconds latido) { o.opciones_ws.latido = latido; }

TEST(Ws, ElSaludoVaPrimeroAunqueSeEmitaAlMismoTiempo) {
  HubPrueba h;
  std::atomic<bool> seguir{true};
  // Events are already flowing when each client connects, so the greeting competes with a
  // broadcast every time.
  std::thread emisor([&] {
    for (int n = 0; seguir; ++n) {
      emitir(h.estado(), Json{{"t", "aviso"}, {"n", n}});
      std::this_thread::sleep_for(200us);
    }
  });
  for (int i = 0; i < 10; ++i) {
    auto c = abrir(h, "/ws?aparato=tab" + std::to_string(i));
    ASSERT_EQ(c.leer_texto(), SALUDO) << "connection " << i;
    // What follows is the broadcast as it was sent: consecutive numbers.
    int anterior = -1;
    // The first number depends on when the client joined, so only the step from one text to the
    // next is checked. A gap would mean an event lost after the greeting, a repeat one sent twice.
    for (int k = 0; k < 5; ++k) {
      auto t = c.leer_texto();
      ASSERT_TRUE(t);
      const int n = Json::parse(*t)["n"].get<int>();
      if (anterior >= 0) {
        EXPECT_EQ(n, anterior + 1);
      }
      anterior = n;
    }
  }
  // The emitter loops until this flag drops, so it has to be cleared before the join.
  seguir = false;
  emisor.join();
}

TEST(Ws, LaRespuestaDeLaMejoraLlevaLasCabecerasDeSiempre) {
  HubPrueba h;
  auto c = abrir(h);
  const auto& r = c.saludo_http();
  EXPECT_EQ(r.estado, 101u);
  // Presence is asserted first because the lines below dereference these results.
  ASSERT_TRUE(r.cabecera("cache-control") && r.cabecera("x-frame-options") && r.cabecera("x-content-type-options"));
  EXPECT_EQ(*r.cabecera("cache-control"), "no-cache");
  EXPECT_EQ(*r.cabecera("x-frame-options"), "DENY");
  EXPECT_EQ(*r.cabecera("x-content-type-options"), "nosniff");
  EXPECT_FALSE(r.cabecera("content-security-policy"));
  // The upgrade needs its own Connection header; a second one added along with the usual headers
  // would show here.
  EXPECT_EQ(r.cuantas("connection"), 1u);
}

struct CasoRechazo {
  const char* nombre;
  pruebas::CabecerasHttp cabeceras;
  const char* destino;
  unsigned estado;
  const char* cuerpo;  // prefix
};

class RechazoWs : public ::testing::TestWithParam<CasoRechazo> {};

// Sends the handshake as an ordinary HTTP request, so the refusal can be read as a normal response
// with status and body. A refused request must also leave no entry among the connections.
TEST_P(RechazoWs, ConSuEstadoYLasCabecerasDeSiempre) {
  auto h = std::make_unique<HubPrueba>();
  const auto& c = GetParam();
  auto r = h->pedir("GET", c.destino, {}, c.cabeceras);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->estado, c.estado);
  EXPECT_TRUE(r->cuerpo.starts_with(c.cuerpo)) << r->cuerpo;
  EXPECT_TRUE(r->cabecera("cache-control") && r->cabecera("x-frame-options") && r->cabecera("x-content-type-options"));
  EXPECT_TRUE(conexiones(*h).empty());
}

// Leaves out Sec-WebSocket-Version so that each case can add the right or the wrong one.
const pruebas::CabecerasHttp MEJORA{
    {"Upgrade", "websocket"}, {"Connection", "Upgrade"}, {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="}};

// Takes `base` by value, so the shared MEJORA stays as it is for the other cases.
pruebas::CabecerasHttp con(pruebas::CabecerasHttp base, const pruebas::CabecerasHttp& mas) {
  base.insert(base.end(), mas.begin(), mas.end());
  return base;
}

// Apart from the plain GET, each case is a full handshake with one thing wrong, so the status and
// text can be tied to that cause. "null" is what browsers send as Origin for a page with an opaque
// origin, and it is refused like a foreign one.
INSTANTIATE_TEST_SUITE_P(
    Ws, RechazoWs,
    ::testing::Values(CasoRechazo{"get_normal", {}, "/ws", 400, "Connection header"},
                      CasoRechazo{"version_12", con(MEJORA, {{"Sec-WebSocket-Version", "12"}}), "/ws", 400,
                                  "`Sec-WebSocket-Version`"},
                      CasoRechazo{"consulta_repetida", con(MEJORA, {{"Sec-WebSocket-Version", "13"}}),
                                  "/ws?zona=a&zona=b", 400,
                                  "Failed to deserialize query string: duplicate field `zona`"},
                      CasoRechazo{"origen_ajeno",
                                  con(MEJORA, {{"Sec-WebSocket-Version", "13"}, {"Origin", "http://ejemplo.com"}}),
                                  "/ws", 403, R"({"error":"Origen no permitido"})"},
                      CasoRechazo{"origen_null", con(MEJORA, {{"Sec-WebSocket-Version", "13"}, {"Origin", "null"}}),
                                  "/ws", 403, R"({"error":"Origen no permitido"})"}),
    [](const auto& i) { return std::string(i.param.nombre); });

TEST(Ws, ZonasDeLaConsultaYDeLaPaginaYLaSalida) {
  HubPrueba h;
  // The table is keyed by the SHA-256 of the token, while the clients below send the token itself.
  // Sessions are put in before any client connects, since the zone asked for in the query is
  // judged against them.
  h.estado().sesiones.con([&](auto& t) {
    const auto hasta = h.estado().ahora() + 3'600'000;
    t[sha256_hex("tok-mesera")] = SesionEmp{"e1", "Ana", {"comedor"}, false, hasta};
    t[sha256_hex("tok-admin")] = SesionEmp{"e2", "Luz", {}, true, hasta};
  });
  auto tel = abrir(h, "/ws?enlace=nada&aparato=tel00001&zona=comedor&sesion=tok-mesera");
  auto pantalla = abrir(h, "/ws?aparato=cocina01&zona=cocina&sesion=tok-mesera");
  ASSERT_EQ(tel.leer_texto(), SALUDO);
  ASSERT_EQ(pantalla.leer_texto(), SALUDO);
  ASSERT_TRUE(esperar([&] { return conexiones(h).size() == 2; }));
  const std::regex id("^(tel00001|cocina01)-[0-9a-f]{6}$");
  for (const auto& [k, zona] : conexiones(h)) {
    EXPECT_TRUE(std::regex_match(k, id)) << k;
    // Both devices use tok-mesera, whose session lists only "comedor". The phone gets that zone;
    // the screen asked for "cocina" and stays connected with an empty one.
    EXPECT_EQ(zona, k.starts_with("tel") ? "comedor" : "") << k;
  }

  // The zone can change on an open socket, judged by the session named in the message: tok-admin
  // gets a zone that its empty list does not name.
  ASSERT_TRUE(pantalla.enviar_texto(R"({"t":"zona","zona":"est-parrilla","sesion":"tok-admin"})"));
  EXPECT_TRUE(esperar([&] {
    for (const auto& [k, zona] : conexiones(h))
      if (k.starts_with("cocina01-")) return zona == "est-parrilla";
    return false;
  }));

  // Asks again on each call, so the same lambda gives 2 before the phone leaves and 1 after.
  auto info = [&] { return Json::parse(h.pedir("GET", "/api/info")->cuerpo)["aparatos"]; };
  EXPECT_EQ(info(), 2);
  ASSERT_TRUE(tel.enviar_cierre());
  EXPECT_TRUE(tel.cerrada_por_el_par(5s));
  EXPECT_TRUE(esperar([&] { return conexiones(h).size() == 1; }));
  EXPECT_EQ(info(), 1);
}

TEST(Ws, ElHubContestaPingsYHaceLosSuyos) {
  HubPrueba h([](OpcionesHub& o) { con_latido(o, 100ms); });
  auto c = abrir(h);
  ASSERT_EQ(c.leer_texto(), SALUDO);
  ASSERT_TRUE(c.enviar_ping("hola"));
  std::optional<MarcoWs> m;
  // Skips the hub's own pings and anything else until the pong. The loop also ends when no frame
  // comes, which the assertion after it tells apart.
  while ((m = c.leer_marco(5s)) && m->tipo != MarcoWs::Tipo::pong) {
  }
  ASSERT_TRUE(m);
  EXPECT_EQ(m->datos, "hola");
  // A client that answers stays, however many intervals pass.
  EXPECT_FALSE(c.cerrada_por_el_par(1s));
  // At one ping every 100 ms, a second brings about ten; asking for five leaves room for a slow
  // machine.
  EXPECT_GE(c.pings_recibidos(), 5u);
  EXPECT_EQ(conexiones(h).size(), 1u);
}

TEST(Ws, UnaPantallaMuertaSeCierraTrasDosPongsPerdidos) {
  HubPrueba h([](OpcionesHub& o) { con_latido(o, 100ms); });
  OpcionesClienteWs sin_pongs;
  sin_pongs.responder_pings = false;
  auto muerta = abrir(h, "/ws?aparato=cocina01", sin_pongs);
  auto viva = abrir(h, "/ws?aparato=caja0001");
  ASSERT_EQ(muerta.leer_texto(), SALUDO);
  ASSERT_TRUE(esperar([&] { return conexiones(h).size() == 2; }));
  // Starts as true so that the final check passes only if the thread really stored false. It is
  // read after the join, so the two threads never touch it together.
  bool viva_cerrada = true;
  // The live client must keep answering pings while this thread waits for the dead one, so its
  // wait runs on a thread of its own.
  std::thread contesta([&] { viva_cerrada = viva.cerrada_por_el_par(1500ms); });
  EXPECT_TRUE(muerta.cerrada_por_el_par(5s));
  // Exactly two: the hub closes instead of sending a third ping.
  EXPECT_EQ(muerta.pings_recibidos(), 2u);
  EXPECT_TRUE(esperar([&] { return conexiones(h).size() == 1; }));
  contesta.join();
  EXPECT_FALSE(viva_cerrada);
  ASSERT_EQ(conexiones(h).size(), 1u);
  EXPECT_TRUE(conexiones(h).begin()->first.starts_with("caja0001-"));
}

TEST(Ws, QuienDejaDeLeerRecibeRecargarYLuegoLoRetenido) {
  HubPrueba h;
  OpcionesClienteWs chico;
  // A small receive buffer fills quickly, so the hub's writes stall early and the events pile up
  // in the channel.
  chico.bufer_recepcion = 4096;
  auto c = abrir(h, "/ws", chico);
  ASSERT_EQ(c.leer_texto(), SALUDO);
  // 600 texts of 32 KiB: more than the channel's bytes.
  constexpr int EVENTOS = 600;
  const std::string relleno(32 * 1024, 'x');
  auto evento = [&](int n) { return Json{{"t", "aviso"}, {"n", n}, {"texto", relleno}}; };
  // Everything is emitted before the client reads again: 600 × 32 KiB is about 19 MiB.
  for (int n = 0; n < EVENTOS; ++n) emitir(h.estado(), evento(n));

  std::vector<int> antes, despues;
  bool recargar = false;
  // Ends only when the last event has arrived after the notice, so a missing notice or a lost last
  // event makes a read fail rather than pass unnoticed.
  while (despues.empty() || despues.back() != EVENTOS - 1) {
    auto t = c.leer_texto();
    ASSERT_TRUE(t) << "stopped after " << antes.size() << " + " << despues.size();
    auto j = Json::parse(*t);
    if (j["t"] == "recargar") {
      ASSERT_FALSE(recargar) << "recargar twice";
      recargar = true;
      continue;
    }
    (recargar ? despues : antes).push_back(j["n"].get<int>());
  }
  ASSERT_TRUE(recargar);
  // Before the notice: what the hub had taken when the client stopped, from the start.
  for (std::size_t i = 0; i < antes.size(); ++i) ASSERT_EQ(antes[i], static_cast<int>(i));
  // Keeps the part sent before the stall small, so that most of the events really went through the
  // channel.
  EXPECT_LT(antes.size(), 100u);
  // After it: exactly what the channel still held, the newest texts that fit in its bytes.
  int retenidos = 0;
  // Works out the expected count from the newest event backwards, adding the size of each text as
  // sent. The break comes before the increment, so the text that would pass the limit is not
  // counted. If three fitted, the client should have 597, 598 and 599.
  for (std::size_t bytes = 0; retenidos < EVENTOS; ++retenidos) {
    bytes += texto_canonico(evento(EVENTOS - 1 - retenidos)).size();
    if (bytes > BYTES_DEL_CANAL) break;
  }
  // Reaching EVENTOS would mean that all of them fit and nothing had overflowed, leaving the test
  // with nothing to prove.
  ASSERT_LT(retenidos, EVENTOS);
  ASSERT_EQ(despues.size(), static_cast<std::size_t>(retenidos));
  for (std::size_t i = 0; i < despues.size(); ++i) ASSERT_EQ(despues[i], EVENTOS - retenidos + static_cast<int>(i));
  EXPECT_EQ(conexiones(h).size(), 1u);
}

TEST(Ws, QuienLeeDespacioDuranteUnaRafagaRecibeRecargarYSigueConectado) {
  // Bursts of events, each more than the channel keeps, faster than the client reads: the
  // channel overflows again and again before a notice queued behind other texts could be
  // written. A reader that keeps reading gets "recargar", then what follows, and stays.
  HubPrueba h;
  OpcionesClienteWs chico;
  chico.bufer_recepcion = 4096;
  auto c = abrir(h, "/ws", chico);
  ASSERT_EQ(c.leer_texto(), SALUDO);
  constexpr int RAFAGAS = 10, POR_RAFAGA = 600, EVENTOS = RAFAGAS * POR_RAFAGA;
  std::atomic<bool> emitiendo{true};
  std::thread emisor([&] {
    const std::string relleno(32 * 1024, 'x');  // 600 of them are more than the channel's bytes
    for (int n = 0; n < EVENTOS; ++n) {
      emitir(h.estado(), Json{{"t", "aviso"}, {"n", n}, {"texto", relleno}});
      // A pause after events 599, 1199 and so on separates the bursts and gives the reader time to
      // take some texts between overflows.
      if (n % POR_RAFAGA == POR_RAFAGA - 1) std::this_thread::sleep_for(40ms);
    }
    emitiendo = false;
  });
  int recargas = 0, ultimo = -1;
  bool abierta = true;
  // Numbers may be skipped at each overflow, but the last event, 5999, must arrive.
  while (ultimo != EVENTOS - 1) {
    auto t = c.leer_texto();
    // Leaves the loop instead of asserting here: returning with the emitter still joinable would
    // end the whole process.
    if (!t) {
      abierta = false;
      break;
    }
    auto j = Json::parse(*t);
    if (j["t"] == "recargar")
      ++recargas;
    else
      ultimo = j["n"].get<int>();
    // The reader is slow only while events are being emitted; afterwards it takes what is left at
    // full speed.
    if (emitiendo) std::this_thread::sleep_for(5ms);
  }
  emisor.join();
  ASSERT_TRUE(abierta) << "closed after event " << ultimo << ", " << recargas << " recargar";
  // How many notices arrive depends on timing, so only the first is required.
  EXPECT_GE(recargas, 1);
  EXPECT_FALSE(c.cerrada_por_el_par(300ms));
  EXPECT_EQ(conexiones(h).size(), 1u);
}

// The close code of a close frame, or 0.
unsigned codigo_de_cierre(const MarcoWs& m) {
  // A close frame may have no body, and then there is no code to read.
  if (m.tipo != MarcoWs::Tipo::cierre || m.datos.size() < 2) return 0;
  // The code is sent high byte first: 0x03 0xF1 is 3 × 256 + 241 = 1009. Without the unsigned
  // casts, 0xF1 could be sign-extended and spoil the result.
  return (static_cast<unsigned char>(m.datos[0]) << 8) | static_cast<unsigned char>(m.datos[1]);
}

TEST(Ws, UnMensajeDeMasDe64KiBCierraCon1009) {
  HubPrueba h;
  auto c = abrir(h, "/ws?zona=");
  ASSERT_EQ(c.leer_texto(), SALUDO);
  // 64 KiB exactly is still a message: the zone it names is handled.
  std::string zona = R"({"t":"zona","zona":")";
  // The opening is 20 bytes and the closing quote and brace 2, so 65'514 letters bring the message
  // to exactly 65'536.
  zona += std::string(64 * 1024 - zona.size() - 2, 'z') + "\"}";
  ASSERT_EQ(zona.size(), 64u * 1024);
  ASSERT_TRUE(c.enviar_texto(zona));
  ASSERT_TRUE(c.enviar_texto(R"({"t":"zona","zona":"barra"})"));
  // Neither the message at the limit nor the one after it may cause a close, so the close further
  // down can only come from the extra byte.
  EXPECT_FALSE(c.cerrada_por_el_par(300ms));
  ASSERT_TRUE(c.enviar_texto(std::string(64 * 1024 + 1, ' ')));
  std::optional<MarcoWs> m;
  while ((m = c.leer_marco(5s)) && m->tipo != MarcoWs::Tipo::cierre) {
  }
  ASSERT_TRUE(m);
  EXPECT_EQ(codigo_de_cierre(*m), 1009u);
  EXPECT_TRUE(esperar([&] { return conexiones(h).empty(); }));
}

TEST(Ws, UnaPaginaQueInundaSeCierraCon1008YLaQueHablaPocoSigue) {
  // 10 a second for 2 s here, in place of 50 for 5.
  HubPrueba h([](OpcionesHub& o) {
    o.opciones_ws.mensajes_por_segundo = 10;
    o.opciones_ws.segundos_de_exceso = 2;
  });
  auto tranquila = abrir(h, "/ws?aparato=tranquila");
  // Held in an optional so that its connection can be dropped halfway through the test while the
  // other stays open.
  std::optional<ClienteWs> inunda(abrir(h, "/ws?aparato=inunda"));
  ASSERT_EQ(tranquila.leer_texto(), SALUDO);
  ASSERT_EQ(inunda->leer_texto(), SALUDO);
  const auto inicio = std::chrono::steady_clock::now();
  std::optional<MarcoWs> cierre;
  // Each round sleeps at least 10 ms, so 400 rounds last over 4 s, well past the 2 s of excess
  // needed. The cap stops the test from running forever if no close comes.
  for (int i = 0; i < 400 && !cierre; ++i) {
    ASSERT_TRUE(inunda->enviar_texto(R"({"t":"zona","zona":""})"));
    // Every 20th round is at least 200 ms apart, so at most 5 a second against the limit of 10.
    if (i % 20 == 0) {  // a few a second
      ASSERT_TRUE(tranquila.enviar_texto(R"({"t":"zona","zona":""})"));
    }
    std::this_thread::sleep_for(10ms);
    // Reads until 2 ms pass without a frame, so the close is noticed soon after it arrives and the
    // flood stops.
    while (auto m = inunda->leer_marco(2ms))
      if (m->tipo == MarcoWs::Tipo::cierre) cierre = m;
  }
  ASSERT_TRUE(cierre) << "never closed";
  EXPECT_EQ(codigo_de_cierre(*cierre), 1008u);
  inunda->enviar_cierre();  // as a browser answers, then closes the connection
  inunda.reset();
  EXPECT_GE(std::chrono::steady_clock::now() - inicio, 1s);  // not on the first busy second
  // Both clients wrote during the same seconds, so this shows that the count is kept for each
  // connection and not for the hub as a whole.
  EXPECT_FALSE(tranquila.cerrada_por_el_par(200ms));
  EXPECT_TRUE(esperar([&] { return conexiones(h).size() == 1; }));
}

}  // namespace
}  // namespace velantro
