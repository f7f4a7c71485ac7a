/*
 * Runs the hub as a child in its own process group, optionally behind a wrapper command and with
 * extra environment variables. iniciar() is lanzar() followed by esperar_puerto(), which reads the
 * port from the first line on stdout. matar() and terminar() signal the whole group, and pid_
 * above zero means there is a child still to reap. One object can launch repeatedly, since each
 * launch first kills the previous child and closes its pipes.
 */
#include "soporte/proceso_hub.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <thread>

extern char** environ;

namespace velantro::pruebas {
namespace {

using namespace std::chrono_literals;

// Reads one line from fd, up to the time given.
std::string leer_linea(int fd, std::chrono::milliseconds espera) {
  std::string linea;
  const auto fin = std::chrono::steady_clock::now() + espera;
  while (std::chrono::steady_clock::now() < fin) {
    pollfd p{fd, POLLIN, 0};
    // Polls in slices of 50 ms, so the deadline may be overrun by about that much.
    if (::poll(&p, 1, 50) <= 0) continue;
    char c;
    if (::read(fd, &c, 1) <= 0) break;
    // The newline is dropped, so an empty result can be a blank line, the end or a timeout.
    if (c == '\n') return linea;
    linea.push_back(c);
  }
  return linea;
}

}  // namespace

ProcesoHub::~ProcesoHub() {
  matar();
  if (salida_ >= 0) ::close(salida_);
  if (errores_ >= 0) ::close(errores_);
  salida_ = errores_ = -1;
}

std::filesystem::path ProcesoHub::programa() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "velantro-hub";
}

std::optional<std::uint16_t> ProcesoHub::iniciar(const std::filesystem::path& datos, const std::filesystem::path& web,
                                                 const std::vector<std::string>& entorno,
                                                 const std::vector<std::string>& envoltura) {
  if (!lanzar(datos, web, entorno, envoltura)) return std::nullopt;
  return esperar_puerto();
}

bool ProcesoHub::lanzar(const std::filesystem::path& datos, const std::filesystem::path& web,
                        const std::vector<std::string>& entorno, const std::vector<std::string>& envoltura) {
  // Clears what an earlier launch left. The descriptors go back to -1 so that a failed pipe2 below
  // does not leave closed numbers for the destructor to close again.
  matar();
  if (salida_ >= 0) ::close(salida_);
  if (errores_ >= 0) ::close(errores_);
  salida_ = errores_ = -1;
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return false;
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return false;
  }
  ::fcntl(err[0], F_SETFL, O_NONBLOCK);
  posix_spawn_file_actions_t acciones;
  posix_spawn_file_actions_init(&acciones);
  posix_spawn_file_actions_adddup2(&acciones, out[1], 1);
  posix_spawn_file_actions_adddup2(&acciones, err[1], 2);
  posix_spawnattr_t atributos;
  posix_spawnattr_init(&atributos);
  // Group 0 makes the child the leader of a new group whose id is its own pid. That is why
  // kill(-pid_) reaches a wrapper and the hub under it without touching the test process.
  posix_spawnattr_setflags(&atributos, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&atributos, 0);

  // The wrapper's words go first: with {"nice", "-n", "5"}, argv[0] is "nice", looked up on PATH,
  // and the hub's path and options follow as its arguments.
  std::vector<std::string> args = envoltura;
  for (const std::string& a : {programa().string(), std::string("--datos"), datos.string(), std::string("--puerto"),
                               std::string("0"), std::string("--web"), web.string()})
    args.push_back(a);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables = entorno;
  std::vector<char*> envp;
  // The given variables precede the inherited ones, so a lookup that takes the first match, as
  // glibc's getenv does, finds the test's value.
  for (auto& v : variables) envp.push_back(v.data());
  for (char** e = environ; *e; ++e) envp.push_back(*e);
  envp.push_back(nullptr);

  const int r = ::posix_spawnp(&pid_, argv[0], &acciones, &atributos, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&acciones);
  posix_spawnattr_destroy(&atributos);
  ::close(out[1]);
  ::close(err[1]);
  salida_ = out[0];
  errores_ = err[0];
  if (r != 0) pid_ = -1;
  return r == 0;
}

std::optional<std::uint16_t> ProcesoHub::esperar_puerto(std::chrono::milliseconds espera) {
  if (pid_ <= 0) return std::nullopt;
  const std::string linea = leer_linea(salida_, espera);
  std::smatch m;
  // The slash after the digits is required, so a line cut in the middle of the port number is
  // rejected instead of giving a shorter port.
  static const std::regex forma(R"(escuchando en http://127\.0\.0\.1:(\d+)/)");
  if (!std::regex_match(linea, m, forma)) return std::nullopt;
  return static_cast<std::uint16_t>(std::stoi(m[1]));
}

// Does nothing without a child, so it can be called repeatedly. Waiting here means the direct
// child has ended on return.
void ProcesoHub::matar() {
  if (pid_ <= 0) return;
  ::kill(-pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

// Returns the raw wait status, to be read with WIFEXITED and the like; behind a wrapper it is the
// wrapper's. On a timeout it returns -1 and keeps pid_, so matar() can still end the group.
int ProcesoHub::terminar(std::chrono::milliseconds espera) {
  if (pid_ <= 0) return -1;
  ::kill(-pid_, SIGTERM);
  const auto fin = std::chrono::steady_clock::now() + espera;
  while (std::chrono::steady_clock::now() < fin) {
    int estado = 0;
    if (::waitpid(pid_, &estado, WNOHANG) == pid_) {
      pid_ = -1;
      return estado;
    }
    std::this_thread::sleep_for(10ms);
  }
  return -1;
}

// The read end of stderr is non-blocking, so this returns what is waiting now, even while the hub
// runs. Each call consumes what it returns.
std::string ProcesoHub::errores() {
  std::string t;
  char buf[4096];
  ssize_t n;
  while (errores_ >= 0 && (n = ::read(errores_, buf, sizeof buf)) > 0) t.append(buf, static_cast<std::size_t>(n));
  return t;
}

}  // namespace velantro::pruebas
