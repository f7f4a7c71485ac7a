// The hub's end of a websocket, without a socket: the query, the upgrade check, the zone of a
// connection and its entry in `conexiones`, driven through what api_ws hands the network layer.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "api/ws.hpp"
#include "comun/cripto.hpp"
#include "estado/eventos.hpp"
#include "soporte/hub_con_registro.hpp"

namespace velantro {
namespace {

using pruebas::HubConRegistro;

// The fixed time the hub is given, in milliseconds like UNA_HORA, so session expiry does not
// depend on the real clock.
constexpr std::int64_t AHORA = 1'772'913'930'000;
constexpr std::int64_t UNA_HORA = 3'600'000;

// --- Conectar from the query. ---

struct CasoConsultaWs {
  // When `error` is set the test stops after comparing it, so `esperado` is left empty in those
  // rows.
  const char* nombre;
  const char* consulta;
  Conectar esperado;
  const char* error;  // nullptr when it reads
};

class Consulta : public ::testing::TestWithParam<CasoConsultaWs> {};

TEST_P(Consulta, SeLeeComoConectar) {
  const auto& c = GetParam();
  auto r = conectar_de_consulta(c.consulta);
  if (c.error) {
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().mensaje, c.error);
    return;
  }
  ASSERT_TRUE(r.has_value()) << r.error().mensaje;
  EXPECT_EQ(r->aparato, c.esperado.aparato);
  EXPECT_EQ(r->zona, c.esperado.zona);
  EXPECT_EQ(r->sesion, c.esperado.sesion);
}

// A key without = reads as an empty value, and unknown keys such as `enlace` and `otra` are passed
// over. In 50%25% the escape becomes one percent sign and the loose one stays, giving 50%%. The
// byte FF is not valid UTF-8 and becomes the replacement character, EF BF BD. Repetition is judged
// by the key being present, not by its value, so two empty `aparato` are refused as well.
INSTANTIATE_TEST_SUITE_P(
    Ws, Consulta,
    ::testing::Values(
        CasoConsultaWs{"vacia", "", {}, nullptr},
        CasoConsultaWs{"completa",
                       "enlace=tok&aparato=ab12cd34&zona=comedor&sesion=s1%2Cs2",
                       {"ab12cd34", "comedor", "s1,s2"},
                       nullptr},
        CasoConsultaWs{"mas_es_espacio", "sesion=s1+s2&zona=est%2Dparrilla", {"", "est-parrilla", "s1 s2"}, nullptr},
        CasoConsultaWs{"sin_valor_y_claves_ajenas", "zona&otra=1&&aparato=", {"", "", ""}, nullptr},
        CasoConsultaWs{"porcentaje_suelto_queda", "zona=50%25%&aparato=%zz", {"%zz", "50%%", ""}, nullptr},
        CasoConsultaWs{"utf8_invalido_se_reemplaza", "zona=caf%C3%A9%FF", {"", "caf\xC3\xA9\xEF\xBF\xBD", ""}, nullptr},
        CasoConsultaWs{"repetida", "zona=a&zona=b", {}, "duplicate field `zona`"},
        CasoConsultaWs{"repetida_aunque_vacia", "aparato=&aparato=", {}, "duplicate field `aparato`"}),
    [](const auto& i) { return std::string(i.param.nombre); });

// --- The connection id. ---

TEST(IdConexion, ParteDelAparatoYParteAlAzar) {
  // The suffix holds no dash, so the last dash before six hex digits is the separator and the
  // first group is exactly the part taken from the device.
  const std::regex forma("^(.*)-([0-9a-f]{6})$");
  struct {
    std::string aparato, parte;
  } casos[] = {
      {"ab12cd34", "ab12cd34"},
      {"", "x"},
      {"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrst"},
      // 20 characters, not 20 bytes: a two-byte letter is never cut in half.
      {"ñññññññññññññññññññññ", "ññññññññññññññññññññ"},
  };
  // A missing device name becomes x, so the id does not begin with the dash; a long one is cut to
  // 20 characters, which for the alphabet ends at t.
  for (const auto& c : casos) {
    const std::string id = id_de_conexion(c.aparato);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(id, m, forma)) << id;
    EXPECT_EQ(m[1].str(), c.parte);
  }
  // The ids are the keys of `conexiones`, so two connections of one device need different
  // suffixes. With six hex digits, a chance match is about one in 16.8 million.
  EXPECT_NE(id_de_conexion("tab"), id_de_conexion("tab"));
}

