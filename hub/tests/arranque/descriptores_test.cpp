// What a child the hub's process spawns inherits from the hub. The desktop program's web view
// forks its helpers while the hub serves: a listener, an accepted connection or the register's
// file left open in them keeps the port taken and the files busy after the hub has stopped.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "soporte/cliente_ws.hpp"
#include "soporte/hub_prueba.hpp"
#include "soporte/proceso.hpp"

namespace velantro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using pruebas::HubPrueba;

struct Heredado {
  std::string fd;
  std::string destino;
};

// The descriptors a freshly exec'd shell holds, each with what it points to.
std::vector<Heredado> heredados_por_un_hijo() {
  pruebas::Proceso p;
  const std::string guion = R"s(cd /proc/$$/fd && for f in *; do printf '%s %s\n' "$f" "$(readlink "$f")"; done)s";
  if (!pruebas::lanzar_programa(p, {"sh", "-c", guion})) return {};
  std::istringstream salida(pruebas::Proceso::leer_todo(p.salida));
  p.esperar_fin(10s);
  std::vector<Heredado> r;
  std::string linea;
  while (std::getline(salida, linea)) {
    const auto espacio = linea.find(' ');
    if (espacio != std::string::npos) r.push_back({linea.substr(0, espacio), linea.substr(espacio + 1)});
  }
  return r;
}

// "socket:[inode]" of every TCP socket whose local port is `puerto`: the hub's listeners and the
// connections it accepted (a test client's own socket has the port on its remote side).
std::set<std::string> sockets_del_puerto(std::uint16_t puerto) {
  std::set<std::string> r;
  for (const char* tabla : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream f(tabla);
    std::string linea;
    std::getline(f, linea);
    while (std::getline(f, linea)) {
      std::istringstream campos(linea);
      std::string n, local, remota, estado, colas, temporizador, reintentos, uid, espera, inodo;
      campos >> n >> local >> remota >> estado >> colas >> temporizador >> reintentos >> uid >> espera >> inodo;
      const auto dos_puntos = local.rfind(':');
      if (dos_puntos == std::string::npos) continue;
      if (std::stoul(local.substr(dos_puntos + 1), nullptr, 16) == puerto) r.insert("socket:[" + inodo + "]");
    }
  }
  return r;
}

std::set<std::string> propios() {
  std::set<std::string> r;
  for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    auto d = fs::read_symlink(e.path(), ec);
    if (!ec) r.insert(d.string());
  }
  return r;
}

TEST(Descriptores, UnHijoNoHeredaNadaDelHub) {
  HubPrueba h;
  // Connections the hub accepted, both kinds, still open while the child starts.
  auto ws = pruebas::ClienteWs::abrir("127.0.0.1", h.puerto(), "/ws");
  ASSERT_TRUE(ws.has_value());
  auto info = h.pedir("GET", "/api/info");
  ASSERT_TRUE(info.has_value());

  // Something to inherit: the process holds the register's file and the hub's sockets.
  const std::string datos = fs::weakly_canonical(h.datos()).string() + "/";
  const auto del_hub = sockets_del_puerto(h.puerto());
  ASSERT_GE(del_hub.size(), 2u) << "the listener and an accepted connection";
  const auto abiertos = propios();
  EXPECT_TRUE(abiertos.contains(datos + "registro.db"));
  std::size_t sockets_abiertos = 0;
  for (const auto& s : del_hub) sockets_abiertos += abiertos.contains(s);
  ASSERT_GE(sockets_abiertos, 2u);

  const auto lista = heredados_por_un_hijo();
  ASSERT_GE(lista.size(), 3u) << "the child's own stdin, stdout and stderr at least";
  for (const auto& [fd, destino] : lista) {
    EXPECT_FALSE(destino.starts_with(datos)) << "fd " << fd << " -> " << destino;
    EXPECT_FALSE(del_hub.contains(destino)) << "fd " << fd << " -> " << destino << " (port " << h.puerto() << ")";
  }
}

}  // namespace
}  // namespace velantro
