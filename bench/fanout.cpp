// Fan-out: N websocket screens (10, 50, 200) listen while one device posts a batch; the figure
// is the time from the POST /api/ops answer to the "ops" event at the last screen (median of
// the rounds). The reference is the same fan-out through a minimal broadcast server written on
// Node's `ws` package (the module must be resolvable by `node`, e.g. Debian's node-ws or
// NODE_PATH); without it the reference is skipped and said so.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "comun/cripto.hpp"
#include "comun/json.hpp"
#include "comun/tiempo.hpp"
#include "razon.hpp"
#include "soporte/carpeta_temporal.hpp"
#include "soporte/cliente_http.hpp"
#include "soporte/cliente_ws.hpp"
#include "soporte/hub_prueba.hpp"

namespace {

using namespace velantro;
using namespace std::chrono;
using pruebas::ClienteWs;
using pruebas::ConexionHttp;

constexpr int RONDAS = 20;
constexpr const char* TOKEN = "sesion-de-ana";

constexpr const char* SERVIDOR_WS = R"(
const http = require('http');
const { WebSocketServer } = require('ws');
const servidor = http.createServer((req, res) => {
  let cuerpo = '';
  req.on('data', (d) => { cuerpo += d; });
  req.on('end', () => {
    const evento = JSON.stringify({ de: 'banco', ops: JSON.parse(cuerpo).ops, t: 'ops' });
    for (const c of wss.clients) c.send(evento);
    res.writeHead(200, { 'content-type': 'application/json', 'content-length': 11 });
    res.end('{"ok":true}');
  });
});
const wss = new WebSocketServer({ server: servidor, path: '/ws' });
servidor.listen(0, '127.0.0.1', () => { console.log(servidor.address().port); });
)";

// Screens that each wait for the "ops" texts on their own thread.
class Pantallas {
 public:
  bool abrir(std::uint16_t puerto, int n, bool con_saludo) {
    for (int i = 0; i < n; ++i) {
      auto c = ClienteWs::abrir("127.0.0.1", puerto, "/ws?aparato=pantalla" + std::to_string(i));
      if (!c) return false;
      if (con_saludo && !c->leer_texto()) return false;
      clientes_.push_back(std::make_unique<ClienteWs>(std::move(*c)));
    }
    for (auto& c : clientes_) hilos_.emplace_back([this, cl = c.get()] { escuchar(*cl); });
    return true;
  }
  ~Pantallas() {
    seguir_ = false;
    for (auto& h : hilos_) h.join();
  }
  // Waits until every screen heard the round's event; the time of the last one.
  std::optional<steady_clock::time_point> ultima(int ronda) {
    std::unique_lock l(m_);
    if (!cv_.wait_for(l, seconds(10), [&] { return oidos_[ronda] == static_cast<int>(clientes_.size()); }))
      return std::nullopt;
    return ultima_[ronda];
  }

 private:
  void escuchar(ClienteWs& c) {
    int ronda = 0;
    while (seguir_ && ronda < RONDAS) {
      auto t = c.leer_texto(milliseconds(200));
      if (!t || t->find(R"("t":"ops")") == std::string::npos) continue;
      const auto ahora = steady_clock::now();
      std::lock_guard g(m_);
      ultima_[ronda] = std::max(ultima_[ronda], ahora);
      ++oidos_[ronda];
      ++ronda;
      cv_.notify_all();
    }
  }
  std::vector<std::unique_ptr<ClienteWs>> clientes_;
  std::vector<std::thread> hilos_;
  std::atomic<bool> seguir_{true};
  std::mutex m_;
  std::condition_variable cv_;
  int oidos_[RONDAS] = {};
  steady_clock::time_point ultima_[RONDAS] = {};
};

// Every batch changes the register, so every one is broadcast.
Json lote() {
  static int n = 0;
  ++n;
  const std::string id = "i" + std::to_string(n);
  return Json{{"ops", Json::array({Json{{"tabla", "insumos"},
                                        {"tipo", "upsert"},
                                        {"filas", Json::array({Json{{"id", id}, {"datos", {{"existencia", n}}}}})}}})},
              {"de", "banco"}};
}

struct Medida {
  double desde_respuesta = -1;  // the figure: answer → last screen
  double desde_envio = -1;      // request sent → last screen, which no early broadcast hides
};