// --- The zone a connection gets. ---

class Zonas : public ::testing::Test {
 protected:
  // Sets up the sessions that the tables below name by token: two with plain zones, one expired,
  // one administrator without zones, and one with the wildcard.
  Zonas() : h(AHORA) {
    sesion("tok-mesero", {"comedor", "barra"}, false, AHORA + UNA_HORA);
    sesion("tok-cocina", {"cocina"}, false, AHORA + UNA_HORA);
    sesion("tok-vencida", {"comedor"}, false, AHORA);  // `hasta` is now: no longer live
    sesion("tok-admin", {}, true, AHORA + UNA_HORA);
    sesion("tok-comodin", {"*"}, false, AHORA + UNA_HORA);
  }
  // Stored under the hash of the token. The tests pass the plain token, so the code must hash it
  // before looking it up.
  void sesion(const std::string& token, std::vector<std::string> zonas, bool admin, std::int64_t hasta) {
    h.estado().sesiones.con([&](auto& t) {
      t[sha256_hex(token)] = SesionEmp{"emp-" + token, token, std::move(zonas), admin, hasta};
    });
  }
  HubConRegistro h;
};

// An empty `esperada` means that the connection gets no zone.
struct CasoZona {
  const char* nombre;
  const char* zona;
  const char* sesion;
  const char* esperada;
};

// Takes the parameter through WithParamInterface because Zonas is already a test fixture;
// TestWithParam would bring in a second Test base.
class ZonaDeConexion : public Zonas, public ::testing::WithParamInterface<CasoZona> {};

TEST_P(ZonaDeConexion, SoloLaQueLasSesionesPermiten) {
  const auto& c = GetParam();
  EXPECT_EQ(zona_de_conexion(h.estado(), c.zona, c.sesion), c.esperada);
}

// The token field may list several sessions, split by comma or space, and one live session that
// covers the zone is enough: an expired token ahead of it does not spoil the rest. An
// administrator or the wildcard opens a zone that the session does not list, but an empty request
// stays empty. Names are compared exactly, so Comedor is not comedor.
INSTANTIATE_TEST_SUITE_P(
    Ws, ZonaDeConexion,
    ::testing::Values(CasoZona{"mesero_en_su_zona", "comedor", "tok-mesero", "comedor"},
                      CasoZona{"mesero_fuera_de_su_zona", "cocina", "tok-mesero", ""},
                      CasoZona{"sesion_vencida", "comedor", "tok-vencida", ""},
                      CasoZona{"sin_sesion", "comedor", "", ""},
                      CasoZona{"token_desconocido", "comedor", "tok-nadie", ""},
                      CasoZona{"admin_abre_cualquier_zona", "est-parrilla", "tok-admin", "est-parrilla"},
                      CasoZona{"zona_comodin", "checador", "tok-comodin", "checador"},
                      CasoZona{"varias_sesiones_con_coma", "cocina", "tok-mesero,tok-cocina", "cocina"},
                      CasoZona{"varias_sesiones_con_espacio", "cocina", "tok-vencida tok-cocina", "cocina"},
                      CasoZona{"zona_vacia_aun_con_admin", "", "tok-admin", ""},
                      CasoZona{"texto_exacto", "Comedor", "tok-mesero", ""}),
    [](const auto& i) { return std::string(i.param.nombre); });

// --- The hub's end as the network layer drives it. ---

Peticion mejora(std::string consulta) {
  // Builds a handshake that passes the checks, so a test changes one part and knows what caused
  // the refusal. `connection` is a list on purpose: Upgrade has to be found among its items. The
  // key is base64 text for 16 bytes, as the protocol demands.
  Peticion p;
  p.metodo = "GET";
  p.ruta = "/ws";
  p.consulta = std::move(consulta);
  p.destino = "/ws?" + p.consulta;
  p.cabeceras = {{"host", "127.0.0.1:8765"},
                 {"upgrade", "websocket"},
                 {"connection", "keep-alive, Upgrade"},
                 {"sec-websocket-version", "13"},
                 {"sec-websocket-key", "dGhlIHNhbXBsZSBub25jZQ=="}};
  return p;
}

