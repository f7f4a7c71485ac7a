// The program's places on Linux and its one running instance.
#include "plataforma/sistema.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <map>
#include <mutex>

#include "comun/archivos.hpp"
#include "main/arranque.hpp"
#include "soporte/carpeta_temporal.hpp"

namespace velantro::plataforma {
namespace {
namespace fs = std::filesystem;

LeerVariable variables(std::map<std::string, std::string> m) {
  return [m](std::string_view n) -> std::optional<std::string> {
    auto it = m.find(std::string(n));
    if (it == m.end()) return std::nullopt;
    return it->second;
  };
}

TEST(CarpetaDatos, SigueLasCarpetasBaseDeXdg) {
  struct Caso {
    std::map<std::string, std::string> variables;
    std::optional<std::string> carpeta;
  };
  const std::vector<Caso> casos{
      {{{"HOME", "/home/caja"}}, "/home/caja/.local/share/mx.norvessa.velantro"},
      {{{"HOME", "/home/caja"}, {"XDG_DATA_HOME", "/datos"}}, "/datos/mx.norvessa.velantro"},
      {{{"HOME", "/home/caja"}, {"XDG_DATA_HOME", ""}}, "/home/caja/.local/share/mx.norvessa.velantro"},
      {{{"HOME", "/home/caja"}, {"XDG_DATA_HOME", "relativa"}}, "/home/caja/.local/share/mx.norvessa.velantro"},
      {{}, std::nullopt},
      {{{"HOME", "relativa"}}, std::nullopt},
  };
  for (const auto& c : casos) {
    auto r = carpeta_datos(variables(c.variables));
    EXPECT_EQ(r.has_value(), c.carpeta.has_value());
    if (r && c.carpeta) {
      EXPECT_EQ(r->string(), *c.carpeta);
    }
  }
}

TEST(Autoinicio, ExecCitaLaRutaSegunLasReglasDeDesktopEntry) {
  struct Caso {
    std::string ruta, exec;
  };
  const std::vector<Caso> casos{
      {"/opt/velantro/velantro-caja", R"("/opt/velantro/velantro-caja")"},
      {"/home/Mi Caja/velantro-caja", R"("/home/Mi Caja/velantro-caja")"},
      {R"(/home/a"b/c)", R"("/home/a\\"b/c")"},
      {"/home/$HOME/`x`/c", R"("/home/\\$HOME/\\`x\\`/c")"},
      {R"(/home/back\slash/c)", R"("/home/back\\\\slash/c")"},
      {"/home/100%/c", R"("/home/100%%/c")"},
      {"/home/a\nb/c", R"("/home/a\nb/c")"},
      {"/home/ñandú/c", R"("/home/ñandú/c")"},
  };
  for (const auto& c : casos) EXPECT_EQ(argumento_exec(c.ruta), c.exec) << c.ruta;
}

TEST(Autoinicio, SeReescribeEnCadaArranque) {
  pruebas::CarpetaTemporal tmp;
  auto leer = variables({{"HOME", tmp.ruta().string()}});
  auto r = escribir_autoinicio(leer, "/opt/Velantro caja/velantro-caja");
  ASSERT_TRUE(r) << r.error().mensaje;
  EXPECT_EQ(*r, tmp.ruta() / ".config/autostart/mx.norvessa.velantro.desktop");
  auto texto = leer_archivo(*r);
  ASSERT_TRUE(texto);
  EXPECT_NE(texto->find("\nExec=\"/opt/Velantro caja/velantro-caja\" --silencioso\n"), std::string::npos) << *texto;
  EXPECT_TRUE(texto->starts_with("[Desktop Entry]\nType=Application\n"));
  // A changed entry (another path, an edit) is written again; nothing else is left there.
  ASSERT_TRUE(escribir_autoinicio(
      variables({{"HOME", tmp.ruta().string()}, {"XDG_CONFIG_HOME", (tmp.ruta() / ".config").string()}}),
      "/usr/bin/velantro-caja"));
  EXPECT_NE(leer_archivo(*r)->find("Exec=\"/usr/bin/velantro-caja\" --silencioso"), std::string::npos);
  EXPECT_EQ(std::distance(fs::directory_iterator(r->parent_path()), fs::directory_iterator()), 1);
  EXPECT_FALSE(escribir_autoinicio(leer, "relativa/velantro-caja"));
  EXPECT_FALSE(escribir_autoinicio(leer, "/opt/\xff/velantro-caja"));
  // A file where the configuration folder should be: the error names the folder.
  const fs::path archivo = tmp.ruta() / "archivo";
  ASSERT_TRUE(escribir_y_sincronizar(archivo, "x", 0600));
  auto e = escribir_autoinicio(variables({{"XDG_CONFIG_HOME", archivo.string()}}), "/usr/bin/velantro-caja");
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().mensaje, (archivo / "autostart").string() + ": Not a directory");
}

TEST(Gpu, SoloUnNodoDeRenderCuentaComoGpu) {
  struct Caso {
    std::vector<std::string> nodos;
    bool gpu;
  };
  // card0 alone is a display controller (a virtual machine's, a server's BMC): no render node.
  const std::vector<Caso> casos{
      {{}, false}, {{"card0"}, false}, {{"card0", "renderD128"}, true}, {{"by-path", "renderD129"}, true}};
  for (const auto& c : casos) {
    pruebas::CarpetaTemporal tmp;
    for (const auto& n : c.nodos) ASSERT_TRUE(escribir_y_sincronizar(tmp.ruta() / n, ""));
    EXPECT_EQ(hay_gpu(tmp.ruta()), c.gpu) << c.nodos.size();
  }
  EXPECT_FALSE(hay_gpu("/no/existe/dri"));
}

TEST(ArranqueCaja, LaTareaDeActualizacionSoloConLlaveYSinLaVariable) {
  struct Caso {
    std::optional<std::string> variable;
    std::string llave;
    bool tarea;
  };
  const std::vector<Caso> casos{
      {std::nullopt, "UldT", true}, {"", "UldT", false},
      {"1", "UldT", false},         {"\xff\xfe", "UldT", true},  // not valid UTF-8: as if unset
      {std::nullopt, "", false},
  };
  for (const auto& c : casos) {
    ServiciosHub s;
    s.entorno = VariablesEntorno{};
    if (c.variable) (*s.entorno)["VELANTRO_SIN_ACTUALIZAR"] = *c.variable;
    EXPECT_EQ(caja::tarea_actualizacion_habilitada(s, c.llave), c.tarea) << c.variable.value_or("<sin>");
  }
}

TEST(ArranqueCaja, LaVentanaEmpiezaDentroDelAreaDeTrabajo) {
  struct Caso {
    Area trabajo;
    Area lugar;
  };
  const std::vector<Caso> casos{
      {{0, 0, 1920, 1080}, {320, 140, 1280, 800}},      // room to spare: the full size, centred
      {{0, 0, 1366, 768}, {43, 19, 1280, 729}},         // 95 % of 768 is 729.6
      {{0, 27, 1366, 741}, {43, 46, 1280, 703}},        // a top panel: inside the area, not the screen
      {{1920, 0, 1280, 1024}, {1952, 112, 1216, 800}},  // the second monitor, 95 % of its width
      {{0, 0, 800, 600}, {0, 0, 900, 600}},             // smaller than the minimum: the minimum, from the corner
  };
  for (const auto& c : casos) {
    auto l = caja::lugar_ventana(c.trabajo);
    ASSERT_TRUE(l);
    EXPECT_EQ(*l, c.lugar) << c.trabajo.ancho << "x" << c.trabajo.alto << " -> " << l->x << "," << l->y << " "
                           << l->ancho << "x" << l->alto;
  }
  EXPECT_FALSE(caja::lugar_ventana(std::nullopt));
  EXPECT_FALSE(caja::lugar_ventana(Area{0, 0, 0, 0}));
}

TEST(ArranqueCaja, ElEnlaceLlegaALaPaginaComoTextoJson) {
  EXPECT_EQ(
      caja::script_enlace("http://192.168.1.5:8765/?invita=ABC"),
      R"(window.dispatchEvent(new CustomEvent('velantro-enlace', { detail: "http://192.168.1.5:8765/?invita=ABC" })))");
  EXPECT_EQ(caja::script_enlace("a\"</script>\\"),
            R"(window.dispatchEvent(new CustomEvent('velantro-enlace', { detail: "a\"</script>\\" })))");
}

