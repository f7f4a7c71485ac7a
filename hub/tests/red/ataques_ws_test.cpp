// A real velantro-hub attacked from a tablet on a network of its own: the register removes,
// turns away or forgets the tablet while its websocket is open; a tablet floods the websocket
// with empty continuation frames or with large messages. The hub must cut each at once, read
// nothing more from it, and still stop promptly.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bd/almacen.hpp"
#include "comun/archivos.hpp"
#include "comun/cripto.hpp"
#include "comun/json.hpp"
#include "comun/secreto.hpp"
#include "config/config.hpp"
#include "soporte/carga.hpp"
#include "soporte/carpeta_temporal.hpp"
#include "soporte/cliente_http.hpp"
#include "soporte/cliente_ws.hpp"
#include "soporte/documentos.hpp"
#include "soporte/proceso_hub.hpp"
#include "soporte/red_aislada.hpp"

namespace velantro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using pruebas::ClienteWs;
using pruebas::MarcoWs;

constexpr std::string_view CODIGO_ADMIN = "2468";

std::string token_de(const std::string& id) { return "token-de-" + id + "-0123456789abcdef0123456789ab"; }

// The processor time (user + system) the process used so far.
std::chrono::milliseconds cpu_de(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string texto((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::istringstream resto(texto.substr(texto.rfind(')') + 2));
  std::string campo;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && resto >> campo; ++i) {
    if (i == 14) utime = std::stol(campo);
    if (i == 15) stime = std::stol(campo);
  }
  return std::chrono::milliseconds((utime + stime) * 1000 / ::sysconf(_SC_CLK_TCK));
}

// A data folder with an administrator and the approved devices `ids`.
void sembrar(const fs::path& datos, const std::vector<std::string>& ids) {
  ASSERT_TRUE(crear_carpeta_datos(datos).has_value());
  auto c = bd::abrir_registro(datos);
  ASSERT_TRUE(c.has_value()) << c.error().mensaje;
  const Json ana{{"id", "e-ana"}, {"nombre", "Ana"}, {"zonas", {"admin"}}, {"codigo", hash_secreto(CODIGO_ADMIN)}};
  ASSERT_TRUE(pruebas::sembrar_documento(*c, "empleados", "e-ana", ana, 1).has_value());
  Config cfg;
  for (const auto& id : ids)
    cfg.aparatos.push_back(Aparato{id, "Tableta " + id, sha256_hex(token_de(id)), 1, 1, true, ""});
  ASSERT_TRUE(guardar_config(cfg, datos).has_value());
}

// The hub, its tablet network and the register's own session.
class HubAtacado : public ::testing::Test {
 protected:
  void iniciar(const std::vector<std::string>& aparatos) {
    red_ = pruebas::RedAislada::crear();
    if (!red_) GTEST_SKIP() << "sin permiso para crear un espacio de red (hace falta root)";
    datos_ = tmp_.ruta() / "datos";
    sembrar(datos_, aparatos);
    if (HasFatalFailure()) return;
    auto p = hub_.iniciar(datos_, tmp_.ruta());
    ASSERT_TRUE(p) << hub_.errores();
    puerto_ = *p;
    auto r = pedir_caja("POST", "/api/entrar", Json{{"codigo", CODIGO_ADMIN}});
    ASSERT_TRUE(r && r->estado == 200) << (r ? r->cuerpo : "sin respuesta");
    sesion_caja_ = leer_json(r->cuerpo).value_or(Json()).value("sesion", "");
  }

  std::optional<pruebas::RespuestaHttp> pedir_caja(const std::string& metodo, const std::string& ruta,
                                                   const Json& cuerpo) {
    pruebas::CabecerasHttp c{{"content-type", "application/json"}};
    if (!sesion_caja_.empty()) c.push_back({"x-sesion", sesion_caja_});
    return pruebas::pedir_http("127.0.0.1", puerto_, metodo, ruta, cuerpo.dump(), c);
  }

  // The tablet's websocket, opened from its own network, past the greeting.
  std::optional<ClienteWs> abrir_tableta(const std::string& id, const pruebas::OpcionesClienteWs& opciones = {}) {
    const std::string ip = red_->ip_caja();
    auto ws = red_->en_la_tableta([&]() -> std::optional<ClienteWs> {
      return ClienteWs::abrir(ip, puerto_, "/ws?aparato=" + id + "&enlace=" + token_de(id), opciones);
    });
    if (!ws) return ws;
    auto saludo = ws->leer_texto(5s);
    if (!saludo || leer_json(*saludo).value_or(Json()).value("t", "") != "estado") return std::nullopt;
    return ws;
  }

  // A new row written by the register: an "ops" broadcast to every approved screen.
  void escribir_fila(const std::string& id) {
    const Json lote{
        {"idLote", "l-" + id},
        {"de", "caja"},
        {"ops", Json::array({Json{{"tabla", "insumos"},
                                  {"tipo", "upsert"},
                                  {"filas", Json::array({Json{{"id", id}, {"datos", {{"existencia", 1}}}}})}}})}};
    auto r = pedir_caja("POST", "/api/ops", lote);
    ASSERT_TRUE(r && r->estado == 200) << (r ? r->cuerpo : "sin respuesta");
  }

  pruebas::CarpetaTemporal tmp_;
  fs::path datos_;
  std::unique_ptr<pruebas::RedAislada> red_;
  pruebas::ProcesoHub hub_;
  std::uint16_t puerto_ = 0;
  std::string sesion_caja_;
};

// The next frame that is not a ping, or none.
std::optional<MarcoWs> siguiente_no_ping(ClienteWs& ws, std::chrono::milliseconds espera) {
  const auto hasta = std::chrono::steady_clock::now() + espera;
  while (true) {
    auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(hasta - std::chrono::steady_clock::now());
    if (resta.count() <= 0) return std::nullopt;
    auto m = ws.leer_marco(resta);
    if (!m || m->tipo != MarcoWs::Tipo::ping) return m;
  }
}

struct CasoRetiro {
  const char* nombre;
  Json accion;                     // what the register posts to /api/aparatos
  std::vector<std::string> fuera;  // devices whose screens must close
  std::vector<std::string> siguen;
};

class Retiro : public HubAtacado, public ::testing::WithParamInterface<CasoRetiro> {};

TEST_P(Retiro, CierraSusPantallasAlMomentoYNoLesLlegaNadaMas) {
  iniciar({"ta", "tb"});
  if (IsSkipped() || HasFatalFailure()) return;
  std::map<std::string, ClienteWs> pantallas;
  for (const std::string id : {"ta", "tb"}) {
    auto ws = abrir_tableta(id);
    ASSERT_TRUE(ws) << id;
    pantallas.emplace(id, std::move(*ws));
  }

  const auto antes = std::chrono::steady_clock::now();
  auto r = pedir_caja("POST", "/api/aparatos", GetParam().accion);
  ASSERT_TRUE(r && r->estado == 200) << (r ? r->cuerpo : "sin respuesta");
  for (const auto& id : GetParam().fuera) {
    auto m = siguiente_no_ping(pantallas.at(id), pruebas::con_carga(1s));
    ASSERT_TRUE(m) << id << ": la pantalla no se cerró en 1 s (×carga)";
    ASSERT_EQ(m->tipo, MarcoWs::Tipo::cierre) << id;
    ASSERT_GE(m->datos.size(), 2u);
    EXPECT_EQ((static_cast<unsigned char>(m->datos[0]) << 8) | static_cast<unsigned char>(m->datos[1]), 1008);
    EXPECT_EQ(m->datos.substr(2), "aparato quitado");
  }
  EXPECT_LT(std::chrono::steady_clock::now() - antes, pruebas::con_carga(1500ms));

  escribir_fila("i-despues");
  for (const auto& id : GetParam().fuera) {
    auto m = siguiente_no_ping(pantallas.at(id), 500ms);
    EXPECT_FALSE(m && m->tipo == MarcoWs::Tipo::texto) << id << " recibió después del cierre: " << m->datos;
  }
  for (const auto& id : GetParam().siguen) {
    auto t = pantallas.at(id).leer_texto(5s);
    ASSERT_TRUE(t) << id;
    EXPECT_NE(t->find("i-despues"), std::string::npos) << *t;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Casos, Retiro,
    ::testing::Values(CasoRetiro{"quitar", Json{{"accion", "quitar"}, {"id", "ta"}}, {"ta"}, {"tb"}},
                      CasoRetiro{"rechazar", Json{{"accion", "rechazar"}, {"id", "tb"}}, {"tb"}, {"ta"}},
                      CasoRetiro{"olvidar_todos", Json{{"accion", "olvidar-todos"}}, {"ta", "tb"}, {}}),
    [](const auto& i) { return std::string(i.param.nombre); });

// A screen removed while a long message to it is still on its way: the message goes out whole,
// then the close frame, never a frame cut half-way.
TEST_F(HubAtacado, RetiradaConUnMensajeEnCaminoLoAcabaYLuegoCierra) {
  iniciar({"ta"});
  if (IsSkipped() || HasFatalFailure()) return;
  pruebas::OpcionesClienteWs opciones;
  opciones.bufer_recepcion = 4096;
  auto ws = abrir_tableta("ta", opciones);
  ASSERT_TRUE(ws);
  // Far more than the hub's send buffer and this socket's 4 KiB take while the screen reads nothing.
  Json filas = Json::array();
  for (int i = 0; i < 1500; ++i)
    filas.push_back(Json{{"id", "i-largo-" + std::to_string(i)}, {"datos", {{"nota", std::string(600, 'n')}}}});
  const Json lote{{"idLote", "l-largo"},
                  {"de", "caja"},
                  {"ops", Json::array({Json{{"tabla", "insumos"}, {"tipo", "upsert"}, {"filas", filas}}})}};
  auto r = pedir_caja("POST", "/api/ops", lote);
  ASSERT_TRUE(r && r->estado == 200) << (r ? r->cuerpo : "sin respuesta");

  r = pedir_caja("POST", "/api/aparatos", Json{{"accion", "quitar"}, {"id", "ta"}});
  ASSERT_TRUE(r && r->estado == 200) << (r ? r->cuerpo : "sin respuesta");
  auto m = siguiente_no_ping(*ws, pruebas::con_carga(2s));
  ASSERT_TRUE(m) << "el mensaje en camino no llegó entero";
  ASSERT_EQ(m->tipo, MarcoWs::Tipo::texto);
  EXPECT_NE(m->datos.find("i-largo-1499"), std::string::npos);
  m = siguiente_no_ping(*ws, pruebas::con_carga(2s));
  ASSERT_TRUE(m) << "sin trama de cierre tras el mensaje";
  ASSERT_EQ(m->tipo, MarcoWs::Tipo::cierre);
  ASSERT_GE(m->datos.size(), 2u);
  EXPECT_EQ((static_cast<unsigned char>(m->datos[0]) << 8) | static_cast<unsigned char>(m->datos[1]), 1008);
  EXPECT_EQ(m->datos.substr(2), "aparato quitado");
}

// The websocket layer answers each ping with a pong by itself; a screen that pings and never reads
// leaves one of those pongs waiting in the socket. Removed then, the hub must not put its close frame
// on the socket beside that pong (two writes at once on one stream): it just ends the connection.
TEST_F(HubAtacado, RetiradaConUnPongAtoradoTerminaLaConexionYElHubSigue) {
  iniciar({"ta"});
  if (IsSkipped() || HasFatalFailure()) return;
  pruebas::OpcionesClienteWs opciones;
  opciones.bufer_recepcion = 4096;
  opciones.responder_pings = false;
  auto ws = abrir_tableta("ta", opciones);
  ASSERT_TRUE(ws);
  // 1,500 pongs of 127 bytes are more than the hub's send buffer and this socket's 4 KiB take.
  const std::string carga(125, 'p');
  for (int i = 0; i < 1500; ++i) ASSERT_TRUE(ws->enviar_trama(0x9, true, carga)) << i;
  std::this_thread::sleep_for(pruebas::con_carga(300ms));

  auto r = pedir_caja("POST", "/api/aparatos", Json{{"accion", "quitar"}, {"id", "ta"}});
  ASSERT_TRUE(r && r->estado == 200) << (r ? r->cuerpo : "sin respuesta: " + hub_.errores());
  EXPECT_TRUE(ws->cerrada_por_el_par(pruebas::con_carga(5s)));
  auto info = pedir_caja("GET", "/api/info", Json::object());
  ASSERT_TRUE(info) << "el hub dejó de contestar: " << hub_.errores();
  EXPECT_EQ(info->estado, 200u);
  EXPECT_EQ(hub_.terminar(5s), 0) << hub_.errores();
}

// Sends `trama` again and again until the hub ends the connection or 5 s pass; the time it took.
template <class F>
std::optional<std::chrono::milliseconds> inundar(ClienteWs& ws, F&& enviar) {
  const auto inicio = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - inicio < 5s)
    if (!enviar(ws))
      return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - inicio);
  return std::nullopt;
}