class Extremo : public Zonas {
 protected:
  // Hands back the connection object from the 101 answer. A refusal is reported without stopping
  // and leaves the pointer empty, so a test that expects more should check it first.
  std::shared_ptr<ExtremoWs> abrir_ws(const std::string& consulta) {
    Peticion p = mejora(consulta);
    Respuesta r = api_ws(h.hub(), p);
    EXPECT_EQ(r.estado, 101u);
    return r.websocket;
  }
  std::map<std::string, std::string> conexiones() { return h.estado().conexiones.copia(); }
  // The placeholder tells a missing connection apart from one that is registered with an empty
  // zone.
  std::string zona_unica() {
    auto c = conexiones();
    EXPECT_EQ(c.size(), 1u);
    return c.empty() ? "<ninguna>" : c.begin()->second;
  }
};

// Follows the order the network layer must keep: the 101 answer, then abrir, then events, then
// cerrada. The entry in `conexiones` exists just between abrir and cerrada.
TEST_F(Extremo, AbrirRegistraSaludaYSuscribe) {
  auto ws = abrir_ws("aparato=tel1&zona=comedor&sesion=tok-mesero");
  ASSERT_TRUE(ws);
  EXPECT_TRUE(conexiones().empty()) << "nothing registered before the handshake completes";
  int despertares = 0;
  // The callback is how the hub tells the network layer that something is waiting; it carries no
  // data, and the event itself is fetched with recibir.
  auto a = ws->abrir([&] { ++despertares; });
  auto c = conexiones();
  ASSERT_EQ(c.size(), 1u);
  EXPECT_TRUE(c.begin()->first.starts_with("tel1-"));
  EXPECT_EQ(c.begin()->second, "comedor");
  // The greeting is compared twice: with the event built from the current state, and with the
  // literal text, which pins the member names and their order on the wire.
  EXPECT_EQ(a.saludo, texto_canonico(evento_estado(h.estado())));
  EXPECT_EQ(a.saludo, R"({"nubeEnLinea":true,"pendientes":0,"t":"estado"})");
  EXPECT_EQ(a.recargar, R"({"t":"recargar"})");
  ASSERT_TRUE(a.suscripcion);
  emitir_aviso(h.estado(), "hola");
  // One event wakes the connection once, and the message stays in the subscription until it is
  // collected.
  EXPECT_EQ(despertares, 1);
  auto r = a.suscripcion->recibir();
  // Stops the test if recibir gave another alternative, since the std::get below would then throw.
  ASSERT_TRUE(std::holds_alternative<std::shared_ptr<const std::string>>(r));
  EXPECT_EQ(*std::get<std::shared_ptr<const std::string>>(r), R"({"t":"aviso","texto":"hola"})");
  ws->cerrada();
  EXPECT_TRUE(conexiones().empty());
}

TEST_F(Extremo, DosPestanasDelMismoAparatoSonDosEntradas) {
  auto a = abrir_ws("aparato=tel1");
  auto b = abrir_ws("aparato=tel1");
  a->abrir([] {});
  b->abrir([] {});
  auto c = conexiones();
  ASSERT_EQ(c.size(), 2u);
  for (const auto& [id, zona] : c) EXPECT_TRUE(id.starts_with("tel1-")) << id;
  // Closing one tab must remove its own entry and leave the other, though both began with the same
  // device name.
  a->cerrada();
  EXPECT_EQ(conexiones().size(), 1u);
}

struct CasoMensaje {
  const char* nombre;
  std::string mensaje;
  const char* zona;  // after the message, starting from "comedor"
};

// Reuses the opened connection and the sessions of Extremo; the table supplies just the message
// and the zone that should result.
class MensajeDeLaPagina : public Extremo, public ::testing::WithParamInterface<CasoMensaje> {};

TEST_P(MensajeDeLaPagina, CambiaLaZonaOSeIgnora) {
  auto ws = abrir_ws("aparato=tel1&zona=comedor&sesion=tok-mesero");
  ws->abrir([] {});
  // Confirms the starting zone, so that "comedor" after the message really means it was ignored.
  ASSERT_EQ(zona_unica(), "comedor");
  ws->mensaje(GetParam().mensaje);
  EXPECT_EQ(zona_unica(), GetParam().zona);
}

