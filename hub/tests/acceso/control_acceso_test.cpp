/*
 * Sends hand-made requests through a router with the access layer on top and checks which of them
 * reach a handler. Acceso_ builds that router with an approved and a pending device; tables then
 * vary the caller, the Host and the Origin, while single tests follow tokens, last-seen records
 * and the published list. A count of handled requests shows whether the layer stopped one before
 * the handler. gtest builds a new fixture for each test and each table row, so neither the count
 * nor the devices carry over.
 */
#include "acceso/control_acceso.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "soporte/estado_prueba.hpp"

namespace velantro {
namespace {

using pruebas::cuerpo_de;
using pruebas::EstadoPrueba;

constexpr std::string_view TOKEN_APROBADO = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
constexpr std::string_view TOKEN_PENDIENTE = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
constexpr std::string_view TOKEN_DESCONOCIDO = "cccccccccccccccccccccccccccccccccccccccccccccccc";

// A router with one route per access class and a fallback that serves the page; every route
// echoes what the layer attached.
class Acceso_ : public ::testing::Test {
 protected:
  Acceso_() : e(false) {
    e.aparato("tab-aprobada", std::string(TOKEN_APROBADO), true);
    e.aparato("tab-pendien", std::string(TOKEN_PENDIENTE), false);
    Router r;
    // Gives back the record the layer attached, or null when there is none, so a test can read
    // from the answer what a handler would see. The capture of `this` holds because the router is
    // a member of the same fixture.
    auto eco = [this](Peticion& p) {
      ++atendidas;
      Json a = nullptr;
      if (p.acceso)
        a = Json{{"aparato", p.acceso->aparato ? Json(*p.acceso->aparato) : Json(nullptr)},
                 {"desdeCaja", p.acceso->desde_caja},
                 {"ip", p.acceso->ip}};
      return respuesta_json(200, Json{{"acceso", a}});
    };
    // An empty policy asks a remote caller for an approved device, sin_enlace lets it in unpaired
    // and solo_caja keeps the route for the register.
    const std::vector<std::tuple<std::string, std::string, PoliticaRuta>> rutas{
        {"GET", "/api/info", {.sin_enlace = true}},
        {"GET", "/api/sesion", {.sin_enlace = true}},
        {"POST", "/api/ops", {}},
        {"GET", "/api/config", {.solo_caja = true}},
        {"GET", "/ws", {}}};
    for (const auto& [m, ruta, politica] : rutas) r.ruta(m, ruta, eco, politica);
    // Takes whatever no route matches, including unknown /api/ paths. It answers HTML without the
    // record, which is how the matrix test tells it from the echo.
    r.respaldo([this](Peticion&) {
      ++atendidas;
      Respuesta res;
      res.poner_cabecera("content-type", "text/html; charset=utf-8");
      res.cuerpo = "<!doctype html>";
      return res;
    });
    // Covers the fallback as well as the routes: a page asked for with a foreign Host is refused
    // too.
    r.capa(control_acceso(e.hub()));
    // The handlers captured `this` and not the local router, so moving it leaves them valid.
    router = std::move(r);
  }

  // Takes its own copy, because the router works on a request it may change, such as by attaching
  // the record.
  Respuesta pedir(Peticion p) { return router.atender(p); }

