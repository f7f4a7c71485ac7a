// The network layer on its own: a Servidor serving a router made for the test.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "red/servidor.hpp"
#include "soporte/carga.hpp"
#include "soporte/cliente_http.hpp"

namespace velantro {
namespace {

using namespace std::chrono_literals;
using pruebas::ConexionHttp;

constexpr std::size_t LIMITE_CHICO = 10;

// Echoes what the handler saw, one field a line.
Respuesta eco(Peticion& p) {
  std::string t = p.metodo + "\n" + p.destino + "\n" + p.ruta + "\n" + p.consulta + "\n" + p.ip_par + "\n" +
                  std::to_string(p.puerto_par) + "\n";
  const std::string* x = p.cabecera("x-prueba");
  t += (x ? *x : "-") + "\n" + p.cuerpo;
  return texto_plano(200, t);
}

std::vector<std::string> lineas(const std::string& t) {
  std::vector<std::string> r;
  std::size_t i = 0;
  while (true) {
    auto j = t.find('\n', i);
    r.push_back(t.substr(i, j - i));
    if (j == std::string::npos) break;
    i = j + 1;
  }
  return r;
}

// A body of `piezas` pieces of 100 KiB each ("a", "b", ...); with `falla_en` the stream fails
// when asked for that piece.
class FlujoDePrueba final : public FlujoCuerpo {
 public:
  FlujoDePrueba(int piezas, int falla_en) : piezas_(piezas), falla_en_(falla_en) {}
  Resultado<bool> leer(std::string& trozo) override {
    if (dadas_ == falla_en_) return fallo(ErrorAlmacen("disco roto"));
    trozo.append(100 * 1024, static_cast<char>('a' + dadas_));
    return ++dadas_ < piezas_;
  }

 private:
  int piezas_, falla_en_, dadas_ = 0;
};

std::string flujo_esperado(int piezas) {
  std::string t;
  for (int i = 0; i < piezas; ++i) t.append(100 * 1024, static_cast<char>('a' + i));
  return t;
}

// /retenida holds its worker until `soltar` is set (or a minute passes), so a case can prove
// something happens while a handler is still running without timing it.
std::shared_ptr<const Router> router_de_prueba(std::atomic<int>* lentos = nullptr,
                                               std::atomic<bool>* soltar = nullptr) {
  auto r = std::make_shared<Router>();
  r->ruta("GET", "/eco", eco);
  r->ruta("POST", "/eco", eco);
  r->ruta("POST", "/chico", eco, LIMITE_CHICO);
  r->ruta("GET", "/lento", [lentos](Peticion&) {
    if (lentos) ++*lentos;
    std::this_thread::sleep_for(600ms);
    return texto_plano(200, "lento");
  });
  r->ruta("GET", "/retenida", [lentos, soltar](Peticion&) {
    if (lentos) ++*lentos;
    const auto hasta = std::chrono::steady_clock::now() + 60s;
    while (soltar && !*soltar && std::chrono::steady_clock::now() < hasta) std::this_thread::sleep_for(1ms);
    return texto_plano(200, "retenida");
  });
  r->ruta("GET", "/falla", [](Peticion&) -> Respuesta { throw std::runtime_error("x"); });
  r->ruta("GET", "/falla-diferida", [](Peticion&) { return diferir([](Entregar) { throw std::runtime_error("x"); }); });
  r->ruta("GET", "/hilo", [](Peticion&) {
    std::ostringstream s;
    s << std::this_thread::get_id();
    return texto_plano(200, s.str());
  });
  r->ruta("POST", "/privada", eco);
  r->ruta("GET", "/flujo", [](Peticion&) {
    Respuesta res;
    res.flujo = std::make_shared<FlujoDePrueba>(5, -1);
    return res;
  });
  r->ruta("GET", "/flujo-roto", [](Peticion&) {
    Respuesta res;
    res.flujo = std::make_shared<FlujoDePrueba>(5, 3);
    return res;
  });
  // An access check on the head alone.
  r->capa([](Peticion& p, const Siguiente& s) {
    if (p.ruta == "/privada" && !p.cabecera("x-enlace")) return texto_plano(401, "sin enlace");
    return s(p);
  });
  // Tells which path the layers saw: the access checks run on the network layer's own refusals too.
  r->capa([](Peticion& p, const Siguiente& s) {
    auto res = s(p);
    res.poner_cabecera("x-capa", p.ruta.empty() ? "sin-ruta" : p.ruta);
    return res;
  });
  return r;
}

class Red : public ::testing::Test {
 protected:
  void iniciar(red::OpcionesRed o = {}, bool ipv6 = true) {
    servidor_ = std::make_unique<red::Servidor>(o);
    auto p = servidor_->abrir_ipv4(0);
    ASSERT_TRUE(p) << p.error().mensaje;
    puerto_ = *p;
    if (ipv6) {
      ASSERT_TRUE(servidor_->abrir_ipv6(puerto_));
      servidor_->servir_ipv6(router_);
    }
    servidor_->servir_ipv4(router_);
  }
  void TearDown() override {
    if (servidor_) servidor_->detener();
  }
  std::optional<ConexionHttp> conectar(const std::string& host = "127.0.0.1") {
    return ConexionHttp::abrir(host, puerto_);
  }