// Hand-overs as the running instance receives them.
struct Buzon {
  std::mutex m;
  std::condition_variable cv;
  std::vector<Entrega> recibidas;
  std::function<void(Entrega)> receptor() {
    return [this](Entrega e) {
      std::lock_guard g(m);
      recibidas.push_back(std::move(e));
      cv.notify_all();
    };
  }
  bool esperar(std::size_t n) {
    std::unique_lock l(m);
    return cv.wait_for(l, std::chrono::seconds(10), [&] { return recibidas.size() >= n; });
  }
};

TEST(Instancia, LaSegundaEntregaSusArgumentosALaPrimera) {
  pruebas::CarpetaTemporal tmp;
  Buzon buzon;
  auto primera = Instancia::tomar(tmp.ruta(), {}, buzon.receptor());
  ASSERT_TRUE(primera) << primera.error().mensaje;
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Instancia>>(*primera));
  struct stat st {};
  ASSERT_EQ(::stat((tmp.ruta() / "mx.norvessa.velantro.sock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "only its user may connect";

  Entrega e{{"velantro-caja", "--silencioso", "ñ"}, "/home/caja"};
  auto segunda = Instancia::tomar(tmp.ruta(), e, {});
  ASSERT_TRUE(segunda);
  EXPECT_TRUE(std::holds_alternative<Instancia::Entregada>(*segunda));
  ASSERT_TRUE(buzon.esperar(1));
  EXPECT_EQ(buzon.recibidas[0].argumentos, e.argumentos);
  EXPECT_EQ(buzon.recibidas[0].carpeta, "/home/caja");

  // More than 64 KiB, or not a hand-over: dropped; the instance keeps listening.
  auto enviar_crudo = [&](const std::string& texto) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un d{};
    d.sun_family = AF_UNIX;
    std::strcpy(d.sun_path, (tmp.ruta() / "mx.norvessa.velantro.sock").c_str());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&d), sizeof d), 0);
    ::send(fd, texto.data(), texto.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    char c;
    while (::recv(fd, &c, 1, 0) > 0) {
    }
    ::close(fd);
  };
  enviar_crudo(texto_entrega({{std::string(TOPE_ENTREGA, 'x')}, "/"}));
  enviar_crudo("no es json");
  ASSERT_TRUE(std::holds_alternative<Instancia::Entregada>(*Instancia::tomar(tmp.ruta(), {{"tercera"}, "/"}, {})));
  ASSERT_TRUE(buzon.esperar(2));
  EXPECT_EQ(buzon.recibidas.size(), 2u);
  EXPECT_EQ(buzon.recibidas[1].argumentos, std::vector<std::string>{"tercera"});
}