// A message whose t is zona decides the zone afresh from the sessions it carries itself; the one
// from the handshake is not remembered. Asking for cocina without a session, or with the waiter's,
// therefore drops the connection to no zone instead of leaving it in comedor. A number in `zona`
// reads as empty, and even an administrator gets nothing for it. Text that is not such a message
// changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Ws, MensajeDeLaPagina,
    ::testing::Values(
        CasoMensaje{"zona_permitida", R"({"t":"zona","zona":"cocina","sesion":"tok-cocina"})", "cocina"},
        CasoMensaje{"zona_sin_sesion_queda_vacia", R"({"t":"zona","zona":"cocina"})", ""},
        CasoMensaje{"zona_no_permitida_queda_vacia", R"({"t":"zona","zona":"cocina","sesion":"tok-mesero"})", ""},
        CasoMensaje{"miembros_no_texto_cuentan_vacios", R"({"t":"zona","zona":5,"sesion":"tok-admin"})", ""},
        CasoMensaje{"otro_tipo", R"({"t":"otro","zona":"cocina","sesion":"tok-admin"})", "comedor"},
        CasoMensaje{"t_no_texto", R"({"t":1,"zona":"cocina","sesion":"tok-admin"})", "comedor"},
        CasoMensaje{"no_es_objeto", R"(["zona","cocina"])", "comedor"},
        CasoMensaje{"no_es_json", "zona=cocina", "comedor"}),
    [](const auto& i) { return std::string(i.param.nombre); });

// --- Requests that are no handshake. ---

struct CasoMejora {
  const char* nombre;
  std::string metodo;
  std::vector<std::pair<std::string, std::string>> cambios;  // "" value: header removed
  std::string consulta;
  unsigned estado;
  const char* texto;  // prefix of the plain-text answer; nullptr for 101
};

class Mejora : public ::testing::TestWithParam<CasoMejora> {};

TEST_P(Mejora, SeRechazaConTextoPlano) {
  const auto& c = GetParam();
  // A bare state with no sessions is enough here: a valid handshake gets its 101 even when the
  // zone it asks for would not be granted.
  auto hub = std::make_shared<EstadoHub>();
  Peticion p = mejora(c.consulta);
  p.metodo = c.metodo;
  for (const auto& [n, v] : c.cambios) {
    // Removes the old header before adding the new one, so the request does not carry both values.
    // The comparison is exact, so the rows write names in lower case.
    std::erase_if(p.cabeceras, [&](const auto& x) { return x.first == n; });
    if (!v.empty()) p.cabeceras.emplace_back(n, v);
  }
  Respuesta r = api_ws(hub, p);
  EXPECT_EQ(r.estado, c.estado);
  // Rows without a text are the accepted ones: they must carry a connection object, and the
  // refused ones must not.
  if (!c.texto) {
    EXPECT_TRUE(r.websocket);
    return;
  }
  EXPECT_FALSE(r.websocket);
  EXPECT_TRUE(r.cuerpo.starts_with(c.texto)) << r.cuerpo;
  ASSERT_TRUE(r.cabecera("content-type"));
  EXPECT_EQ(*r.cabecera("content-type"), "text/plain; charset=utf-8");
}

// Upgrade values are matched without regard to case, as WebSocket shows. YWJj is valid base64 but
// gives 3 bytes where 16 are needed. The last row has a sound handshake and fails on the query
// alone, with the same detail the Consulta table expects after the prefix.
INSTANTIATE_TEST_SUITE_P(
    Ws, Mejora,
    ::testing::Values(
        CasoMejora{"valida", "GET", {}, "zona=x", 101, nullptr},
        CasoMejora{
            "mayusculas_y_listas", "GET", {{"upgrade", "WebSocket"}, {"connection", "Upgrade"}}, "", 101, nullptr},
        CasoMejora{"sin_upgrade", "GET", {{"upgrade", ""}}, "", 400, "`Upgrade`"},
        CasoMejora{"upgrade_de_otra_cosa", "GET", {{"upgrade", "h2c"}}, "", 400, "`Upgrade`"},
        CasoMejora{"sin_connection_upgrade", "GET", {{"connection", "keep-alive"}}, "", 400, "Connection"},
        CasoMejora{"version_12", "GET", {{"sec-websocket-version", "12"}}, "", 400, "`Sec-WebSocket-Version`"},
        CasoMejora{"sin_llave", "GET", {{"sec-websocket-key", ""}}, "", 400, "`Sec-WebSocket-Key`"},
        CasoMejora{
            "llave_que_no_es_de_16_bytes", "GET", {{"sec-websocket-key", "YWJj"}}, "", 400, "`Sec-WebSocket-Key`"},
        CasoMejora{"otro_metodo", "POST", {}, "", 405, "Request method"},
        CasoMejora{"consulta_que_no_es_conectar",
                   "GET",
                   {},
                   "zona=a&zona=b",
                   400,
                   "Failed to deserialize query string: duplicate field `zona`"}),
    [](const auto& i) { return std::string(i.param.nombre); });

}  // namespace
}  // namespace velantro