  std::atomic<int> lentos_{0};
  std::atomic<bool> soltar_{false};
  std::shared_ptr<const Router> router_ = router_de_prueba(&lentos_, &soltar_);
  std::unique_ptr<red::Servidor> servidor_;
  std::uint16_t puerto_ = 0;
};

TEST_F(Red, LaPeticionLlegaConLaDireccionDelPar) {
  iniciar();
  for (std::string host : {"127.0.0.1", "::1"}) {
    auto c = conectar(host);
    ASSERT_TRUE(c) << host;
    auto r = c->pedir("POST", "/eco?a=1&b=%20", "cuerpo", {{"X-Prueba", "valor"}});
    ASSERT_TRUE(r) << host;
    EXPECT_EQ(r->estado, 200u);
    auto l = lineas(r->cuerpo);
    ASSERT_EQ(l.size(), 8u);
    EXPECT_EQ(l[0], "POST");
    EXPECT_EQ(l[1], "/eco?a=1&b=%20");
    EXPECT_EQ(l[2], "/eco");
    EXPECT_EQ(l[3], "a=1&b=%20");
    EXPECT_EQ(l[4], host);  // never ::ffff:127.0.0.1
    EXPECT_EQ(l[5], std::to_string(c->puerto_local()));
    EXPECT_EQ(l[6], "valor");  // header names reach the handler in lower case
    EXPECT_EQ(l[7], "cuerpo");
    EXPECT_EQ(*r->cabecera("x-capa"), "/eco");
  }
}

// A streamed body goes out in chunks and the connection serves the next request; one that fails
// part-way ends the connection without the last chunk, so the peer never takes it for whole.
TEST_F(Red, UnCuerpoPorPartesLlegaEnteroOCortado) {
  iniciar();
  auto c = conectar();
  ASSERT_TRUE(c);
  auto r = c->pedir("GET", "/flujo");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->estado, 200u);
  EXPECT_EQ(*r->cabecera("transfer-encoding"), "chunked");
  EXPECT_EQ(r->cuerpo, flujo_esperado(5));
  auto eco_despues = c->pedir("GET", "/eco");
  ASSERT_TRUE(eco_despues);
  EXPECT_EQ(eco_despues->estado, 200u);

  auto roto = conectar();
  ASSERT_TRUE(roto);
  ASSERT_TRUE(roto->enviar_peticion("GET", "/flujo-roto"));
  EXPECT_FALSE(roto->leer_respuesta());
  EXPECT_TRUE(roto->cerrada_por_el_par());
}

TEST_F(Red, MantieneLaConexionYAtiendeEnOrden) {
  iniciar();
  auto c = conectar();
  ASSERT_TRUE(c);
  for (int i = 0; i < 3; ++i) {
    auto r = c->pedir("GET", "/eco?n=" + std::to_string(i));
    ASSERT_TRUE(r);
    EXPECT_EQ(lineas(r->cuerpo)[3], "n=" + std::to_string(i));
  }
  // Two requests in one write: two answers, in order.
  ASSERT_TRUE(c->enviar("GET /eco?n=a HTTP/1.1\r\nHost: x\r\n\r\nGET /eco?n=b HTTP/1.1\r\nHost: x\r\n\r\n"));
  auto a = c->leer_respuesta();
  auto b = c->leer_respuesta();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(lineas(a->cuerpo)[3], "n=a");
  EXPECT_EQ(lineas(b->cuerpo)[3], "n=b");
}

struct CasoCierre {
  const char* nombre;
  const char* peticion;
};

class CierreDeConexion : public Red, public ::testing::WithParamInterface<CasoCierre> {};

TEST_P(CierreDeConexion, ElServidorCierraTrasContestar) {
  iniciar();
  auto c = conectar();
  ASSERT_TRUE(c);
  ASSERT_TRUE(c->enviar(GetParam().peticion));
  auto r = c->leer_respuesta();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->estado, 200u);
  EXPECT_TRUE(c->cerrada_por_el_par());
}