struct CasoInundacion {
  const char* nombre;
  bool fragmentos_vacios;  // else 60 KiB text messages
};

class Inundacion : public HubAtacado, public ::testing::WithParamInterface<CasoInundacion> {};

TEST_P(Inundacion, SeCortaEnDosSegundosSinLeerMasYElHubParaAlMomento) {
  iniciar({"ta"});
  if (IsSkipped() || HasFatalFailure()) return;
  auto ws = abrir_tableta("ta");
  ASSERT_TRUE(ws);
  const std::string grande(60 * 1024, 'x');
  bool primera = true;
  auto tiempo = inundar(*ws, [&](ClienteWs& w) {
    if (!GetParam().fragmentos_vacios) return w.enviar_texto(grande);
    if (primera) {
      primera = false;
      return w.enviar_trama(0x1, false, "{");
    }
    // Many empty continuations per write, so the test sends as fast as the hub could read.
    bool ok = true;
    for (int i = 0; i < 64 && ok; ++i) ok = w.enviar_trama(0x0, false, "");
    return ok;
  });
  ASSERT_TRUE(tiempo) << "el hub no cortó la conexión en 5 s";
  EXPECT_LT(*tiempo, 2s);
  const auto cpu = cpu_de(hub_.pid());
  std::this_thread::sleep_for(1s);
  EXPECT_LT(cpu_de(hub_.pid()) - cpu, 200ms) << "el hub siguió trabajando para la conexión cortada";

  // The hub still serves, and stops within a second.
  auto r = pedir_caja("GET", "/api/info", Json::object());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->estado, 200u);
  const auto antes = std::chrono::steady_clock::now();
  EXPECT_EQ(hub_.terminar(5s), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - antes, 1s);
}

INSTANTIATE_TEST_SUITE_P(Casos, Inundacion,
                         ::testing::Values(CasoInundacion{"fragmentos_vacios", true},
                                           CasoInundacion{"mensajes_de_60_KiB", false}),
                         [](const auto& i) { return std::string(i.param.nombre); });

}  // namespace
}  // namespace velantro
