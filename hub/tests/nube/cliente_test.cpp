// The cloud client against the fake project: the sign-in as sent, its failures, the order of a
// data call (sign in first, once more after a 401) and the addresses it refuses to reach.
#include "nube/cliente.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "nube/nube_prueba.hpp"

namespace velantro {
namespace {

using namespace pruebas;

// No sign-in happens here. The session starts without a token, so each test decides whether to
// sign in itself, plant a token or leave the sign-in to llamar_nube.
SesionNube sesion_de(const ConfigNube& c) {
  ServiciosHub s;
  s.ca = ca_falsos();
  s.nube = std::chrono::milliseconds(10000);
  return nueva_sesion_nube(c, s);
}

// Looks for the key, the password and the current token in a text meant for display. Empty values
// are skipped because searching for an empty string succeeds at position zero and would report
// every text as a leak.
bool sin_secretos_nube(std::string_view texto, const SesionNube& s) {
  for (const std::string* v : {&s.llave, &s.clave})
    if (!v->empty() && texto.find(*v) != std::string_view::npos) return false;
  return !s.token || texto.find(*s.token) == std::string_view::npos;
}

class ClienteNube : public ::testing::Test {
 protected:
  NubeFalsa nube;
};

TEST_F(ClienteNube, LaEntradaEnviaCorreoYClaveConLaLlaveYSinAutorizacion) {
  // With none, one or two slashes at the end of the address, the request must reach the same path,
  // so the client has to trim them before adding its own.
  for (const char* cola : {"", "/", "//"}) {
    ConfigNube c = nube.config();
    c.url += cola;
    SesionNube s = sesion_de(c);
    ASSERT_TRUE(entrar_nube(s).has_value()) << cola;
    ASSERT_TRUE(s.token.has_value());
    EXPECT_EQ(std::count(s.token->begin(), s.token->end(), '.'), 2) << "un JWT";
  }
  auto entradas = nube.entradas();
  ASSERT_EQ(entradas.size(), 3u);
  for (const Grabada& g : entradas) {
    EXPECT_EQ(g.metodo, "POST");
    EXPECT_EQ(g.destino, "/e/" + nube.espacio().id() + "/auth/v1/token?grant_type=password");
    ASSERT_TRUE(g.cabecera("apikey"));
    EXPECT_EQ(*g.cabecera("apikey"), nube.llave());
    // The sign-in is identified by the apikey header alone; there is no token yet to send as
    // authorization.
    EXPECT_FALSE(g.cabecera("authorization"));
    ASSERT_TRUE(g.cabecera("content-type"));
    EXPECT_EQ(*g.cabecera("content-type"), "application/json");
    // Compared as text, so an extra field or a different spacing would fail as well.
    EXPECT_EQ(g.cuerpo, (Json{{"email", nube.correo()}, {"password", nube.clave()}}.dump()));
    EXPECT_EQ(g.estado, 200u);
  }
}

TEST_F(ClienteNube, EntradasFallidas) {
  struct Caso {
    const char* nombre;
    std::optional<Json> regla;  // none: the service itself, with a wrong password
    std::string error;
    // The old token survives a refusal or a body that is not JSON. It is dropped when the answer
    // is a 200 with valid JSON but no access_token in text form, such as the number 5.
    bool conserva_token;
  };
  const Caso casos[] = {
      {"clave equivocada", std::nullopt, "La nube no aceptó la clave del local (400 Bad Request)", true},
      {"estado sin frase", Json{{"estado", 418}}, "La nube no aceptó la clave del local (418 <unknown status code>)",
       true},
      {"token numérico", Json{{"estado", 200}, {"cuerpo", R"({"access_token":5})"}}, std::string(NUBE_SIN_SESION),
       false},
      {"sin token", Json{{"estado", 200}, {"cuerpo", "{}"}}, std::string(NUBE_SIN_SESION), false},
      {"no es JSON", Json{{"estado", 200}, {"cuerpo", "<html>"}}, std::string(saliente::NO_JSON), true},
  };
  for (const Caso& c : casos) {
    // A new fake for each case, so a scripted answer cannot be left over for the next one.
    NubeFalsa propia;
    ConfigNube conf = propia.config();
    if (c.regla) {
      propia.espacio().guion(Json{{"servicio", "nube_entrada"}, {"respuesta", *c.regla}});
    } else {
      conf.clave = "otra-clave";
    }
    SesionNube s = sesion_de(conf);
    // Planted so that a token kept, a token cleared and a token replaced can be told apart after
    // the failure.
    s.token = "viejo";
    auto r = entrar_nube(s);
    ASSERT_FALSE(r) << c.nombre;
    EXPECT_EQ(r.error().mensaje, c.error) << c.nombre;
    EXPECT_EQ(s.token, c.conserva_token ? std::optional<std::string>("viejo") : std::nullopt) << c.nombre;
    EXPECT_TRUE(sin_secretos_nube(r.error().mensaje, s)) << c.nombre;
  }
}

TEST_F(ClienteNube, SinTokenEntraAntesDeLeer) {
  SesionNube s = sesion_de(nube.config());
  auto r = llamar_nube(s, "GET", "mesas?select=id");
  ASSERT_TRUE(r) << r.error().mensaje;
  EXPECT_EQ(r->estado, 200u);
  EXPECT_EQ(r->cuerpo, "[]");
  // One sign-in and one read: the call obtained its token by itself and stored it in the session,
  // where the header check below finds it.
  ASSERT_EQ(nube.entradas().size(), 1u);
  auto lecturas = nube.lecturas();
  ASSERT_EQ(lecturas.size(), 1u);
  EXPECT_EQ(*lecturas[0].cabecera("apikey"), nube.llave());
  EXPECT_EQ(*lecturas[0].cabecera("authorization"), "Bearer " + *s.token);
  EXPECT_EQ(ruta_rest(lecturas[0]), "mesas?select=id");
}

TEST_F(ClienteNube, UnTokenRevocadoDaUnaEntradaYUnaRepeticion) {
  SesionNube s = sesion_de(nube.config());
  ASSERT_TRUE(entrar_nube(s));
  // A copy, because the call below replaces the token inside the session.
  const std::string viejo = *s.token;
  nube.ajustar(Json{{"revocar", true}});
  auto r = llamar_nube(s, "GET", "mesas?select=id");
  ASSERT_TRUE(r) << r.error().mensaje;
  EXPECT_EQ(r->estado, 200u);
  EXPECT_NE(*s.token, viejo);
  // One sign-in was made by the test and the other by the client after the 401. The read also goes
  // out twice, first with the old token and then with the new one.
  EXPECT_EQ(nube.entradas().size(), 2u);
  auto lecturas = nube.lecturas();
  ASSERT_EQ(lecturas.size(), 2u);
  EXPECT_EQ(lecturas[0].estado, 401u);
  EXPECT_EQ(*lecturas[0].cabecera("authorization"), "Bearer " + viejo);
  EXPECT_EQ(lecturas[1].estado, 200u);
  EXPECT_EQ(*lecturas[1].cabecera("authorization"), "Bearer " + *s.token);
}

TEST_F(ClienteNube, UnSegundo401EsLaRespuestaFinal) {
  // Two scripted answers cover the first attempt and its repetition, so the new sign-in does not
  // help.
  nube.espacio().guion(Json{{"servicio", "nube"}, {"veces", 2}, {"respuesta", {{"estado", 401}, {"cuerpo", "{}"}}}});
  SesionNube s = sesion_de(nube.config());
  auto r = llamar_nube(s, "GET", "mesas?select=id");
  // A 401 that persists is still an answer and not an error of the call: the caller receives the
  // status and classifies it, here as transient.
  ASSERT_TRUE(r) << r.error().mensaje;
  EXPECT_EQ(r->estado, 401u);
  EXPECT_EQ(clasificar_falla_nube(r->estado, "bajar").clase, ClaseFalla::transitoria);
  // The first sign-in happens because the session has no token and the second because of the first
  // 401. There is no third round, which keeps a cloud that refuses every token from causing an
  // endless loop.
  EXPECT_EQ(nube.entradas().size(), 2u);
  EXPECT_EQ(nube.lecturas().size(), 2u);
}

TEST_F(ClienteNube, SiLaEntradaFallaNoSeEnviaNada) {
  ConfigNube c = nube.config();
  c.clave = "otra";
  SesionNube s = sesion_de(c);
  auto r = llamar_nube(s, "GET", "mesas?select=id");
  ASSERT_FALSE(r);
  // The caller gets the sign-in's own error unchanged, and no data request is sent without a
  // token.
  EXPECT_EQ(r.error().mensaje, "La nube no aceptó la clave del local (400 Bad Request)");
  EXPECT_TRUE(nube.lecturas().empty());
}

TEST_F(ClienteNube, SinRespuestaDaElTextoDelClienteSinSecretos) {
  ConfigNube c = nube.config();
  c.url = nube.espacio().oyente("rechaza");
  SesionNube s = sesion_de(c);
  // With a token in place the call skips the sign-in, so the failed connection belongs to the data
  // request and there is a secret that its error text could reveal.
  s.token = "token-secreto-de-prueba";
  auto r = llamar_nube(s, "GET", "mesas?select=id");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().mensaje.starts_with("No se pudo conectar con 127.0.0.1:")) << r.error().mensaje;
  EXPECT_TRUE(sin_secretos_nube(r.error().mensaje, s));
}

// A listener on 127.0.0.2 that counts the connections it was offered.
class Escucha {
 public:
  // The port is left at zero for the system to choose a free one, and getsockname reads back which
  // it was. It arrives in network byte order, hence ntohs.
  Escucha() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.2", &a.sin_addr);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 16) != 0)
      throw std::runtime_error("bind");
    socklen_t n = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    puerto_ = ntohs(a.sin_port);
  }
  ~Escucha() { ::close(fd_); }
  std::uint16_t puerto() const { return puerto_; }
  // Waits up to 200 ms for a connection in the listen queue. Nothing is accepted: the system
  // completes the connection by itself and that alone makes the socket readable.
  bool alguien_llamo() const {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 200) > 0;
  }

 private:
  int fd_ = -1;
  std::uint16_t puerto_ = 0;
};

// Plain http only to a host that parses as this computer: a user part that names it while the
// address goes elsewhere (here a listener that must hear nothing) is refused before any call.
TEST_F(ClienteNube, UnaDireccionHttpConUsuarioNoRecibeNada) {
  Escucha escucha;
  ConfigNube c = nube.config();
  c.url = "http://localhost:1@127.0.0.1:" + std::to_string(escucha.puerto());
  SesionNube s = sesion_de(c);
  auto e = entrar_nube(s);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().mensaje, NUBE_SIN_HTTPS);
  // Without a planted token llamar_nube would stop at the sign-in, already covered above. This way
  // the data call has to refuse the address itself.
  s.token = "ya-entrado";
  auto r = llamar_nube(s, "GET", "mesas?select=id");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensaje, NUBE_SIN_HTTPS);
  HubNube hub(nube);
  // The pull takes over the session, which must not be used here afterwards. It shows the same
  // refusal reaching the hub's own read path.
  hub.sesion() = std::move(s);
  auto b = hub.bajar();
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().mensaje, NUBE_SIN_HTTPS);
  EXPECT_FALSE(escucha.alguien_llamo());
}

}  // namespace
}  // namespace velantro
