// The exchange rate: reading the bank's answer, and GET /api/tipo-cambio on a real hub whose
// clock the test holds, against the fake SIE service.
#include "extras/tipo_cambio.hpp"

#include <gtest/gtest.h>

#include <atomic>

#include "soporte/hub_prueba.hpp"
#include "soporte/servicios_prueba.hpp"

namespace velantro {
namespace {

using namespace pruebas;

// Wraps one data entry in the nesting the reader walks: bmx, series, first element, datos. The
// entry is passed whole so that a case can leave out the date or give a number where text is
// expected.
std::string respuesta_sie(const Json& dato) {
  return Json{{"bmx", {{"series", Json::array({Json{{"idSerie", "SF43718"}, {"datos", Json::array({dato})}}})}}}}
      .dump();
}

TEST(LeerTipoCambio, TablaDeRespuestas) {
  struct Caso {
    std::string nombre;
    Json respuesta;
    // When empty, the case must fail with exactly the message in error; when set, error is not
    // looked at.
    std::optional<TipoCambio> valor;
    std::string error;
  };
  auto sie = [](Json dato) { return Json::parse(respuesta_sie(dato)); };
  // Commas are removed before reading, so "1,234.5" becomes 1234.5 and is out of range, and "17,2"
  // becomes 172. Both limits are excluded: 1 and 1000 fail. Blanks are not trimmed, and a JSON
  // number is not accepted. A date with exactly three pieces between slashes is turned round,
  // 15/12/2026 to 2026-12-15, without checking the pieces, so "aa//c" gives "c--aa"; other dates
  // stay as they came.
  const std::vector<Caso> casos = {
      {"normal", sie({{"dato", "17.2345"}, {"fecha", "15/12/2026"}}), TipoCambio{"2026-12-15", 17.2345}, ""},
      {"coma de miles", sie({{"dato", "1,234.5"}, {"fecha", "1/2/3"}}), std::nullopt, std::string(FUERA_DE_RANGO)},
      {"coma que sobra", sie({{"dato", "17,2"}, {"fecha", "x"}}), TipoCambio{"x", 172}, ""},
      {"marca de sin dato", sie({{"dato", "N/E"}, {"fecha", "15/12/2026"}}), std::nullopt, std::string(DATO_ILEGIBLE)},
      {"dato vacío", sie({{"dato", ""}}), std::nullopt, std::string(DATO_ILEGIBLE)},
      {"dato con blancos", sie({{"dato", " 17.5"}}), std::nullopt, std::string(DATO_ILEGIBLE)},
      {"dato numérico", sie({{"dato", 17.5}}), std::nullopt, std::string(DATO_ILEGIBLE)},
      {"sin series", Json{{"bmx", Json::object()}}, std::nullopt, std::string(DATO_ILEGIBLE)},
      {"datos vacíos", Json{{"bmx", {{"series", Json::array({Json{{"datos", Json::array()}}})}}}}, std::nullopt,
       std::string(DATO_ILEGIBLE)},
      {"exactamente 1", sie({{"dato", "1"}}), std::nullopt, std::string(FUERA_DE_RANGO)},
      {"exactamente 1000", sie({{"dato", "1000"}}), std::nullopt, std::string(FUERA_DE_RANGO)},
      {"fecha sin piezas", sie({{"dato", "20"}, {"fecha", "2026-12-15"}}), TipoCambio{"2026-12-15", 20}, ""},
      {"fecha de cuatro piezas", sie({{"dato", "20"}, {"fecha", "1/2/3/4"}}), TipoCambio{"1/2/3/4", 20}, ""},
      {"piezas sin validar", sie({{"dato", "20"}, {"fecha", "aa//c"}}), TipoCambio{"c--aa", 20}, ""},
      {"fecha ausente", sie({{"dato", "20"}}), TipoCambio{"", 20}, ""},
  };
  for (const Caso& c : casos) {
    auto r = leer_tipo_cambio(c.respuesta);
    if (c.valor) {
      // Must be an ASSERT: the lines below read the value, which does not exist when r holds an
      // error.
      ASSERT_TRUE(r) << c.nombre << ": " << r.error().mensaje;
      EXPECT_EQ(r->fecha, c.valor->fecha) << c.nombre;
      EXPECT_EQ(r->valor, c.valor->valor) << c.nombre;
    } else {
      ASSERT_FALSE(r) << c.nombre;
      EXPECT_EQ(r.error().mensaje, c.error) << c.nombre;
    }
  }
}

// A hub on the test's clock whose SIE address is a space of the fakes.
class TipoCambioHub : public ::testing::Test {
 protected:
  // Builds the hub, replacing an earlier one. extra goes in after the bank's address, so a test
  // may override that too. A token of nullopt means none is saved, which is different from an
  // empty one.
  void arrancar(VariablesEntorno extra = {}, std::optional<std::string> token = std::string(TOKEN_BANXICO),
                std::string sufijo = "") {
    hub_.emplace([&](OpcionesHub& o) {
      // The hub reads the time from ahora_ on each call, so a test moves the clock by assigning to
      // it, with no waiting.
      o.reloj = [this] { return ahora_.load(); };
      o.servicios.entorno->insert_or_assign("VELANTRO_BANXICO_URL", espacio_.base() + sufijo);
      for (auto& [k, v] : extra) o.servicios.entorno->insert_or_assign(k, v);
      o.servicios.ca = ca_falsos();
      o.servicios.tipo_cambio = std::chrono::milliseconds(3000);
    });
    // Set on the hub's live configuration once it is built, and before the first request.
    hub_->estado().config.con([&](Config& c) { c.banxico_token = token; });
  }
  // Throws when there is no answer because gtest's ASSERT macros cannot be used in a function that
  // returns a value. Each body is also searched for secrets, so no answer may carry the bank's
  // token.
  std::pair<unsigned, Json> pedir() {
    auto r = hub_->pedir("GET", "/api/tipo-cambio");
    if (!r) throw std::runtime_error("sin respuesta del hub");
    EXPECT_TRUE(sin_secretos(r->cuerpo)) << r->cuerpo;
    return {r->estado, Json::parse(r->cuerpo)};
  }
  void guion_dato(std::string dato, std::string fecha = "15/12/2026") {
    espacio_.guion({{"servicio", "banxico"},
                    {"respuesta", {{"estado", 200}, {"cuerpo", respuesta_sie({{"dato", dato}, {"fecha", fecha}})}}}});
  }