INSTANTIATE_TEST_SUITE_P(Red, CierreDeConexion,
                         ::testing::Values(CasoCierre{"connection_close",
                                                      "GET /eco HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"},
                                           CasoCierre{"http_1_0", "GET /eco HTTP/1.0\r\n\r\n"}),
                         [](const auto& i) { return std::string(i.param.nombre); });

struct CasoLimite {
  const char* nombre;
  std::string peticion;
  unsigned estado;
  bool cierra;
  const char* ruta_vista = nullptr;  // the path the layers saw, when the head could be read
};

class LimitesDeLectura : public Red, public ::testing::WithParamInterface<CasoLimite> {};

TEST_P(LimitesDeLectura, SeRespetan) {
  const auto& c = GetParam();
  iniciar();
  auto con = conectar();
  ASSERT_TRUE(con);
  ASSERT_TRUE(con->enviar(c.peticion));
  auto r = con->leer_respuesta();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->estado, c.estado);
  // The network layer's own answers pass through the router's layers too, with the request's head.
  ASSERT_NE(r->cabecera("x-capa"), nullptr);
  if (c.ruta_vista) {
    EXPECT_EQ(*r->cabecera("x-capa"), c.ruta_vista);
  }
  if (c.cierra) {
    EXPECT_TRUE(con->cerrada_por_el_par());
  }
}

std::string con_largo(std::string ruta, std::size_t n) {
  return "POST " + ruta + " HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(n) + "\r\n\r\n" +
         std::string(n, 'a');
}

std::string por_trozos(std::string ruta, std::size_t n) {
  char largo[16];
  std::snprintf(largo, sizeof largo, "%zx", n);
  return "POST " + ruta + " HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" + largo + "\r\n" +
         std::string(n, 'a') + "\r\n0\r\n\r\n";
}

INSTANTIATE_TEST_SUITE_P(
    Red, LimitesDeLectura,
    ::testing::Values(
        CasoLimite{"cuerpo_en_el_limite", con_largo("/chico", LIMITE_CHICO), 200, false},
        CasoLimite{"cuerpo_sobre_el_limite", con_largo("/chico", LIMITE_CHICO + 1), 413, true, "/chico"},
        CasoLimite{"por_trozos_en_el_limite", por_trozos("/chico", LIMITE_CHICO), 200, false},
        CasoLimite{"por_trozos_sobre_el_limite", por_trozos("/chico", LIMITE_CHICO + 1), 413, true, "/chico"},
        CasoLimite{"trozo_mal_formado", "POST /eco HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
                   400, true, "/eco"},
        CasoLimite{
            "largo_anunciado_sobre_el_limite_sin_cuerpo",
            "POST /eco HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(LIMITE_CUERPO_JSON + 1) + "\r\n\r\n",
            413, true},
        CasoLimite{"otra_ruta_otro_limite", con_largo("/eco", 1000), 200, false},
        CasoLimite{"cuerpo_grande_en_el_limite_general", con_largo("/eco", LIMITE_CUERPO_JSON), 200, false},
        CasoLimite{"cabecera_enorme",
                   "GET /eco HTTP/1.1\r\nHost: x\r\nX-Relleno: " + std::string(20 * 1024, 'r') + "\r\n\r\n", 431, true},
        CasoLimite{"peticion_mal_formada", "ESTO NO ES HTTP\r\n\r\n", 400, true}),
    [](const auto& i) { return std::string(i.param.nombre); });

TEST_F(Red, ExpectContinue) {
  iniciar();
  auto c = conectar();
  ASSERT_TRUE(c);
  ASSERT_TRUE(c->enviar("POST /eco HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\nExpect: 100-continue\r\n\r\n"));
  auto continuar = c->leer_respuesta();
  ASSERT_TRUE(continuar);
  EXPECT_EQ(continuar->estado, 100u);
  ASSERT_TRUE(c->enviar("hola"));
  auto r = c->leer_respuesta();
  ASSERT_TRUE(r);
  EXPECT_EQ(lineas(r->cuerpo)[7], "hola");
}

// A caller the layers refuse is answered on its head: the body it announced is never waited
// for (nor held), with or without Expect: 100-continue, and the connection ends.
class RechazoEnLaCabeza : public Red, public ::testing::WithParamInterface<bool> {};

