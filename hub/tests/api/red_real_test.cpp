// A tablet on a real network: two network namespaces joined by a veth pair that the test makes
// and deletes itself, the hub listening in one and the tablet calling from the other, so the
// access layer sees a peer address that is not the loopback. Needs root and `ip`.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "acceso/control_acceso.hpp"
#include "comun/cripto.hpp"
#include "soporte/cliente_ws.hpp"
#include "soporte/hub_prueba.hpp"

namespace velantro {
namespace {

using pruebas::ClienteWs;
using pruebas::HubPrueba;
using pruebas::OpcionesClienteWs;

constexpr const char* IP_CAJA = "10.77.0.1";
constexpr const char* IP_TABLETA = "10.77.0.2";
constexpr std::string_view TOKEN = "dddddddddddddddddddddddddddddddddddddddddddddddd";

bool correr(const std::string& orden) { return std::system((orden + " >/dev/null 2>&1").c_str()) == 0; }

// Two namespaces and the veth pair between them; everything is removed on destruction. The
// addresses exist only inside the namespaces.
class RedDePrueba {
 public:
  RedDePrueba() {
    const std::string n = std::to_string(::getpid());
    caja = "vlt-caja-" + n;
    tableta = "vlt-tab-" + n;
    const std::string vc = "vc" + n, vt = "vt" + n;
    lista_ = correr("ip netns add " + caja) && correr("ip netns add " + tableta) &&
             correr("ip link add " + vc + " netns " + caja + " type veth peer name " + vt + " netns " + tableta) &&
             correr("ip -n " + caja + " addr add " + IP_CAJA + "/24 dev " + vc) &&
             correr("ip -n " + tableta + " addr add " + IP_TABLETA + "/24 dev " + vt) &&
             correr("ip -n " + caja + " link set " + vc + " up") && correr("ip -n " + caja + " link set lo up") &&
             correr("ip -n " + tableta + " link set " + vt + " up");
  }
  ~RedDePrueba() {
    // Deleting a namespace deletes its end of the pair, and with it the other end.
    correr("ip netns del " + caja);
    correr("ip netns del " + tableta);
  }
  bool lista() const { return lista_; }

  std::string caja, tableta;

 private:
  bool lista_ = false;
};

// The calling thread works inside the namespace until the object goes away.
class Dentro {
 public:
  explicit Dentro(const std::string& ns) : original_(::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC)) {
    const int destino = ::open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
    ok_ = original_ >= 0 && destino >= 0 && ::setns(destino, CLONE_NEWNET) == 0;
    if (destino >= 0) ::close(destino);
  }
  ~Dentro() {
    if (ok_) ::setns(original_, CLONE_NEWNET);
    if (original_ >= 0) ::close(original_);
  }
  bool ok() const { return ok_; }

 private:
  int original_;
  bool ok_ = false;
};

TEST(RedReal, ElHubVeLaDireccionVerdaderaDeLaTableta) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root for network namespaces";
  if (!correr("ip -V")) GTEST_SKIP() << "no ip command";
  RedDePrueba red;
  if (!red.lista()) GTEST_SKIP() << "network namespaces unavailable here";

  std::unique_ptr<HubPrueba> hub;
  {
    Dentro d(red.caja);
    ASSERT_TRUE(d.ok());
    hub = std::make_unique<HubPrueba>();  // its listeners live in the register's namespace
    hub->estado().config.con([&](Config& c) {
      c.aparatos.push_back(Aparato{"tab-barra", "Barra", sha256_hex(TOKEN), 1, 1, true, ""});
      publicar_aparatos(hub->estado(), c.aparatos);
    });
    // The register's own computer passes without a token.
    auto r = hub->pedir("POST", "/api/ops", "{}", {{"Content-Type", "application/json"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->estado, 422u) << r->cuerpo;
  }
  const auto puerto = hub->puerto();
  {
    Dentro d(red.tableta);
    ASSERT_TRUE(d.ok());
    auto sin_enlace =
        pruebas::pedir_http(IP_CAJA, puerto, "POST", "/api/ops", "{}", {{"Content-Type", "application/json"}});
    ASSERT_TRUE(sin_enlace);
    EXPECT_EQ(sin_enlace->estado, 401u);
    EXPECT_EQ(sin_enlace->cuerpo, R"({"error":"Este aparato no está enlazado con la caja"})");

    auto enlazada =
        pruebas::pedir_http(IP_CAJA, puerto, "GET", "/api/registro", {}, {{"x-enlace", std::string(TOKEN)}});
    ASSERT_TRUE(enlazada);
    EXPECT_EQ(enlazada->estado, 200u);
    auto solo_caja = pruebas::pedir_http(IP_CAJA, puerto, "GET", "/api/config", {}, {{"x-enlace", std::string(TOKEN)}});
    ASSERT_TRUE(solo_caja);
    EXPECT_EQ(solo_caja->estado, 403u);

    pruebas::RespuestaHttp rechazo;
    EXPECT_FALSE(ClienteWs::abrir(IP_CAJA, puerto, "/ws?aparato=barra", {}, &rechazo));
    EXPECT_EQ(rechazo.estado, 401u);
    auto ws = ClienteWs::abrir(IP_CAJA, puerto, "/ws?enlace=" + std::string(TOKEN) + "&aparato=barra");
    ASSERT_TRUE(ws);
    EXPECT_TRUE(ws->leer_texto());  // the greeting: the connection is registered by now
    auto conexiones = hub->estado().conexiones.copia();
    ASSERT_EQ(conexiones.size(), 1u);
    EXPECT_TRUE(conexiones.begin()->first.starts_with("barra-"));
  }
  auto visto = hub->estado().vistos.con([](auto& v) { return v.contains("tab-barra") ? v["tab-barra"].ip : ""; });
  EXPECT_EQ(visto, IP_TABLETA);
  hub.reset();
}

}  // namespace
}  // namespace velantro