  EstadoPrueba e;
  Router router;
  // Raised by the echo and by the fallback; still 0 after a request means that the layer answered
  // it.
  int atendidas = 0;
};

// --- The matrix: caller × path, for a loopback and a remote peer. ---

enum class Quien { sin_token, aprobado, pendiente, token_desconocido, host_ajeno, origen_ajeno };

struct Esperado {
  unsigned estado;
  std::string_view error;  // "" for an answer of the handler or the page
};

constexpr Esperado OK{200, ""};
// 401 is for a caller without an approved device. 403 is for one that is turned away whatever its
// token, because of the route, the Origin or the Host.
constexpr Esperado SIN_ENLACE{401, MENSAJE_SIN_ENLACE};
constexpr Esperado SOLO_CAJA{403, MENSAJE_SOLO_CAJA};
constexpr Esperado ORIGEN{403, MENSAJE_ORIGEN};
constexpr Esperado HOST{403, MENSAJE_HOST};  // plain text

// The same request is sent from both kinds of peer, so a row holds two expected answers.
struct CasoMatriz {
  const char* nombre;
  Quien quien;
  const char* metodo;
  const char* ruta;
  Esperado caja;    // peer 127.0.0.1 or ::1
  Esperado remoto;  // peer ::ffff:127.0.0.1 or a LAN address
};

// At the register the token makes no difference; a foreign Host or Origin is refused even there.
// From outside, a pending or unknown token counts as none, so a register-only route gives 401 and
// not 403. "/api/info/" is not the exempt "/api/info", and neither it nor "/api/nada" falls
// through to the page without a token. The names become part of gtest names, so they need to be
// unique and made of letters, digits and underscores.
const CasoMatriz MATRIZ[] = {
    {"SinToken_Exenta", Quien::sin_token, "GET", "/api/info", OK, OK},
    {"SinToken_Aparato", Quien::sin_token, "POST", "/api/ops", OK, SIN_ENLACE},
    {"SinToken_SoloCaja", Quien::sin_token, "GET", "/api/config", OK, SIN_ENLACE},
    {"SinToken_Pagina", Quien::sin_token, "GET", "/index.html", OK, OK},
    {"SinToken_Ws", Quien::sin_token, "GET", "/ws", OK, SIN_ENLACE},
    {"SinToken_ApiSinRuta", Quien::sin_token, "GET", "/api/nada", OK, SIN_ENLACE},
    {"SinToken_BarraFinal", Quien::sin_token, "GET", "/api/info/", OK, SIN_ENLACE},
    {"Aprobado_Exenta", Quien::aprobado, "GET", "/api/info", OK, OK},
    {"Aprobado_Aparato", Quien::aprobado, "POST", "/api/ops", OK, OK},
    {"Aprobado_SoloCaja", Quien::aprobado, "GET", "/api/config", OK, SOLO_CAJA},
    {"Aprobado_Pagina", Quien::aprobado, "GET", "/index.html", OK, OK},
    {"Aprobado_Ws", Quien::aprobado, "GET", "/ws", OK, OK},
    {"Pendiente_Exenta", Quien::pendiente, "GET", "/api/sesion", OK, OK},
    {"Pendiente_Aparato", Quien::pendiente, "POST", "/api/ops", OK, SIN_ENLACE},
    {"Pendiente_SoloCaja", Quien::pendiente, "GET", "/api/config", OK, SIN_ENLACE},
    {"Pendiente_Pagina", Quien::pendiente, "GET", "/index.html", OK, OK},
    {"Pendiente_Ws", Quien::pendiente, "GET", "/ws", OK, SIN_ENLACE},
    {"Desconocido_Exenta", Quien::token_desconocido, "GET", "/api/info", OK, OK},
    {"Desconocido_Aparato", Quien::token_desconocido, "POST", "/api/ops", OK, SIN_ENLACE},
    {"Desconocido_SoloCaja", Quien::token_desconocido, "GET", "/api/config", OK, SIN_ENLACE},
    {"Desconocido_Ws", Quien::token_desconocido, "GET", "/ws", OK, SIN_ENLACE},
    {"HostAjeno_Exenta", Quien::host_ajeno, "GET", "/api/info", HOST, HOST},
    {"HostAjeno_Aparato", Quien::host_ajeno, "POST", "/api/ops", HOST, HOST},
    {"HostAjeno_SoloCaja", Quien::host_ajeno, "GET", "/api/config", HOST, HOST},
    {"HostAjeno_Pagina", Quien::host_ajeno, "GET", "/index.html", HOST, HOST},
    {"HostAjeno_Ws", Quien::host_ajeno, "GET", "/ws", HOST, HOST},
    {"OrigenAjeno_Exenta", Quien::origen_ajeno, "GET", "/api/info", ORIGEN, ORIGEN},
    {"OrigenAjeno_Aparato", Quien::origen_ajeno, "POST", "/api/ops", ORIGEN, ORIGEN},
    {"OrigenAjeno_SoloCaja", Quien::origen_ajeno, "GET", "/api/config", ORIGEN, ORIGEN},
    {"OrigenAjeno_Pagina", Quien::origen_ajeno, "GET", "/index.html", ORIGEN, ORIGEN},
    {"OrigenAjeno_Ws", Quien::origen_ajeno, "GET", "/ws", ORIGEN, ORIGEN},
};

// A peer address and whether the layer must take it for the register.
struct Par {
  const char* nombre;
  const char* ip;
  bool caja;
};
// An IPv4 loopback address written inside IPv6 counts as remote, unlike the two plain loopback
// forms.
const Par PARES[] = {{"V4Loopback", "127.0.0.1", true},
                     {"V6Loopback", "::1", true},
                     {"V4EnV6", "::ffff:127.0.0.1", false},
                     {"Lan", "192.168.1.40", false}};

// Joins the fixture to the parameter, so each pairing of a row and an address runs with a router
// and a count of its own.
class Matriz : public Acceso_, public ::testing::WithParamInterface<std::tuple<CasoMatriz, Par>> {};

TEST_P(Matriz, RespondeSegunQuienYDonde) {
  const auto& [c, par] = GetParam();
  Cabeceras cab;
  // The foreign Host and Origin go with the approved token, so a refusal can come only from that
  // header.
  switch (c.quien) {
    case Quien::aprobado: cab.emplace_back("x-enlace", std::string(TOKEN_APROBADO)); break;
    case Quien::pendiente: cab.emplace_back("x-enlace", std::string(TOKEN_PENDIENTE)); break;
    case Quien::token_desconocido: cab.emplace_back("x-enlace", std::string(TOKEN_DESCONOCIDO)); break;
    case Quien::host_ajeno:
      cab.emplace_back("host", "ejemplo.com:8765");
      cab.emplace_back("x-enlace", std::string(TOKEN_APROBADO));
      break;
    case Quien::origen_ajeno:
      cab.emplace_back("origin", "http://otro.example");
      cab.emplace_back("x-enlace", std::string(TOKEN_APROBADO));
      break;
    case Quien::sin_token: break;
  }
  Respuesta r = pedir(EstadoPrueba::peticion(c.metodo, c.ruta, par.ip, cab));
  const Esperado& esperado = par.caja ? c.caja : c.remoto;
  EXPECT_EQ(r.estado, esperado.estado);
  if (esperado.estado == 200) {
    // Exactly one handler ran, either the echo or the fallback.
    EXPECT_EQ(atendidas, 1);
    // /api/ and /ws get the record; the page does not.
    if (r.cabecera("content-type") && *r.cabecera("content-type") == "application/json") {
      EXPECT_EQ(cuerpo_de(r)["acceso"]["desdeCaja"], par.caja);
      EXPECT_EQ(cuerpo_de(r)["acceso"]["ip"], par.ip);
    }
  } else {
    EXPECT_EQ(atendidas, 0) << "a refused request must not reach the handler";
    // A refusal by Host is the bare message as text; the other refusals wrap theirs in a JSON
    // error.
    if (&esperado == &HOST || esperado.error == MENSAJE_HOST) {
      EXPECT_EQ(r.cuerpo, MENSAJE_HOST);
      // Stops here if the header is missing, since the next line dereferences it.
      ASSERT_NE(r.cabecera("content-type"), nullptr);
      EXPECT_EQ(*r.cabecera("content-type"), "text/plain; charset=utf-8");
    } else {
      EXPECT_EQ(cuerpo_de(r), (Json{{"error", esperado.error}}));
      EXPECT_EQ(*r.cabecera("content-type"), "application/json");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Todos, Matriz, ::testing::Combine(::testing::ValuesIn(MATRIZ), ::testing::ValuesIn(PARES)),
                         [](const auto& info) {
                           // Joins both names, as in SinToken_Ws_Lan, so a failure tells the row
                           // and the address.
                           return std::string(std::get<0>(info.param).nombre) + "_" + std::get<1>(info.param).nombre;
                         });

// --- Host values. ---

struct CasoHost {
  const char* nombre;
  const char* host;  // nullptr: no Host header
  bool pasa;
};

const CasoHost HOSTS[] = {
    {"LocalhostMayusculas", "LOCALHOST:8765", true},
    {"Ipv4ConPuerto", "127.0.0.1:8765", true},
    {"Ipv6EntreCorchetes", "[::1]:8765", true},
    {"Ipv6SinCerrar", "[::1", true},
    {"IpLanSinPuerto", "192.168.1.20", true},
    {"HostVista", "velantro.localhost", true},
    {"HostVistaMayusculasConPuerto", "VELANTRO.localhost:8765", true},
    {"SinHost", nullptr, true},
    {"Vacio", "", true},
    {"NoAsciiSeSalta", "caj\xC3\xA1:8765", true},
    {"OtroSitio", "ejemplo.com:8765", false},
    {"Ipv6SinCorchetes", "::1", false},
    {"ParecidoALocalhost", "localhost.ejemplo.com", false},
    {"OctetoFueraDeRango", "256.1.1.1:8765", false},
    {"SubdominioDeVista", "x.velantro.localhost", false},
};

class Hosts : public Acceso_, public ::testing::WithParamInterface<CasoHost> {};

TEST_P(Hosts, SoloNombresLocalesODirecciones) {
  const auto& c = GetParam();
  // An API route and a page path, both from loopback, where no token is needed and only the Host
  // can cause a refusal.
  for (const char* ruta : {"/api/info", "/app.js"}) {
    Peticion p = EstadoPrueba::peticion("GET", ruta, "127.0.0.1");
    // Removes the Host the helper may have put in, so that the case's own is the only one. The
    // test below is on the pointer: "" is sent as an empty header, while nullptr sends none.
    std::erase_if(p.cabeceras, [](const auto& h) { return h.first == "host"; });
    if (c.host) p.cabeceras.emplace_back("host", c.host);
    Respuesta r = pedir(std::move(p));
    if (c.pasa) {
      EXPECT_EQ(r.estado, 200u) << ruta;
    } else {
      EXPECT_EQ(r.estado, 403u) << ruta;
      EXPECT_EQ(r.cuerpo, MENSAJE_HOST) << ruta;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Todos, Hosts, ::testing::ValuesIn(HOSTS), [](const auto& i) { return i.param.nombre; });

// --- Origin: exact origins pass; "null" and look-alikes only where nothing changes. ---

struct CasoOrigen {
  const char* nombre;
  const char* host;    // nullptr: no Host header
  const char* origen;  // nullptr: no Origin header
  bool pagina;         // GET /app.js
  bool consulta;       // GET /api/info
  bool cambio;         // POST /api/ops
  bool ws;             // GET /ws
};

// An http or https origin equal to the Host, port included, passes everywhere, and so does the
// exact lowercase velantro.localhost. Host port 9000 against origin port 8765 is refused
// everywhere, as is another site or an origin with no Host to compare. Between them are "null",
// look-alikes, other schemes and non-ASCII text: these may load the page and read, but not POST or
// open /ws.
const CasoOrigen ORIGENES[] = {
    {"SinOrigen", "192.168.1.20:8765", nullptr, true, true, true, true},
    {"MismoHost", "192.168.1.20:8765", "http://192.168.1.20:8765", true, true, true, true},
    {"MismoHostHttpsMayusculas", "192.168.1.20:8765", "HTTPS://192.168.1.20:8765", true, true, true, true},
    {"OtroPuerto", "192.168.1.20:9000", "http://192.168.1.20:8765", false, false, false, false},
    {"Vista", "192.168.1.20:8765", "http://velantro.localhost", true, true, true, true},
    {"VistaHttps", "192.168.1.20:8765", "https://velantro.localhost", true, true, true, true},
    {"VistaMayusculasOtroHost", "192.168.1.20:8765", "http://VELANTRO.LOCALHOST", false, false, false, false},
    {"VistaMayusculasMismoHost", "VELANTRO.LOCALHOST", "http://VELANTRO.LOCALHOST", true, true, true, true},
    {"Null", "192.168.1.20:8765", "null", true, true, false, false},
    {"ParecidoAVista", "192.168.1.20:8765", "http://velantro.localhost.malo.example", true, true, false, false},
    {"VistaConPuerto", "192.168.1.20:8765", "http://velantro.localhost:9999", true, true, false, false},
    {"OtroEsquemaMismoHost", "192.168.1.20:8765", "ftp://192.168.1.20:8765", true, true, false, false},
    {"NoAscii", "192.168.1.20:8765", "http://caj\xC3\xA1", true, true, false, false},
    {"SinHostConOrigen", nullptr, "http://192.168.1.20", false, false, false, false},
    {"OtroSitio", "192.168.1.20:8765", "http://otro.example", false, false, false, false},
};

class Origenes : public Acceso_, public ::testing::WithParamInterface<CasoOrigen> {};

// The same pair is tried on four requests, since the answer depends on the method and the path as
// well as on the Origin.
TEST_P(Origenes, DecideSegunLoQueLaPeticionPuedeHacer) {
  const auto& c = GetParam();
  struct Intento {
    const char* metodo;
    const char* ruta;
    bool pasa;
  };
  for (const auto& i : {Intento{"GET", "/app.js", c.pagina}, Intento{"GET", "/api/info", c.consulta},
                        Intento{"POST", "/api/ops", c.cambio}, Intento{"GET", "/ws", c.ws}}) {
    // The token is approved and the peer is a tablet, so the routes used here would all let it in
    // and only the Origin is left to refuse.
    Cabeceras cab{{"x-enlace", std::string(TOKEN_APROBADO)}};
    if (c.host) cab.emplace_back("host", c.host);
    if (c.origen) cab.emplace_back("origin", c.origen);
    Peticion p = EstadoPrueba::peticion(i.metodo, i.ruta, std::string(pruebas::IP_TABLETA), cab);
    if (!c.host) std::erase_if(p.cabeceras, [](const auto& h) { return h.first == "host"; });
    Respuesta r = pedir(std::move(p));
    if (i.pasa) {
      EXPECT_EQ(r.estado, 200u) << i.metodo << " " << i.ruta;
    } else {
      EXPECT_EQ(r.estado, 403u) << i.metodo << " " << i.ruta;
      // The page path is refused with the JSON error too, unlike a refusal by Host.
      EXPECT_EQ(cuerpo_de(r), (Json{{"error", MENSAJE_ORIGEN}})) << i.metodo << " " << i.ruta;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Todos, Origenes, ::testing::ValuesIn(ORIGENES), [](const auto& i) { return i.param.nombre; });

// --- Device token, Acceso and vistos. ---

TEST_F(Acceso_, TokenDeLaConsultaSinDecodificar) {
  // The stored token contains the percent sign itself, so it matches only if the query is compared
  // as it came.
  e.aparato("tab-rara", "ab%2Fcd", true);
  // The first `enlace` counts, even behind another parameter; the second one is ignored.
  Respuesta r = pedir(EstadoPrueba::peticion("GET", "/ws?zona=caja&enlace=ab%2Fcd&enlace=otro"));
  EXPECT_EQ(r.estado, 200u);
  EXPECT_EQ(cuerpo_de(r)["acceso"]["aparato"], "tab-rara");
  // Decoded, it names nothing.
  e.aparato("tab-decodificada", "ab/cd", true);
  // Now a device exists whose token is the decoded text, and the answer must still name the first
  // one.
  Respuesta r2 = pedir(EstadoPrueba::peticion("GET", "/ws?enlace=ab%2Fcd"));
  EXPECT_EQ(cuerpo_de(r2)["acceso"]["aparato"], "tab-rara");
}

// An empty header is still a header: it counts as the token given, so the approved token in the
// query does not help and the answer is 401.
TEST_F(Acceso_, CabeceraVaciaNoConsultaLaConsulta) {
  std::string destino = "/api/ops?enlace=" + std::string(TOKEN_APROBADO);
  EXPECT_EQ(pedir(EstadoPrueba::peticion("POST", destino, std::string(pruebas::IP_TABLETA), {{"x-enlace", ""}})).estado,
            401u);
  // An unreadable header counts as absent: the query is consulted.
  EXPECT_EQ(
      pedir(EstadoPrueba::peticion("POST", destino, std::string(pruebas::IP_TABLETA), {{"x-enlace", "\x01"}})).estado,
      200u);
}

// The register gets in by its address although the token is of a pending device. The record still
// names that device, so a handler sees both facts.
TEST_F(Acceso_, LaCajaConTokenLlevaElAparato) {
  Respuesta r =
      pedir(EstadoPrueba::peticion("POST", "/api/ops", "127.0.0.1", {{"x-enlace", std::string(TOKEN_PENDIENTE)}}));
  EXPECT_EQ(r.estado, 200u);
  EXPECT_EQ(cuerpo_de(r)["acceso"], (Json{{"aparato", "tab-pendien"}, {"desdeCaja", true}, {"ip", "127.0.0.1"}}));
}

// The last-seen record follows the token and not the outcome: the 401 renews it just as the 200
// did.
TEST_F(Acceso_, VistosSeRenuevaAunqueSeRechace) {
  const Cabeceras token{{"x-enlace", std::string(TOKEN_PENDIENTE)}};
  EXPECT_EQ(pedir(EstadoPrueba::peticion("GET", "/api/sesion", "192.168.1.41", token)).estado, 200u);
  // Without this step both visits would have the same time and the renewal could not be seen.
  e.ahora += 5000;
  EXPECT_EQ(pedir(EstadoPrueba::peticion("POST", "/api/ops", "192.168.1.42", token)).estado, 401u);
  auto vistos = e.estado().vistos.copia();
  // Two visits by one device leave one entry, with the later one written over the earlier.
  ASSERT_EQ(vistos.size(), 1u);
  EXPECT_EQ(vistos["tab-pendien"].hora, pruebas::INICIO_PRUEBA + 5000);
  EXPECT_EQ(vistos["tab-pendien"].ip, "192.168.1.42");
  // A page request looks at no token.
  EXPECT_EQ(pedir(EstadoPrueba::peticion("GET", "/", "192.168.1.43", token)).estado, 200u);
  // Still .42 and not .43, so the page request left no mark.
  EXPECT_EQ(e.estado().vistos.copia()["tab-pendien"].ip, "192.168.1.42");
}

// The same token goes from 200 to 401 on the same router, with no restart in between. The
// publication inside the change is what brings the removal to the layer.
TEST_F(Acceso_, UnAparatoQuitadoPierdeElAccesoEnSeguida) {
  const Cabeceras token{{"x-enlace", std::string(TOKEN_APROBADO)}};
  EXPECT_EQ(pedir(EstadoPrueba::peticion("POST", "/api/ops", std::string(pruebas::IP_TABLETA), token)).estado, 200u);
  e.estado().config.con([&](Config& c) {
    std::erase_if(c.aparatos, [](const Aparato& a) { return a.id == "tab-aprobada"; });
    publicar_aparatos(e.estado(), c.aparatos);
  });
  EXPECT_EQ(pedir(EstadoPrueba::peticion("POST", "/api/ops", std::string(pruebas::IP_TABLETA), token)).estado, 401u);
}

// Nothing has been published in this test at the first read, so the list has to come from the
// configuration itself.
TEST(AparatosVigentes, AntesDePublicarLeeLaConfiguracion) {
  EstadoPrueba e(false);
  e.estado().config.con([](Config& c) { c.aparatos.push_back(Aparato{"a1", "A", sha256_hex("t"), 1, 1, true, "x"}); });
  auto lista = aparatos_vigentes(e.estado());
  ASSERT_EQ(lista->size(), 1u);
  EXPECT_EQ((*lista)[0].id, "a1");
  // Later changes reach the layer only through a publication.
  e.estado().config.con([&](Config& c) {
    c.aparatos.clear();
    // From here on the published list is what counts. It is empty, and the device read before must
    // be gone.
    publicar_aparatos(e.estado(), c.aparatos);
  });
  EXPECT_TRUE(aparatos_vigentes(e.estado())->empty());
}

// --- The page's policy header. ---

struct CasoCsp {
  const char* nombre;
  const char* ruta;
  const char* tipo;  // content type the inner answer carries (nullptr: none)
  // True expects CSP_HTML in place of the handler's own header, false expects that header
  // untouched.
  bool politica;
};

// Both the type and the path decide. "text/html" counts with or without a charset but only in
// lowercase, and under /api/ or on /ws even HTML keeps its own header.
const CasoCsp CSPS[] = {
    {"PaginaHtml", "/", "text/html; charset=utf-8", true},
    {"HtmlExacto", "/index.html", "text/html", true},
    {"Script", "/app.js", "application/javascript", false},
    {"MayusculasNo", "/x.html", "TEXT/HTML", false},
    {"SinTipo", "/x", nullptr, false},
    {"HtmlBajoApi", "/api/info", "text/html", false},
    {"HtmlEnWs", "/ws", "text/html", false},
};

class Csp : public ::testing::TestWithParam<CasoCsp> {};

TEST_P(Csp, SoloEnPaginasHtmlFueraDeApi) {
  const auto& c = GetParam();
  EstadoPrueba e(false);
  Router r;
  // One handler serves both routes and the fallback, so the path is the only difference the layer
  // sees. It captures the case by reference, which holds because the router does not outlive this
  // test.
  auto con_tipo = [&](Peticion&) {
    Respuesta res;
    if (c.tipo) res.poner_cabecera("content-type", c.tipo);
    // A lax policy is already there, so the test can tell a header that was replaced from one that
    // was left alone.
    res.poner_cabecera("content-security-policy", "default-src *");
    return res;
  };
  r.ruta("GET", "/api/info", con_tipo);
  r.ruta("GET", "/ws", con_tipo);
  r.respaldo(con_tipo);
  r.capa(control_acceso(e.hub()));
  // Coming from loopback, the request needs no token even for /ws and for the /api/info registered
  // here without an exemption.
  Peticion p = EstadoPrueba::peticion("GET", c.ruta, "127.0.0.1");
  Respuesta res = r.atender(p);
  ASSERT_EQ(res.estado, 200u);
  ASSERT_NE(res.cabecera("content-security-policy"), nullptr);
  EXPECT_EQ(*res.cabecera("content-security-policy"), c.politica ? CSP_HTML : "default-src *");
  // The policy has to replace the earlier header: added next to it, there would be two.
  EXPECT_EQ(std::ranges::count_if(res.cabeceras, [](const auto& h) { return h.first == "content-security-policy"; }),
            1);
}

INSTANTIATE_TEST_SUITE_P(Todos, Csp, ::testing::ValuesIn(CSPS), [](const auto& i) { return i.param.nombre; });

TEST(Loopback, SoloV4De127YExactamenteV6Uno) {
  for (auto [ip, caja] : std::vector<std::pair<const char*, bool>>{{"127.0.0.1", true},
                                                                   {"127.255.3.4", true},
                                                                   {"::1", true},
                                                                   {"0:0:0:0:0:0:0:1", true},
                                                                   {"::ffff:127.0.0.1", false},
                                                                   {"128.0.0.1", false},
                                                                   {"192.168.1.20", false},
                                                                   {"::2", false},
                                                                   {"", false}})
    EXPECT_EQ(es_loopback(ip), caja) << ip;
}

}  // namespace
}  // namespace velantro