TEST_P(RechazoEnLaCabeza, SeContestaSinLeerElCuerpo) {
  iniciar(red::OpcionesRed{.espera = 5s});
  auto c = conectar();
  ASSERT_TRUE(c);
  const auto inicio = std::chrono::steady_clock::now();
  ASSERT_TRUE(c->enviar("POST /privada HTTP/1.1\r\nHost: x\r\nContent-Length: 2097152\r\n" +
                        std::string(GetParam() ? "Expect: 100-continue\r\n" : "") + "\r\n"));
  auto r = c->leer_respuesta();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->estado, 401u);  // never 100
  EXPECT_EQ(r->cuerpo, "sin enlace");
  // Well before the 30 s read wait the body would take.
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, pruebas::con_carga(2s, 20s));
  EXPECT_TRUE(c->cerrada_por_el_par());

  // The same head with the token: the body is read and reaches the handler.
  auto con = conectar();
  ASSERT_TRUE(con);
  auto ok = con->pedir("POST", "/privada", "hola", {{"x-enlace", "t"}});
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->estado, 200u);
  EXPECT_EQ(lineas(ok->cuerpo)[7], "hola");
}

INSTANTIATE_TEST_SUITE_P(Red, RechazoEnLaCabeza, ::testing::Bool(),
                         [](const auto& i) { return std::string(i.param ? "con_100_continue" : "sin_expect"); });

TEST_F(Red, TrasUnHeadUnaPeticionMalFormadaRecibeSuCuerpo) {
  iniciar();
  auto c = conectar();
  ASSERT_TRUE(c);
  auto head = c->pedir("HEAD", "/eco");
  ASSERT_TRUE(head);
  ASSERT_TRUE(c->enviar("ESTO NO ES HTTP\r\n\r\n"));
  auto r = c->leer_respuesta();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->estado, 400u);
  EXPECT_EQ(r->cuerpo, "Bad Request");
}

TEST_F(Red, UnaConexionCalladaSeCierraAlVencerLaEspera) {
  iniciar(red::OpcionesRed{.espera = 300ms});
  auto callada = conectar();
  auto a_medias = conectar();
  ASSERT_TRUE(callada && a_medias);
  ASSERT_TRUE(a_medias->enviar("GET /eco HTTP/1.1\r\nHo"));
  auto inicio = std::chrono::steady_clock::now();
  EXPECT_TRUE(callada->cerrada_por_el_par());
  EXPECT_TRUE(a_medias->cerrada_por_el_par());
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, pruebas::con_carga(5s));
}

TEST_F(Red, UnManejadorLentoNoDetieneALosDemas) {
  // One I/O thread: were the router run there, the second request would wait for the first.
  iniciar(red::OpcionesRed{.hilos_red = 1, .hilos_trabajo = 2});
  auto lento =
      std::async(std::launch::async, [&] { return pruebas::pedir_http("127.0.0.1", puerto_, "GET", "/retenida"); });
  while (lentos_ == 0) std::this_thread::sleep_for(1ms);
  // Answered while the first handler still holds its worker: not queued behind it.
  auto r = pruebas::pedir_http("127.0.0.1", puerto_, "GET", "/eco");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->estado, 200u);
  EXPECT_EQ(lento.wait_for(0s), std::future_status::timeout);
  soltar_ = true;
  auto l = lento.get();
  ASSERT_TRUE(l);
  EXPECT_EQ(l->cuerpo, "retenida");
}

TEST_F(Red, UnaExcepcionDelManejadorODeSuRespuestaDiferidaEs500Json) {
  iniciar();
  auto c = conectar();
  ASSERT_TRUE(c);
  for (const char* ruta : {"/falla", "/falla-diferida"}) {
    SCOPED_TRACE(ruta);
    auto r = c->pedir("GET", ruta);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->estado, 500u);
    EXPECT_EQ(r->cuerpo, R"({"error":"Error interno del hub"})");
    // The connection survives it.
    auto siguiente = c->pedir("GET", "/eco");
    ASSERT_TRUE(siguiente);
    EXPECT_EQ(siguiente->estado, 200u);
  }
}

TEST_F(Red, EnTrabajadoresCorreEnElPoolYSeDescartaTrasDetener) {
  iniciar();
  std::promise<std::thread::id> hilo;
  servidor_->en_trabajadores([&] { hilo.set_value(std::this_thread::get_id()); });
  auto f = hilo.get_future();
  ASSERT_EQ(f.wait_for(5s), std::future_status::ready);
  EXPECT_NE(f.get(), std::this_thread::get_id());

  servidor_->detener();
  bool corrio = false;
  servidor_->en_trabajadores([&] { corrio = true; });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(corrio);
}

