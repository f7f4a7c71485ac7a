// The console program: started as its own process, as scripts/run starts it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "soporte/carpeta_temporal.hpp"
#include "soporte/cliente_http.hpp"
#include "soporte/hub_prueba.hpp"

// Runs the built hub program as a child process and checks what shows from outside: the address
// line on stdout, the HTTP answer, the text on stderr and the exit status. lanzar fills a Proceso
// with the child's pid and the read ends of two pipes. A test then reads the address line or waits
// for the exit, and checks the remaining output after that, because reading to the end returns
// once the child has closed its side. If an assertion leaves a test early, the Proceso destructor
// kills and reaps the child.
extern char** environ;

namespace velantro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The program is built beside the test executables.
fs::path programa() { return fs::read_symlink("/proc/self/exe").parent_path() / "velantro-hub"; }

// Owns the child and both descriptors. The value -1 means "not held", so a Proceso that was never
// launched is destroyed without touching anything.
struct Proceso {
  pid_t pid = -1;
  int salida = -1;  // its stdout
  int errores = -1;  // its stderr

  ~Proceso() {
    // pid is still positive here when esperar_fin has not collected the child. The test also keeps
    // -1 away from kill, where it would mean every process this user may signal.
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    if (salida >= 0) ::close(salida);
    if (errores >= 0) ::close(errores);
  }

  // Reads from fd until a newline, the end, or the time runs out.
  static std::string leer_linea(int fd, std::chrono::milliseconds espera) {
    std::string linea;
    auto fin = std::chrono::steady_clock::now() + espera;
    while (std::chrono::steady_clock::now() < fin) {
      pollfd p{fd, POLLIN, 0};
      int quedan = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(fin - std::chrono::steady_clock::now()).count());
      // A timeout gives 0 and an interrupted poll gives -1; both return to the loop condition,
      // which decides when the time is over. The wait is at least 1 ms because the remainder is
      // rounded down to 0 in the last millisecond, and a negative value would mean no time limit.
      if (::poll(&p, 1, std::max(quedan, 1)) <= 0) continue;
      char c;
      // One byte at a time, so that nothing after the newline is consumed: the rest of the pipe is
      // checked later and must be empty.
      ssize_t n = ::read(fd, &c, 1);
      if (n <= 0) break;
      linea.push_back(c);
      if (c == '\n') break;
    }
    return linea;
  }

  // End of file comes when the last write end closes, so while the child runs this can block
  // without a time limit.
  static std::string leer_todo(int fd) {
    std::string t;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) t.append(buf, static_cast<std::size_t>(n));
    return t;
  }

  // Waits for the exit; the raw status, or -1 when it does not end in time.
  int esperar_fin(std::chrono::milliseconds espera) {
    auto fin = std::chrono::steady_clock::now() + espera;
    while (std::chrono::steady_clock::now() < fin) {
      int estado = 0;
      pid_t r = ::waitpid(pid, &estado, WNOHANG);
      if (r == pid) {
        // The child is reaped and the system may reuse its number; clearing it keeps the
        // destructor from killing an unrelated process.
        pid = -1;
        return estado;
      }
      std::this_thread::sleep_for(10ms);
    }
    return -1;
  }
};

bool lanzar(Proceso& p, const std::vector<std::string>& args) {
  int out[2], err[2];
  // O_CLOEXEC keeps the pipe ends themselves out of the child. The copies that dup2 makes as 1 and
  // 2 do not carry the flag and survive the exec.
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t acciones;
  posix_spawn_file_actions_init(&acciones);
  posix_spawn_file_actions_adddup2(&acciones, out[1], 1);
  posix_spawn_file_actions_adddup2(&acciones, err[1], 2);
  std::vector<std::string> todos{programa().string()};
  todos.insert(todos.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : todos) argv.push_back(a.data());
  argv.push_back(nullptr);
  int r = ::posix_spawn(&p.pid, argv[0], &acciones, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&acciones);
  ::close(out[1]);
  ::close(err[1]);
  // With the parent's write ends closed, the child holds the last ones, and its exit is what gives
  // leer_todo its end of file.
  p.salida = out[0];
  p.errores = err[0];
  // After a failed spawn the content of pid is unspecified, and the destructor must not act on it.
  if (r != 0) p.pid = -1;
  return r == 0;
}

class Programa : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { ASSERT_TRUE(fs::exists(programa())) << "falta construir " << programa(); }
};

