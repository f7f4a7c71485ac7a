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
#include "soporte/proceso.hpp"

namespace velantro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using pruebas::lanzar;
using pruebas::Proceso;

fs::path programa() { return pruebas::programa_hub(); }

// The parameter is the signal that stops the program; both must lead to the same clean exit.
class Programa : public ::testing::TestWithParam<int> {
 protected:
  // A fatal failure here keeps the test body from running, so a program that was not built gives
  // this message instead of a failed launch.
  void SetUp() override { ASSERT_TRUE(fs::exists(programa())) << "falta construir " << programa(); }
};

TEST_P(Programa, EscuchaYTerminaLimpioConLaSenal) {
  pruebas::CarpetaTemporal tmp;
  std::ofstream(tmp.ruta() / "index.html") << "<p>hola</p>";
  Proceso p;
  // Port 0 lets the system choose a free one, so parallel runs do not collide. The chosen port is
  // known only from the line the program prints.
  ASSERT_TRUE(lanzar(p, {"--datos", (tmp.ruta() / "datos").string(), "--puerto", "0", "--web", tmp.ruta().string()}));
  std::string linea = Proceso::leer_linea(p.salida, 20s);
  std::smatch m;
  std::regex forma(R"(escuchando en http://127\.0\.0\.1:(\d+)/\n)");
  // The whole line must match, its newline included. `m` points into `linea`, so `linea` has to
  // stay unchanged until the port is read from it.
  ASSERT_TRUE(std::regex_match(linea, m, forma)) << "salida: " << linea << Proceso::leer_todo(p.errores);
  auto puerto = static_cast<std::uint16_t>(std::stoi(m[1]));
  ASSERT_NE(puerto, 0);

  auto r = pruebas::pedir_http("127.0.0.1", puerto, "GET", "/");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->estado, 200u);
  EXPECT_EQ(r->cuerpo, "<p>hola</p>");  // the folder given wins over any files built in
  // The test never creates the "datos" folder: the program has to make it and put its
  // configuration there.
  EXPECT_TRUE(fs::exists(tmp.ruta() / "datos" / "caja.json"));

  ASSERT_EQ(::kill(p.pid, GetParam()), 0);
  int estado = p.esperar_fin(20s);
  ASSERT_NE(estado, -1) << "no terminó";
  // False if the signal itself killed the process, so this proves that the program caught it and
  // left by its own exit.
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
  // Keeps its port taken until the test ends, which covers the whole life of the program started
  // below.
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
  // Only the end is compared, so other lines may come before the cause on stderr.
  EXPECT_TRUE(errores.ends_with(esperado)) << errores;
  EXPECT_EQ(Proceso::leer_todo(p.salida), "");
}

// Only a failure to listen names the port: a data folder that is a file says just that.
TEST(ProgramaFalla, ConDatosQueSonUnArchivoNoHablaDelPuerto) {
  ASSERT_TRUE(fs::exists(programa())) << "falta construir " << programa();
  pruebas::CarpetaTemporal tmp;
  const fs::path archivo = tmp.ruta() / "datos";
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // program starts.
  std::ofstream(archivo) << "no soy una carpeta";
  Proceso p;
  ASSERT_TRUE(lanzar(p, {"--datos", archivo.string(), "--puerto", "0"}));
  int estado = p.esperar_fin(20s);
  ASSERT_NE(estado, -1) << "no terminó";
  ASSERT_TRUE(WIFEXITED(estado));
  EXPECT_EQ(WEXITSTATUS(estado), 1);
  const std::string errores = Proceso::leer_todo(p.errores);
  // The colon straight after "principal" sets this message apart from the one for a failed listen,
  // which has the port question in between.
  EXPECT_NE(errores.find("no se pudo iniciar la caja principal: "), std::string::npos) << errores;
  EXPECT_EQ(errores.find("puerto ocupado"), std::string::npos) << errores;
  EXPECT_EQ(Proceso::leer_todo(p.salida), "");
}

}  // namespace
}  // namespace velantro