TEST(Instancia, GanaTrasElSigkillDeLaPrimera) {
  pruebas::CarpetaTemporal tmp;
  int tubo[2];
  ASSERT_EQ(::pipe(tubo), 0);
  pid_t hijo = ::fork();
  ASSERT_GE(hijo, 0);
  if (hijo == 0) {
    auto r = Instancia::tomar(tmp.ruta(), {}, {});
    char c = r && std::holds_alternative<std::unique_ptr<Instancia>>(*r) ? '1' : '0';
    [[maybe_unused]] auto n = ::write(tubo[1], &c, 1);
    ::pause();
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(tubo[0], &c, 1), 1);
  ASSERT_EQ(c, '1');
  ::kill(hijo, SIGKILL);
  ::waitpid(hijo, nullptr, 0);
  ::close(tubo[0]);
  ::close(tubo[1]);
  // Its socket file is still there, with nobody behind it; the lock went with the process.
  EXPECT_TRUE(fs::exists(tmp.ruta() / "mx.norvessa.velantro.sock"));
  Buzon buzon;
  auto r = Instancia::tomar(tmp.ruta(), {}, buzon.receptor(), std::chrono::milliseconds(500));
  ASSERT_TRUE(r) << r.error().mensaje;
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Instancia>>(*r));
  ASSERT_TRUE(std::holds_alternative<Instancia::Entregada>(*Instancia::tomar(tmp.ruta(), {{"x"}, "/"}, {})));
  EXPECT_TRUE(buzon.esperar(1));
}

TEST(Instancia, UnaPrimeraColgadaNoRetieneALaSegundaParaSiempre) {
  pruebas::CarpetaTemporal tmp;
  // The lock held and a socket that accepts (the kernel's queue) but is never read or closed.
  int cerrojo = ::open((tmp.ruta() / "mx.norvessa.velantro.lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_EQ(::flock(cerrojo, LOCK_EX), 0);
  int oyente = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un d{};
  d.sun_family = AF_UNIX;
  std::strcpy(d.sun_path, (tmp.ruta() / "mx.norvessa.velantro.sock").c_str());
  ASSERT_EQ(::bind(oyente, reinterpret_cast<sockaddr*>(&d), sizeof d), 0);
  ASSERT_EQ(::listen(oyente, 4), 0);
  const auto t0 = std::chrono::steady_clock::now();
  auto r = Instancia::tomar(tmp.ruta(), {{"velantro-caja"}, "/"}, {});
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30));
  ASSERT_TRUE(r);
  EXPECT_TRUE(std::holds_alternative<Instancia::Entregada>(*r));
  ::close(oyente);
  ::close(cerrojo);
}

TEST(Instancia, SusErroresNombranLaRuta) {
  pruebas::CarpetaTemporal tmp;
  const fs::path falta = tmp.ruta() / "no-existe";
  auto r = Instancia::tomar(falta, {}, {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensaje, falta.string() + ": No such file or directory");
  // A file where the folder should be.
  const fs::path archivo = tmp.ruta() / "archivo";
  ASSERT_TRUE(escribir_y_sincronizar(archivo, "x", 0600));
  r = Instancia::tomar(archivo, {}, {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensaje, archivo.string() + ": Not a directory");
}

TEST(Instancia, LaCarpetaTemporalDebeSerDelUsuarioY0700) {
  pruebas::CarpetaTemporal tmp;
  ::setenv("TMPDIR", tmp.ruta().c_str(), 1);
  auto r = carpeta_instancia(variables({}));
  ASSERT_TRUE(r) << r.error().mensaje;
  EXPECT_EQ(*r, tmp.ruta() / ("mx.norvessa.velantro-" + std::to_string(::getuid())));
  ::chmod(r->c_str(), 0755);
  EXPECT_FALSE(carpeta_instancia(variables({})));
  ::unsetenv("TMPDIR");
  EXPECT_EQ(*carpeta_instancia(variables({{"XDG_RUNTIME_DIR", "/run/user/1000"}})), "/run/user/1000");
}

}  // namespace
}  // namespace velantro::plataforma