  // Milliseconds since 1970, here 2026-03-07 20:05:30 UTC. Atomic because the hub's threads read
  // it while the test writes. It is declared before hub_, so the hub is destroyed first and its
  // clock does not read a dead member.
  std::atomic<std::int64_t> ahora_{1'772'913'930'000};
  Espacio espacio_ = Espacio::nuevo();
  std::optional<HubPrueba> hub_;
};

TEST_F(TipoCambioHub, LaCacheDuraTreintaMinutos) {
  arrancar();
  const std::int64_t t0 = ahora_;
  auto [e1, j1] = pedir();
  EXPECT_EQ(e1, 200u);
  EXPECT_EQ(j1, (Json{{"fecha", "2026-12-15"}, {"valor", 17.2345}}));
  ASSERT_EQ(espacio_.peticiones("banxico").size(), 1u);

  // One millisecond short of 30 minutes: the answer carries the cache mark and the bank's request
  // count stays at 1.
  ahora_ = t0 + 1'799'999;
  auto [e2, j2] = pedir();
  EXPECT_EQ(e2, 200u);
  EXPECT_EQ(j2, (Json{{"cache", true}, {"fecha", "2026-12-15"}, {"valor", 17.2345}}));
  EXPECT_EQ(espacio_.peticiones("banxico").size(), 1u);

  // At 30 minutes the service is asked again, and a failure there is not covered by the old value.
  ahora_ = t0 + 1'800'000;
  // Call 2 is the first one after expiry. Its failure must reach the client and must not be
  // cached, which the following request shows by getting a fresh value with no cache mark.
  espacio_.guion({{"servicio", "banxico"}, {"llamada", 2}, {"respuesta", {{"estado", 500}}}});
  auto [e3, j3] = pedir();
  EXPECT_EQ(e3, 502u);
  EXPECT_EQ(j3, (Json{{"error", "Banxico respondió 500 Internal Server Error"}}));
  auto [e4, j4] = pedir();
  EXPECT_EQ(e4, 200u);
  EXPECT_FALSE(j4.contains("cache"));
  // The first request, the failed one and the one after it; the cached answer added none.
  EXPECT_EQ(espacio_.peticiones("banxico").size(), 3u);
}

TEST_F(TipoCambioHub, LaPeticionQueRecibeElBanco) {
  // Three slashes at the end of the configured address; the destination compared below has none of
  // them, so they are trimmed.
  arrancar({}, std::string(TOKEN_BANXICO), "///");
  ASSERT_EQ(pedir().first, 200u);
  auto ps = espacio_.peticiones("banxico");
  ASSERT_EQ(ps.size(), 1u);
  EXPECT_EQ(ps[0].metodo, "GET");
  EXPECT_EQ(ps[0].destino, "/e/" + espacio_.id() + std::string(RUTA_SF43718));
  EXPECT_EQ(*ps[0].cabecera("bmx-token"), TOKEN_BANXICO);
  EXPECT_EQ(*ps[0].cabecera("accept"), "application/json");
}

TEST_F(TipoCambioHub, SinTokenNoSePreguntaNada) {
  arrancar({}, std::nullopt);
  // 503 because the hub itself is not set up, whereas faults of the bank give 502. The empty
  // request list at the end shows that it did not even ask.
  EXPECT_EQ(pedir(), (std::pair<unsigned, Json>{503, Json{{"error", std::string(SIN_TOKEN_BANXICO)}}}));
  // An empty saved token stays empty: the variable does not stand in for it.
  hub_->estado().config.con([](Config& c) { c.banxico_token = ""; });
  EXPECT_EQ(pedir().first, 503u);
  EXPECT_TRUE(espacio_.peticiones().empty());
}

TEST_F(TipoCambioHub, ElTokenDeLaVariable) {
  // With nothing saved in the configuration, the environment variable supplies the token.
  arrancar({{"VELANTRO_BANXICO_TOKEN", "token-de-la-variable"}}, std::nullopt);
  ASSERT_EQ(pedir().first, 200u);
  auto ps = espacio_.peticiones("banxico");
  ASSERT_EQ(ps.size(), 1u);
  EXPECT_EQ(*ps[0].cabecera("bmx-token"), "token-de-la-variable");
}

TEST_F(TipoCambioHub, RespuestasDelBancoQueNoSirven) {
  arrancar();
  struct Caso {
    Json respuesta;
    std::string error;
  };
  // Each row is a different stage that can fail: the status, the JSON, the reading of the value,
  // its range, and the size. The last body is one byte over 1048576, so it tests the limit itself.
  for (const Caso& c :
       {Caso{{{"estado", 401}, {"cuerpo", "{}"}}, "Banxico respondió 401 Unauthorized"},
        Caso{{{"estado", 200}, {"cuerpo", "<xml/>"}}, std::string(saliente::NO_JSON)},
        Caso{{{"estado", 200}, {"cuerpo", respuesta_sie({{"dato", "N/E"}})}}, std::string(DATO_ILEGIBLE)},
        Caso{{{"estado", 200}, {"cuerpo", respuesta_sie({{"dato", "1000"}})}}, std::string(FUERA_DE_RANGO)},
        Caso{{{"estado", 200}, {"cuerpo", std::string(1024 * 1024 + 1, ' ')}}, "La respuesta pasa de 1048576 bytes"}}) {
    // A new space and a new hub for each row, so that no script, recorded request or cached value
    // passes from one to the next. The old hub goes first because its address points at the old
    // space.
    Espacio e = Espacio::nuevo();
    hub_.reset();
    espacio_ = e;
    arrancar();
    espacio_.guion({{"servicio", "banxico"}, {"respuesta", c.respuesta}});
    EXPECT_EQ(pedir(), (std::pair<unsigned, Json>{502, Json{{"error", c.error}}}));
  }
  // A thousands comma is taken out before reading.
  hub_.reset();
  espacio_ = Espacio::nuevo();
  arrancar();
  guion_dato("1,7.5", "1/2/2027");
  // "1,7.5" loses its comma and reads 17.5. The date pieces are only reordered, not padded, hence
  // 2027-2-1.
  EXPECT_EQ(pedir().second, (Json{{"fecha", "2027-2-1"}, {"valor", 17.5}}));
}

}  // namespace
}  // namespace velantro