TEST_F(Red, DetenerEsperaAlTrabajoEnCurso) {
  iniciar();
  auto c = conectar();
  ASSERT_TRUE(c);
  ASSERT_TRUE(c->enviar_peticion("GET", "/lento"));
  while (lentos_ == 0) std::this_thread::sleep_for(1ms);
  auto inicio = std::chrono::steady_clock::now();
  servidor_->detener();
  // The handler already running finishes before detener returns; its answer is not sent.
  EXPECT_GT(std::chrono::steady_clock::now() - inicio, 300ms);
  EXPECT_TRUE(c->cerrada_por_el_par());
  // Nothing of the runtime holds the router any more.
  EXPECT_EQ(router_.use_count(), 1);
}

TEST_F(Red, SinIpv6SirveIpv4) {
  iniciar({}, false);
  EXPECT_FALSE(ConexionHttp::abrir("::1", puerto_));
  auto r = pruebas::pedir_http("127.0.0.1", puerto_, "GET", "/eco");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->estado, 200u);
}

// Restores the descriptor limit when the test ends, however it ends.
class LimiteDescriptores {
 public:
  LimiteDescriptores() { ::getrlimit(RLIMIT_NOFILE, &original_); }
  ~LimiteDescriptores() { ::setrlimit(RLIMIT_NOFILE, &original_); }
  bool bajar_a(rlim_t n) {
    rlimit r = original_;
    r.rlim_cur = n;
    return ::setrlimit(RLIMIT_NOFILE, &r) == 0;
  }
  void restaurar() { ::setrlimit(RLIMIT_NOFILE, &original_); }

 private:
  rlimit original_{};
};

// The descriptor the next open would get: a limit at it leaves no descriptor to hand out.
int primer_descriptor_libre() {
  int fd = ::dup(0);
  ::close(fd);
  return fd;
}

// What a client socket reads until the peer closes, or until 5 s pass with nothing new.
struct Lectura {
  std::string recibido;
  bool cerrada = false;  // the peer ended the connection (FIN or reset) rather than leaving it hanging
};

Lectura leer_hasta_cierre(int fd) {
  timeval tv{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  Lectura l;
  char buf[4096];
  for (;;) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n > 0) {
      l.recibido.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    l.cerrada = n == 0 || errno == ECONNRESET;
    return l;
  }
}

int conectar_crudo(int fd, std::uint16_t puerto) {
  sockaddr_in d{};
  d.sin_family = AF_INET;
  d.sin_port = htons(puerto);
  d.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return ::connect(fd, reinterpret_cast<sockaddr*>(&d), sizeof d);
}

TEST_F(Red, SigueAceptandoTrasQuedarseSinDescriptores) {
#ifdef VELANTRO_SANITIZE
  // UBSan's vptr check opens a pipe to probe memory and misreports once no descriptor is left.
  GTEST_SKIP() << "needs descriptors the sanitizer runtime would take; runs in the plain build";
#endif
  iniciar();
  const std::string peticion = "GET /eco HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  // Client sockets are made first; lowering the limit then leaves the accept with no descriptor.
  std::vector<int> clientes;
  for (int i = 0; i < 3; ++i) clientes.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  LimiteDescriptores limite;
  ASSERT_TRUE(limite.bajar_a(static_cast<rlim_t>(primer_descriptor_libre())));
  for (int fd : clientes) {
    ASSERT_EQ(conectar_crudo(fd, puerto_), 0) << std::strerror(errno);
    ASSERT_EQ(::send(fd, peticion.data(), peticion.size(), MSG_NOSIGNAL), static_cast<ssize_t>(peticion.size()));
  }
  std::this_thread::sleep_for(300ms);  // the listener meets EMFILE a few times meanwhile
  limite.restaurar();
  // Kernels differ on a connection queued while accept had no descriptor: it is either served
  // now or closed. It must never be left hanging, and the listener must go on serving.
  for (int fd : clientes) {
    Lectura l = leer_hasta_cierre(fd);
    EXPECT_TRUE(l.cerrada) << "left hanging: " << l.recibido;
    if (!l.recibido.empty()) {
      EXPECT_EQ(l.recibido.rfind("HTTP/1.1 200", 0), 0u) << l.recibido;
    }
    ::close(fd);
  }
  auto r = pruebas::pedir_http("127.0.0.1", puerto_, "GET", "/eco");
  ASSERT_TRUE(r) << "the listener stopped accepting";
  EXPECT_EQ(r->estado, 200u);
}

}  // namespace
}  // namespace velantro
