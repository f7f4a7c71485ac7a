/*
 * Starts a program as a child with its stdout and stderr on pipes, and reads, waits for or
 * measures it. lanzar() and lanzar_programa() both go through lanzar_con(), which fills the
 * Proceso; lanzar_hub() then takes the port from the first line printed. The Proceso owns the
 * child and both read ends until it is destroyed.
 */
#include "soporte/proceso.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <thread>

extern char** environ;

namespace velantro::pruebas {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path programa_hub() { return fs::read_symlink("/proc/self/exe").parent_path() / "velantro-hub"; }

// waitpid after the kill reaps the child, so no zombie stays behind in the test process.
Proceso::~Proceso() {
  if (pid > 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  if (salida >= 0) ::close(salida);
  if (errores >= 0) ::close(errores);
}

// Reads one byte at a time so nothing after the newline is consumed. The newline is kept, which
// lets a caller tell a whole line from one cut short by time or end of file.
std::string Proceso::leer_linea(int fd, std::chrono::milliseconds espera) {
  std::string linea;
  auto fin = std::chrono::steady_clock::now() + espera;
  while (std::chrono::steady_clock::now() < fin) {
    pollfd p{fd, POLLIN, 0};
    // The wait is what is left of the deadline, at least 1 ms, so poll never gets a zero or
    // negative timeout.
    int quedan = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(fin - std::chrono::steady_clock::now()).count());
    if (::poll(&p, 1, std::max(quedan, 1)) <= 0) continue;
    char c;
    ssize_t n = ::read(fd, &c, 1);
    if (n <= 0) break;
    linea.push_back(c);
    if (c == '\n') break;
  }
  return linea;
}

// Blocks until the write end is closed everywhere, normally when the child exits.
std::string Proceso::leer_todo(int fd) {
  std::string t;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) t.append(buf, static_cast<std::size_t>(n));
  return t;
}

int Proceso::esperar_fin(std::chrono::milliseconds espera) {
  auto fin = std::chrono::steady_clock::now() + espera;
  while (std::chrono::steady_clock::now() < fin) {
    int estado = 0;
    pid_t r = ::waitpid(pid, &estado, WNOHANG);
    if (r == pid) {
      // Once reaped, the number may be reused by another process; -1 keeps the destructor from
      // signalling it. After a timeout pid is kept, so the child is still killed.
      pid = -1;
      return estado;
    }
    std::this_thread::sleep_for(10ms);
  }
  return -1;
}

// The kernel reports kB: "VmRSS: 2048 kB" gives 2097152. An exited child not yet reaped has no
// such line, so the result is none.
std::optional<std::size_t> Proceso::memoria() const {
  if (pid <= 0) return std::nullopt;
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string linea;
  while (std::getline(f, linea))
    if (linea.starts_with("VmRSS:")) return static_cast<std::size_t>(std::stoull(linea.substr(6))) * 1024;
  return std::nullopt;
}

namespace {

// argv[0] as given, or looked up on PATH.
bool lanzar_con(Proceso& p, std::vector<std::string> todos, bool por_path) {
  // Close-on-exec keeps the pipe ends out of the child; the copies that dup2 makes as 1 and 2 do
  // not inherit the flag.
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t acciones;
  posix_spawn_file_actions_init(&acciones);
  posix_spawn_file_actions_adddup2(&acciones, out[1], 1);
  posix_spawn_file_actions_adddup2(&acciones, err[1], 2);
  std::vector<char*> argv;
  for (auto& a : todos) argv.push_back(a.data());
  argv.push_back(nullptr);
  int r = por_path ? ::posix_spawnp(&p.pid, argv[0], &acciones, nullptr, argv.data(), environ)
                   : ::posix_spawn(&p.pid, argv[0], &acciones, nullptr, argv.data(), environ);
  // The parent closes its write ends below; otherwise reads from the pipes would never see the end
  // of file.
  posix_spawn_file_actions_destroy(&acciones);
  ::close(out[1]);
  ::close(err[1]);
  p.salida = out[0];
  p.errores = err[0];
  if (r != 0) p.pid = -1;
  return r == 0;
}

}  // namespace

bool lanzar(Proceso& p, const std::vector<std::string>& args) {
  std::vector<std::string> todos{programa_hub().string()};
  todos.insert(todos.end(), args.begin(), args.end());
  return lanzar_con(p, std::move(todos), false);
}

bool lanzar_programa(Proceso& p, const std::vector<std::string>& args) {
  if (args.empty()) return false;
  return lanzar_con(p, args, true);
}

std::optional<std::uint16_t> lanzar_hub(Proceso& p, const fs::path& carpeta) {
  if (!lanzar(p, {"--datos", (carpeta / "datos").string(), "--puerto", "0", "--web", carpeta.string()}))
    return std::nullopt;
  const std::string linea = Proceso::leer_linea(p.salida, 20s);
  std::smatch m;
  // The final newline is required, so a line cut off by the 20 s limit does not match. On failure
  // the child stays in `p`, whose destructor kills it.
  static const std::regex forma(R"(escuchando en http://127\.0\.0\.1:(\d+)/\n)");
  if (!std::regex_match(linea, m, forma)) return std::nullopt;
  return static_cast<std::uint16_t>(std::stoi(m[1]));
}

}  // namespace velantro::pruebas