double mediana(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

Medida medir(std::uint16_t puerto, int pantallas, bool con_saludo) {
  Pantallas p;
  if (!p.abrir(puerto, pantallas, con_saludo)) return {};
  auto con = ConexionHttp::abrir("127.0.0.1", puerto);
  if (!con) return {};
  std::vector<double> tras_respuesta, tras_envio;
  for (int r = 0; r < RONDAS; ++r) {
    const auto envio = steady_clock::now();
    auto resp =
        con->pedir("POST", "/api/ops", lote().dump(), {{"content-type", "application/json"}, {"x-sesion", TOKEN}});
    const auto respuesta = steady_clock::now();
    if (!resp || resp->estado != 200) return {};
    auto ultima = p.ultima(r);
    if (!ultima) return {};
    // Both servers broadcast before they answer: a screen may hear it first, which counts as 0.
    tras_respuesta.push_back(std::max(0.0, duration<double, std::milli>(*ultima - respuesta).count()));
    tras_envio.push_back(duration<double, std::milli>(*ultima - envio).count());
  }
  return Medida{mediana(tras_respuesta), mediana(tras_envio)};
}

// The reference server, its own process; stopped with the benchmark.
class Nodo {
 public:
  static std::unique_ptr<Nodo> arrancar(const std::filesystem::path& carpeta) {
    const std::string guion = (carpeta / "difusion.js").string();
    std::ofstream(guion) << SERVIDOR_WS;
    int tubo[2];
    if (::pipe(tubo) != 0) return nullptr;
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    posix_spawn_file_actions_adddup2(&acciones, tubo[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&acciones, tubo[0]);
    posix_spawn_file_actions_addopen(&acciones, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char nodo[] = "node";
    std::vector<char> ruta(guion.begin(), guion.end());
    ruta.push_back('\0');
    char* args[] = {nodo, ruta.data(), nullptr};
    auto n = std::unique_ptr<Nodo>(new Nodo());
    const int r = posix_spawnp(&n->pid_, "node", &acciones, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&acciones);
    ::close(tubo[1]);
    if (r != 0) {
      ::close(tubo[0]);
      n->pid_ = -1;
      return nullptr;
    }
    std::string linea;
    char c;
    while (::read(tubo[0], &c, 1) == 1 && c != '\n') linea += c;
    ::close(tubo[0]);
    n->puerto_ = static_cast<std::uint16_t>(std::atoi(linea.c_str()));
    if (n->puerto_ == 0) return nullptr;
    return n;
  }
  ~Nodo() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  std::uint16_t puerto() const { return puerto_; }

 private:
  Nodo() = default;
  pid_t pid_ = -1;
  std::uint16_t puerto_ = 0;
};

}  // namespace

int main() {
  pruebas::HubPrueba caja([](OpcionesHub& o) { o.hilos_trabajo = 4; });
  caja.estado().sesiones.con([](auto& t) {
    t[sha256_hex(TOKEN)] = SesionEmp{"e-ana", "Ana", {"admin"}, true, ahora_ms() + 3'600'000};
  });
  pruebas::CarpetaTemporal carpeta;
  auto nodo = Nodo::arrancar(carpeta.ruta());

  std::printf("Difusión: de la respuesta de POST /api/ops al evento \"ops\" en la última pantalla (mediana de %d)\n",
              RONDAS);
  if (!nodo) std::printf("  (sin la referencia: `node` no encuentra el módulo `ws`)\n");
  for (int n : {10, 50, 200}) {
    const Medida hub = medir(caja.puerto(), n, true);
    const Medida ref = nodo ? medir(nodo->puerto(), n, false) : Medida{};
    std::printf("  %3d pantallas, desde la respuesta: hub %7.3f ms  ws de Node %7.3f ms  razon %s\n", n,
                hub.desde_respuesta, ref.desde_respuesta,
                velantro::banco::razon(hub.desde_respuesta, ref.desde_respuesta).c_str());
    std::printf("  %3d pantallas, desde el envío:     hub %7.3f ms  ws de Node %7.3f ms  razon %s\n", n,
                hub.desde_envio, ref.desde_envio, velantro::banco::razon(hub.desde_envio, ref.desde_envio).c_str());
  }
  return 0;
}
