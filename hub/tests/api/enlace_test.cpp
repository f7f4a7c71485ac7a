// Pairing against a started hub: by the register's QR invitation (approved at once) and by the
// local key (waiting for approval at the register), the invitation's single use and expiry, the
// rate limit shared by both ways, and one tablet pairing from a real network of its own.
#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "acceso/aparatos.hpp"
#include "comun/secreto.hpp"
#include "soporte/caja_en_marcha.hpp"
#include "soporte/cliente_ws.hpp"
#include "soporte/red_aislada.hpp"

namespace velantro {
namespace {

using namespace pruebas;

// Tests that never store this key's hash leave the hub without a local key, and a key attempt is
// then answered 409 instead of being checked.
constexpr std::string_view CLAVE_LOCAL = "clave-del-local";
// Compared with the raw body, so the exact text counts. The wait reads the full 15 minutes because
// the test clock stands still between the last counted failure and the refused attempt.
constexpr std::string_view BLOQUEO = R"j({"error":"Demasiados intentos: espera 15 minuto(s)"})j";

class Enlace : public CajaEnMarcha {
 protected:
  void poner_clave_local() {
    // Hashed before con is entered, so that nothing but the assignment runs inside it.
    const std::string hash = hash_secreto(CLAVE_LOCAL);
    h().config.con([&](Config& c) { c.clave_hash = hash; });
  }
  // Failed attempts counted for the address in "enlace".
  std::uint32_t fallas(std::string_view ip = IP_TABLETA) {
    return h().intentos.con([&](const auto& t) -> std::uint32_t {
      // The counter is looked up by the pair of "enlace" and the address. An address without an
      // entry reads as 0.
      auto it = t.find(std::pair<std::string, std::string>("enlace", std::string(ip)));
      return it == t.end() ? 0 : it->second.conteo;
    });
  }
  Respuesta enlazar(const Json& cuerpo, std::string_view ip = IP_TABLETA) {
    return pedir("POST", "/api/enlazar", cuerpo, ip);
  }
  // A reply without a token gives "" here instead of throwing.
  static std::string token_de(const Respuesta& r) { return cuerpo_de(r).value("token", ""); }
  static Json error(std::string_view m) { return Json{{"error", m}}; }
};

TEST_F(Enlace, PorQrQuedaAprobadoAlMomento) {
  const std::string codigo = invitacion();
  ASSERT_EQ(codigo.size(), 10u);
  // rfind from position 0 can match nowhere but at the start, so 0 means the link begins with this
  // address and port. The code that follows is not compared.
  EXPECT_EQ(enlace_invitacion(h()).rfind("http://192.168.1.20:" + std::to_string(caja().puerto()) + "/?invita=", 0),
            0u);

  // The invitation decides alone: no local key is set, so a key attempt would get 409, yet the
  // stray "clave" changes nothing. The blanks around the name are dropped before it is stored.
  Respuesta r = enlazar(Json{{"invitacion", codigo}, {"nombre", "  Barra  "}, {"clave", "ignorada"}});
  ASSERT_EQ(r.estado, 200u) << r.cuerpo;
  const std::string token = token_de(r);
  EXPECT_EQ(token.size(), 48u);
  EXPECT_EQ(cuerpo_de(r)["pendiente"], false);

  EXPECT_EQ(cuerpo_de(del_aparato(token, "GET", "/api/sesion")), (Json{{"ok", true}}));
  EXPECT_EQ(del_aparato(token, "GET", "/api/registro").estado, 200u) << "every route is open to it";
  EXPECT_EQ(pedir("GET", "/api/sesion").estado, 401u);
  EXPECT_EQ(cuerpo_de(pedir("GET", "/api/sesion")), error("sin enlace"));
  EXPECT_EQ(cuerpo_de(desde_caja("GET", "/api/sesion")), (Json{{"ok", true}})) << "no token needed";

  const auto guardados = aparatos_guardados();
  ASSERT_EQ(guardados.size(), 1u);
  const Aparato& a = guardados[0];
  EXPECT_EQ(a.nombre, "Barra");
  // The record keeps the token's SHA-256 rather than the token, so the tablet's copy from the
  // reply cannot be read back from here.
  EXPECT_EQ(a.token_hash, sha256_hex(token));
  EXPECT_EQ(a.id.size(), 12u);
  EXPECT_NE(token.substr(0, 12), a.id) << "the id is not a piece of the token";
  // Both times equal the start of the test clock, which nothing in this test advances.
  EXPECT_EQ(a.creado, AHORA_PRUEBA);
  EXPECT_EQ(a.visto, AHORA_PRUEBA);
  EXPECT_TRUE(a.aprobado);
  EXPECT_EQ(a.ip, IP_TABLETA);
}

TEST_F(Enlace, ConLaClaveDelLocalEsperaAprobacionEnLaCaja) {
  poner_clave_local();
  // The socket has to be open before the tablet pairs, since the notice goes out at that moment.
  // The greeting is read off first, or the later read would return it in place of the notice.
  auto ws = ClienteWs::abrir("127.0.0.1", caja().puerto(), "/ws?aparato=caja");
  ASSERT_TRUE(ws.has_value());
  ASSERT_TRUE(ws->leer_texto().has_value());  // the greeting

  const std::string largo = "Tableta de la terraza del fondo, junto al jardín";  // 48 characters
  Respuesta r = enlazar(Json{{"clave", CLAVE_LOCAL}, {"nombre", largo}});
  ASSERT_EQ(r.estado, 200u) << r.cuerpo;
  EXPECT_EQ(cuerpo_de(r)["pendiente"], true);
  const std::string token = token_de(r);
  // Names are cut at 40 characters: the cut falls inside "al" and leaves its "a". The notice below
  // quotes the cut name, not the one sent.
  const std::string guardado = "Tableta de la terraza del fondo, junto a";
  ASSERT_EQ(aparatos_en_memoria().at(0).nombre, guardado);

  auto aviso = ws->leer_texto();
  ASSERT_TRUE(aviso.has_value());
  EXPECT_EQ(
      J(*aviso),
      (Json{{"t", "aviso"},
            {"texto", "📱 «" + guardado + "» quiere enlazarse con la caja: apruébalo en la computadora de la caja"}}));

  // The 403 with "pendiente" lets the tablet tell waiting for approval from having no pairing,
  // which gets 401. On /api/registro the waiting token is worth no more than a missing one.
  Respuesta espera = del_aparato(token, "GET", "/api/sesion");
  EXPECT_EQ(espera.estado, 403u);
  EXPECT_EQ(cuerpo_de(espera),
            (Json{{"error", "Falta que alguien apruebe este aparato en la pantalla de la caja"}, {"pendiente", true}}));
  EXPECT_EQ(del_aparato(token, "GET", "/api/registro").estado, 401u);

  const std::string id = aparatos_en_memoria().at(0).id;
  Respuesta aprobado = desde_caja("POST", "/api/aparatos", Json{{"accion", "aprobar"}, {"id", id}});
  ASSERT_EQ(aprobado.estado, 200u) << aprobado.cuerpo;
  // Approval changes the device's state and not its token, so the tablet goes on with the token
  // from its first reply.
  EXPECT_EQ(cuerpo_de(del_aparato(token, "GET", "/api/sesion")), (Json{{"ok", true}}));
  EXPECT_EQ(del_aparato(token, "GET", "/api/registro").estado, 200u);
  EXPECT_TRUE(aparatos_guardados().at(0).aprobado);
}

TEST_F(Enlace, NombresYClavesRechazadas) {
  poner_clave_local();
  ASSERT_EQ(enlazar(Json{{"clave", CLAVE_LOCAL}, {"nombre", " \t "}}).estado, 200u);
  // One character past the limit: 40 of the 41 are kept and the pairing still succeeds.
  ASSERT_EQ(enlazar(Json{{"clave", CLAVE_LOCAL}, {"nombre", std::string(41, 'x')}}).estado, 200u);
  ASSERT_EQ(enlazar(Json{{"clave", CLAVE_LOCAL}}).estado, 200u);
  const auto a = aparatos_en_memoria();
  EXPECT_EQ(a.at(0).nombre, "Aparato");
  EXPECT_EQ(a.at(1).nombre, std::string(40, 'x'));
  EXPECT_EQ(a.at(2).nombre, "Aparato");

  // A wrong, a missing and an empty key get the same answer, and each counts as a failure.
  for (const Json& cuerpo : {Json{{"clave", "otra"}}, Json::object(), Json{{"clave", ""}}}) {
    Respuesta r = enlazar(cuerpo);
    EXPECT_EQ(r.estado, 401u) << cuerpo;
    EXPECT_EQ(cuerpo_de(r), error(MENSAJE_CLAVE_INCORRECTA));
  }
  // The three good pairings added nothing, and three failures stay below the five that block,
  // which is why none of the attempts above turned into a 429.
  EXPECT_EQ(fallas(), 3u);
  EXPECT_EQ(aparatos_en_memoria().size(), 3u);
}

TEST_F(Enlace, InvitacionEnMinusculasYConBlancos) {
  std::string codigo = invitacion();
  // std::tolower is undefined for negative values other than EOF, and char may be signed, hence
  // the cast through unsigned char.
  for (char& c : codigo) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  Respuesta r = enlazar(Json{{"invitacion", "  " + codigo + "\n"}});
  ASSERT_EQ(r.estado, 200u) << r.cuerpo;
  EXPECT_EQ(cuerpo_de(r)["pendiente"], false);
}

TEST_F(Enlace, InvitacionUsadaOVencida) {
  const std::string codigo = invitacion();
  ASSERT_EQ(enlazar(Json{{"invitacion", codigo}}).estado, 200u);
  Respuesta otra_vez = enlazar(Json{{"invitacion", codigo}});
  EXPECT_EQ(otra_vez.estado, 401u);
  EXPECT_EQ(cuerpo_de(otra_vez), error(MENSAJE_QR_VENCIDO));
  EXPECT_EQ(fallas(), 1u);

  const std::string vieja = invitacion();
  // The clock lands exactly on the code's full duration, and that already counts as expired.
  ahora += DURACION_INVITACION_MS;
  EXPECT_EQ(cuerpo_de(enlazar(Json{{"invitacion", vieja}})), error(MENSAJE_QR_VENCIDO));
  // A reused code and an expired one feed the same counter: one failure from each.
  EXPECT_EQ(fallas(), 2u);
  EXPECT_FALSE(h().invitaciones.con([&](const auto& t) { return t.contains(vieja); })) << "removed by the attempt";
  EXPECT_EQ(aparatos_en_memoria().size(), 1u);
}

TEST_F(Enlace, DosUsosAlMismoTiempoDeUnaInvitacion) {
  for (int ronda = 0; ronda < 20; ++ronda) {
    const std::string codigo = invitacion();
    // Both threads wait here until the other has arrived, so the two requests overlap as closely
    // as possible.
    std::latch salida(2);
    Respuesta r[2];
    std::thread hilos[2];
    for (int i = 0; i < 2; ++i) {
      hilos[i] = std::thread([&, i] {
        salida.arrive_and_wait();
        // Each request has an address of its own: round 0 uses .1 and .2, round 19 uses .39 and
        // .40. With one shared address the losers' failures would add up to five and bring 429 in
        // place of the expected 401.
        r[i] = enlazar(Json{{"invitacion", codigo}}, "192.168.5." + std::to_string(2 * ronda + i + 1));
      });
    }
    for (auto& t : hilos) t.join();
    // Exactly one winner: two 200s would mean that checking the code and using it up are not one
    // step.
    EXPECT_EQ((r[0].estado == 200) + (r[1].estado == 200), 1) << r[0].cuerpo << " " << r[1].cuerpo;
    EXPECT_EQ((r[0].estado == 401) + (r[1].estado == 401), 1);
  }
  EXPECT_EQ(aparatos_en_memoria().size(), 20u);
}

TEST_F(Enlace, SinClaveDelLocalNoSeCuenta) {
  // Seven tries go past the limit of five. If an attempt without a configured key were counted,
  // the sixth would be 429.
  for (int i = 0; i < 7; ++i) {
    Respuesta r = enlazar(Json{{"clave", "cualquiera"}});
    EXPECT_EQ(r.estado, 409u);
    EXPECT_EQ(cuerpo_de(r), error(MENSAJE_SIN_CLAVE_LOCAL));
  }
  EXPECT_EQ(fallas(), 0u);
  EXPECT_EQ(enlazar(Json{{"invitacion", invitacion()}}).estado, 200u) << "the QR still pairs";
}

TEST_F(Enlace, CincoClavesMalasBloqueanTambienElQr) {
  poner_clave_local();
  // The fifth failure is still answered 401; the refusal starts with the sixth attempt.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(enlazar(Json{{"clave", "mala"}}).estado, 401u);
  const std::string codigo = invitacion();
  Respuesta r = enlazar(Json{{"invitacion", codigo}});
  // The limit comes before the credentials: a valid code and, below, the right key are refused
  // alike.
  EXPECT_EQ(r.estado, 429u);
  EXPECT_EQ(r.cuerpo, BLOQUEO);
  EXPECT_EQ(enlazar(Json{{"clave", CLAVE_LOCAL}}).cuerpo, BLOQUEO);
  EXPECT_EQ(enlazar(Json{{"invitacion", codigo}}, "192.168.1.77").estado, 200u)
      << "another address, and the blocked attempt did not use the code up";

  // 15 × 60,000 ms is exactly the announced wait, and at that instant the address may try again.
  ahora += 15 * 60000;
  EXPECT_EQ(enlazar(Json{{"clave", CLAVE_LOCAL}}).estado, 200u);
}

// Without a device token, a network's addresses share one count of four times the address's.
TEST_F(Enlace, LasDireccionesDeUnaRedCuentanJuntas) {
  poner_clave_local();
  // Four addresses with five failures each make 20, the network's limit of 4 × 5. No address goes
  // past its own five, so all 20 are still answered 401.
  for (int i = 0; i < 4; ++i) {
    const std::string ip = "2001:db8:5:1::" + std::to_string(i + 1);
    for (int k = 0; k < 5; ++k) ASSERT_EQ(enlazar(Json{{"clave", "mala"}}, ip).estado, 401u) << ip;
  }
  // This address has no failure of its own. It is refused because it shares the first four groups,
  // 2001:db8:5:1, with the four above; the last request differs in the fourth group and passes.
  EXPECT_EQ(enlazar(Json{{"clave", CLAVE_LOCAL}}, "2001:db8:5:1:ffff::9").cuerpo, BLOQUEO);
  EXPECT_EQ(enlazar(Json{{"invitacion", invitacion()}}, "2001:db8:5:1::77").cuerpo, BLOQUEO);
  EXPECT_EQ(enlazar(Json{{"clave", CLAVE_LOCAL}}, "2001:db8:5:2::1").estado, 200u) << "another network";
}

// Only a wrong key counts: thirty tablets paired at once with the key are never refused as too
// many, and the wrong keys that follow are still counted exactly.
TEST_F(Enlace, LaClaveCorrectaNuncaCuenta) {
  poner_clave_local();
  constexpr int N = 30;
  // Sized before the threads start, so each one writes its own element and nothing reallocates.
  // The elements are read after the joins.
  std::vector<unsigned> estados(N);
  std::latch salida(N);
  std::vector<std::thread> hilos;
  for (int i = 0; i < N; ++i)
    hilos.emplace_back([&, i] {
      salida.arrive_and_wait();
      estados[i] = enlazar(Json{{"clave", CLAVE_LOCAL}, {"nombre", "T" + std::to_string(i)}}).estado;
    });
  for (auto& t : hilos) t.join();
  EXPECT_EQ(std::ranges::count(estados, 429u), 0);
  // A 409 is tolerated beside 200. What matters is that no other status appears and that the
  // failure count stays at zero.
  EXPECT_EQ(std::ranges::count_if(estados, [](unsigned e) { return e == 200u || e == 409u; }), N);
  EXPECT_EQ(fallas(), 0u);
  std::vector<std::thread> malas;
  std::vector<unsigned> otros(12);
  std::latch otra(12);
  for (int i = 0; i < 12; ++i)
    malas.emplace_back([&, i] {
      otra.arrive_and_wait();
      otros[i] = enlazar(Json{{"clave", "mala"}}).estado;
    });
  for (auto& t : malas) t.join();
  // Twelve wrong keys at once split into exactly 5 and 7. If checking the limit and counting the
  // failure were separate steps, more than five could get through before the count caught up.
  EXPECT_EQ(std::ranges::count(otros, 401u), 5);
  EXPECT_EQ(std::ranges::count(otros, 429u), 7);
}

TEST_F(Enlace, SinDireccionEnLaRedNoHayInvitacion) {
  // Without an address there is no link to show, and no code may be left behind that nobody could
  // scan.
  h().fuente_red = red_con(std::nullopt);
  EXPECT_EQ(enlace_invitacion(h()), "");
  EXPECT_TRUE(h().invitaciones.con([](const auto& t) { return t.empty(); }));
}

TEST_F(Enlace, DesdeUnaTabletaEnSuPropiaRed) {
  auto red = RedAislada::crear();
  // GTEST_SKIP returns from the test, so red is not dereferenced below when the network could not
  // be created.
  if (!red) GTEST_SKIP() << "sin permiso para crear un espacio de red (hace falta root)";
  // The link is built from this source, so it has to name the address at which the tablet's side
  // reaches the hub.
  h().fuente_red = red_con(red->ip_caja());
  const std::string enlace = enlace_invitacion(h());
  const std::string prefijo = "http://" + red->ip_caja() + ":" + std::to_string(caja().puerto()) + "/?invita=";
  // Fatal on a mismatch, because substr below takes whatever follows the prefix as the code.
  ASSERT_EQ(enlace.rfind(prefijo, 0), 0u) << enlace;
  const std::string codigo = enlace.substr(prefijo.size());

  const std::string ip = red->ip_caja();
  const std::uint16_t puerto = caja().puerto();
  auto r = red->en_la_tableta([&] {
    return pedir_http(ip, puerto, "POST", "/api/enlazar", Json{{"invitacion", codigo}, {"nombre", "Terraza"}}.dump(),
                      {{"content-type", "application/json"}});
  });
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->estado, 200u) << r->cuerpo;
  const std::string token = J(r->cuerpo).value("token", "");
  // The address comes from the real connection here, not from a parameter of the test as in the
  // cases above.
  EXPECT_EQ(aparatos_guardados().at(0).ip, red->ip_tableta());

  auto sesion = red->en_la_tableta([&] {
    return pedir_http(ip, puerto, "GET", "/api/sesion", "", {{"x-enlace", token}});
  });
  ASSERT_TRUE(sesion.has_value());
  EXPECT_EQ(sesion->estado, 200u) << sesion->cuerpo;
  auto sin_token = red->en_la_tableta([&] { return pedir_http(ip, puerto, "GET", "/api/registro"); });
  ASSERT_TRUE(sin_token.has_value());
  EXPECT_EQ(sin_token->estado, 401u);
}

}  // namespace
}  // namespace velantro