TEST_P(Programa, EscuchaYTerminaLimpioConLaSenal) {
  pruebas::CarpetaTemporal tmp;
  std::ofstream(tmp.ruta() / "index.html") << "<p>hola</p>";
  Proceso p;
  // Port 0 lets the system pick a free port, so the real number has to be read back from the
  // program's own line.
  ASSERT_TRUE(lanzar(p, {"--datos", (tmp.ruta() / "datos").string(), "--puerto", "0", "--web", tmp.ruta().string()}));
  std::string linea = Proceso::leer_linea(p.salida, 20s);
  std::smatch m;
  std::regex forma(R"(escuchando en http://127\.0\.0\.1:(\d+)/\n)");
  ASSERT_TRUE(std::regex_match(linea, m, forma)) << "salida: " << linea << Proceso::leer_todo(p.errores);
  auto puerto = static_cast<std::uint16_t>(std::stoi(m[1]));
  ASSERT_NE(puerto, 0);

  auto r = pruebas::pedir_http("127.0.0.1", puerto, "GET", "/");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->estado, 200u);
  EXPECT_EQ(r->cuerpo, "<p>hola</p>");  // the folder given wins over any files built in
  EXPECT_TRUE(fs::exists(tmp.ruta() / "datos" / "caja.json"));

  ASSERT_EQ(::kill(p.pid, GetParam()), 0);
  int estado = p.esperar_fin(20s);
  ASSERT_NE(estado, -1) << "no terminó";
  // A process ended by the default action of the signal would fail here: the program has to catch
  // it and exit by itself.
  ASSERT_TRUE(WIFEXITED(estado)) << estado;
  EXPECT_EQ(WEXITSTATUS(estado), 0);
  // Exactly one line on stdout.
  EXPECT_EQ(Proceso::leer_todo(p.salida), "");
  EXPECT_TRUE(pruebas::puerto_ipv4_libre(puerto));
}

INSTANTIATE_TEST_SUITE_P(Hub, Programa, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& i) { return std::string(i.param == SIGTERM ? "sigterm" : "sigint"); });

TEST(ProgramaFalla, ConElPuertoOcupadoDiceLaCausaYSaleCon1) {
  ASSERT_TRUE(fs::exists(programa())) << "falta construir " << programa();
  // This listener holds its port until the end of the test, so the program started below finds it
  // in use.
  auto ocupado = pruebas::EscuchaPrueba::abrir(false, 0);
  ASSERT_TRUE(ocupado);
  pruebas::CarpetaTemporal tmp;
  Proceso p;
  ASSERT_TRUE(lanzar(p, {"--datos", tmp.ruta().string(), "--puerto", std::to_string(ocupado->puerto())}));
  int estado = p.esperar_fin(20s);
  ASSERT_NE(estado, -1) << "no terminó";
  ASSERT_TRUE(WIFEXITED(estado));
  EXPECT_EQ(WEXITSTATUS(estado), 1);
  std::string esperado =
      std::string("no se pudo iniciar la caja principal (¿puerto ocupado?): ") + std::strerror(EADDRINUSE) + "\n";
  std::string errores = Proceso::leer_todo(p.errores);
  // Comparing the end allows other lines on stderr before the final message.
  EXPECT_TRUE(errores.ends_with(esperado)) << errores;
  EXPECT_EQ(Proceso::leer_todo(p.salida), "");
}

// Only a failure to listen names the port: a data folder that is a file says just that.
TEST(ProgramaFalla, ConDatosQueSonUnArchivoNoHablaDelPuerto) {
  ASSERT_TRUE(fs::exists(programa())) << "falta construir " << programa();
  pruebas::CarpetaTemporal tmp;
  const fs::path archivo = tmp.ruta() / "datos";
  std::ofstream(archivo) << "no soy una carpeta";
  Proceso p;
  ASSERT_TRUE(lanzar(p, {"--datos", archivo.string(), "--puerto", "0"}));
  int estado = p.esperar_fin(20s);
  ASSERT_NE(estado, -1) << "no terminó";
  ASSERT_TRUE(WIFEXITED(estado));
  EXPECT_EQ(WEXITSTATUS(estado), 1);
  const std::string errores = Proceso::leer_todo(p.errores);
  EXPECT_NE(errores.find("no se pudo iniciar la caja principal: "), std::string::npos) << errores;
  EXPECT_EQ(errores.find("puerto ocupado"), std::string::npos) << errores;
  EXPECT_EQ(Proceso::leer_todo(p.salida), "");
}

}  // namespace
}  // namespace velantro
