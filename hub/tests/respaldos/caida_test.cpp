// Crash safety of the files the hub owns: the order of the system calls that write caja.json,
// identidad.dat and a backup, a write cut short, and a program killed again and again while it
// saves its configuration and writes backups.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <thread>

#include "bd/almacen.hpp"
#include "comun/archivos.hpp"
#include "config/config.hpp"
#include "respaldos/respaldos.hpp"
#include "soporte/carpeta_temporal.hpp"
#include "soporte/cliente_http.hpp"
#include "soporte/documentos.hpp"
#include "soporte/proceso_hub.hpp"

namespace velantro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using pruebas::ProcesoHub;

// A register worth backing up, every second (the scheduler's period is 1 s in these tests).
void sembrar_registro(const fs::path& datos, int productos) {
  // A failed ASSERT here leaves only this helper, not the test that called it. The caller goes on
  // with an incomplete register, so the first failure printed is the one to read.
  ASSERT_TRUE(crear_carpeta_datos(datos).has_value());
  auto c = bd::abrir_registro(datos);
  ASSERT_TRUE(c.has_value()) << c.error().mensaje;
  // With respaldoProgramado on, cadaHoras 0 comes down to the shortest interval, 360 ms, so a
  // check made each second finds a backup due. conservar 3 keeps the folder small through the
  // thirty rounds.
  ASSERT_TRUE(pruebas::sembrar_documento(*c, "ajustes", "unico",
                                         Json{{"negocio", {{"nombreComercial", "Fonda Lupita"}}},
                                              {"funciones", {{"respaldoProgramado", true}}},
                                              {"respaldoProg", {{"cadaHoras", 0}, {"conservar", 3}}}},
                                         1)
                  .has_value());
  // Each product carries a 1500-byte name. The 300 of the kill test make a backup of more than
  // 450,000 bytes, so its writing lasts long enough for a kill to land inside it.
  for (int i = 0; i < productos; ++i)
    ASSERT_TRUE(pruebas::sembrar_documento(*c, "productos", "p" + std::to_string(i),
                                           Json{{"id", "p" + std::to_string(i)}, {"nombre", std::string(1500, 'x')}}, 1)
                    .has_value());
}

Json config_nombre(const std::string& n) { return Json{{"nombre", n}}; }

// An empty optional means no answer came, which is normal when the hub dies during the request.
// Callers that need the answer test it before they read estado.
std::optional<pruebas::RespuestaHttp> post(std::uint16_t puerto, std::string_view ruta, const Json& cuerpo) {
  return pruebas::pedir_http("127.0.0.1", puerto, "POST", ruta, cuerpo.dump(), {{"Content-Type", "application/json"}});
}

// One traced system call with its pid, name, argument text and result.
struct Llamada {
  // The result stays as text so that a descriptor returned by openat can be compared directly with
  // the argument text of later calls.
  std::string nombre, args, resultado;
};

// strace -f output, with every "<unfinished ...>" joined to its "<... resumed>" line.
std::vector<Llamada> leer_traza(const fs::path& archivo) {
  std::ifstream in(archivo);
  // Keyed by pid because strace numbers each thread, and a thread can have just one call in
  // progress. One waiting half per key is therefore enough.
  std::map<std::string, std::string> pendientes;
  std::vector<Llamada> v;
  static const std::regex linea_re(R"(^(\d+)\s+(.*)$)");
  // The greedy (.*) runs to the last ") = number" of the line, so parentheses inside a written
  // text stay in args. What follows the number, such as an errno name, is dropped.
  static const std::regex llamada_re(R"(^(\w+)\((.*)\)\s+=\s+(-?\d+).*$)");
  static const std::regex reanuda_re(R"(^<\.\.\. \w+ resumed>(.*)$)");
  std::string linea;
  while (std::getline(in, linea)) {
    std::smatch m;
    if (!std::regex_match(linea, m, linea_re)) continue;
    const std::string pid = m[1];
    std::string resto = m[2];
    if (auto p = resto.find(" <unfinished ...>"); p != std::string::npos) {
      // The first half waits here without its marker. For example, `7 fsync(5 <unfinished ...>`
      // leaves "fsync(5" under "7", and a later `7 <... fsync resumed>) = 0` turns it into
      // "fsync(5) = 0".
      pendientes[pid] = resto.substr(0, p);
      continue;
    }
    std::smatch r;
    if (std::regex_match(resto, r, reanuda_re)) {
      // A joined call enters the list at its resumed line, so the list follows the order in which
      // calls ended, not the order in which they began.
      resto = pendientes[pid] + std::string(r[1]);
      pendientes.erase(pid);
    }
    std::smatch c;
    // Signal and exit lines have a pid but not the form of a call, so they fail this match and are
    // left out.
    if (std::regex_match(resto, c, llamada_re)) v.push_back({c[1], c[2], c[3]});
  }
  return v;
}

// The first index from `desde` whose call matches, or v.size().
template <class F>
std::size_t buscar(const std::vector<Llamada>& v, std::size_t desde, F&& f) {
  // The search includes `desde` itself. Started at v.size() it returns v.size() again, so one
  // missing step makes the steps that depend on it missing too, without reading past the end.
  for (std::size_t i = desde; i < v.size(); ++i)
    if (f(v[i])) return i;
  return v.size();
}

// The comma ends the number: descriptor "5" must not match a write to "52". fsync has a single
// argument and no comma, so the searches for it compare the whole text instead.
bool primer_arg_es(const Llamada& l, const std::string& fd) { return l.args.starts_with(fd + ","); }

// tmp opened, written, flushed, renamed onto the file, then its folder opened and flushed.
void revisar_orden(const std::vector<Llamada>& v, const fs::path& tmp, const fs::path& destino) {
  SCOPED_TRACE(destino.filename().string());
  // The quotes are part of the match. With the closing one, the path of caja.json cannot match
  // that of caja.json.tmp, which begins with the same letters.
  const std::string t = "\"" + tmp.string() + "\"", d = "\"" + destino.string() + "\"";
  const std::string carpeta = "\"" + destino.parent_path().string() + "\"";
  const std::size_t abre =
      buscar(v, 0, [&](const Llamada& l) { return l.nombre == "openat" && l.args.find(t) != std::string::npos; });
  ASSERT_LT(abre, v.size()) << "no se abrió " << t;
  // The kernel reuses descriptor numbers after a close, so this one means the temporary file only
  // from this openat onwards. That is why the next searches start at `abre` and not at 0.
  const std::string fd = v[abre].resultado;
  const std::size_t escribe =
      buscar(v, abre, [&](const Llamada& l) { return l.nombre == "write" && primer_arg_es(l, fd); });
  const std::size_t vacia = buscar(
      v, escribe, [&](const Llamada& l) { return (l.nombre == "fsync" || l.nombre == "fdatasync") && l.args == fd; });
  // Each search starts where the previous one ended, so finding this rename proves that the flush
  // came before it. Renamed before its flush, a file could hold its final name and still lack its
  // data after a power cut.
  const std::size_t renombra =
      buscar(v, vacia, [&](const Llamada& l) { return l.nombre == "rename" && l.args.starts_with(t + ", " + d); });
  const std::size_t abre_carpeta = buscar(v, renombra, [&](const Llamada& l) {
    return l.nombre == "openat" && l.args.find(carpeta + ",") != std::string::npos &&
           l.args.find("O_DIRECTORY") != std::string::npos;
  });
  // Checked in the order of the steps, so the first failure names the missing one. They also guard
  // the next index: v[abre_carpeta] would be out of range if the folder had not been opened.
  ASSERT_LT(escribe, v.size());
  ASSERT_LT(vacia, v.size());
  ASSERT_LT(renombra, v.size());
  ASSERT_LT(abre_carpeta, v.size());
  const std::string fd_carpeta = v[abre_carpeta].resultado;
  // Flushing the folder makes the new name itself durable. Here fdatasync is not accepted, unlike
  // for the file.
  EXPECT_LT(buscar(v, abre_carpeta, [&](const Llamada& l) { return l.nombre == "fsync" && l.args == fd_carpeta; }),
            v.size());
}

TEST(Caida, CadaArchivoSeEscribeSeVaciaYSeRenombraAntesDeVaciarSuCarpeta) {
  ASSERT_TRUE(fs::exists(ProcesoHub::programa()));
  pruebas::CarpetaTemporal tmp;
  const fs::path datos = tmp.ruta() / "datos";
  sembrar_registro(datos, 3);
  const fs::path traza = tmp.ruta() / "traza.txt";
  ProcesoHub hub;
  // -f follows the hub's threads, since the requests may be served by a thread other than the
  // first. The 600 s period keeps the scheduler's repeated backups out of this short run.
  auto puerto = hub.iniciar(
      datos, tmp.ruta(), {"VELANTRO_RESPALDO_REVISAR_SEG=600"},
      {"strace", "-f", "-qq", "-s", "4096", "-e", "trace=openat,write,fsync,fdatasync,rename", "-o", traza.string()});
  ASSERT_TRUE(puerto) << hub.errores();
  auto r = post(*puerto, "/api/config", config_nombre("Fonda Trazada"));
  ASSERT_TRUE(r && r->estado == 200) << (r ? r->cuerpo : "sin respuesta");
  r = post(*puerto, "/api/respaldo-ahora", Json::object());
  ASSERT_TRUE(r && r->estado == 200) << (r ? r->cuerpo : "sin respuesta");
  const std::string archivo = leer_json(r->cuerpo).value_or(Json())["archivo"];
  // The hub is ended before the trace is read, because strace writes that file for as long as the
  // hub runs.
  hub.terminar();

  const auto v = leer_traza(traza);
  ASSERT_FALSE(v.empty());
  revisar_orden(v, datos / "caja.json.tmp", datos / "caja.json");
  revisar_orden(v, datos / "caja.json.bak.tmp", datos / "caja.json.bak");
  revisar_orden(v, datos / "identidad.dat.tmp", datos / "identidad.dat");
  const fs::path destino(archivo);
  // A backup's temporary has a prefix before the name, not a .tmp after it, and sits in the same
  // folder, so the rename stays within one file system and replaces the target in one step.
  revisar_orden(v, destino.parent_path() / (std::string(PREFIJO_TEMPORAL_RESPALDO) + destino.filename().string()),
                destino);
}

TEST(Caida, UnaEscrituraCortadaDejaLegibleElArchivoAnterior) {
  pruebas::CarpetaTemporal tmp;
  Config c = config_inicial();
  c.nombre = "Antes";
  ASSERT_TRUE(guardar_config(c, tmp.ruta()).has_value());
  c.nombre = "Después";
  // The limits go from nothing written to all but the last byte of the new text. The last is the
  // hardest to notice, since the file looks almost whole.
  for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{20}, texto_config(c).size() - 1}) {
    cortar_escrituras_tras(n);
    EXPECT_FALSE(guardar_config(c, tmp.ruta()).has_value()) << n;
    // Lifted before the ASSERT below, which can leave the test: the limit outlives the call that
    // set it and would reach the writes of later tests.
    cortar_escrituras_tras(std::nullopt);
    auto leido = leer_config(leer_archivo(tmp.ruta() / "caja.json").value_or(""));
    ASSERT_TRUE(leido.has_value()) << n;
    EXPECT_EQ(leido->nombre, "Antes") << n;
  }
}

// About thirty kills at random moments while the configuration is saved and backups are
// written: every start finds caja.json whole and every backup complete.
TEST(Caida, MatarElProgramaAlEscribirNuncaDejaArchivosAMedias) {
  ASSERT_TRUE(fs::exists(ProcesoHub::programa()));
  pruebas::CarpetaTemporal tmp;
  const fs::path datos = tmp.ruta() / "datos";
  sembrar_registro(datos, 300);
  // A constant seed repeats the same delays in each run. The point that the hub has reached when
  // it is killed still depends on the machine.
  std::mt19937 azar(20260301);
  int respaldos_vistos = 0;
  for (int vuelta = 0; vuelta < 30; ++vuelta) {
    SCOPED_TRACE("vuelta " + std::to_string(vuelta));
    ProcesoHub hub;
    // The data folder is not emptied between rounds, so each start works on what the previous kill
    // left, leftover temporaries included.
    auto puerto = hub.iniciar(datos, tmp.ruta(), {"VELANTRO_RESPALDO_REVISAR_SEG=1"});
    ASSERT_TRUE(puerto) << hub.errores();
    std::atomic<bool> fin{false};
    // The port is copied into the thread, while `fin` and `vuelta` are shared by reference, so the
    // thread must be joined before the round ends. No ASSERT stands between its creation and the
    // join: an early return would destroy a running thread and abort the program.
    std::thread carga([&, p = *puerto] {
      for (int i = 0; !fin; ++i) {
        (void)post(p, "/api/config", config_nombre("Fonda " + std::to_string(vuelta) + "-" + std::to_string(i)));
        if (i % 3 == 0) (void)post(p, "/api/respaldo-ahora", Json::object());
      }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(20, 400)(azar)));
    // On a slow machine (the sanitizers, a loaded CI) random moments may never outlast a backup:
    // one round in ten waits for a new one, so some complete backup is always checked.
    if (vuelta % 10 == 9) {
      // The error_code overload makes a folder that does not exist yet count as 0 instead of
      // throwing.
      const auto contar = [&] {
        int n = 0;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(datos / "respaldos", ec))
          n += e.path().filename().string().starts_with(PREFIJO_RESPALDO);
        return n;
      };
      const int antes = contar();
      const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (contar() == antes && std::chrono::steady_clock::now() < limite)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Killed while the load still runs, so that writes are in progress at that moment. Setting
    // `fin` first would let them end and the round would test nothing.
    hub.matar();
    fin = true;
    carga.join();

    auto texto = leer_archivo(datos / "caja.json");
    ASSERT_TRUE(texto.has_value());
    auto config = leer_config(*texto);
    ASSERT_TRUE(config.has_value()) << config.error().mensaje;
    for (const auto& e : fs::directory_iterator(datos / "respaldos")) {
      const std::string nombre = e.path().filename().string();
      // A kill can leave a temporary behind, and that is allowed: it has another prefix and is
      // skipped. Just the files that reached their final name must be complete.
      if (!nombre.starts_with(PREFIJO_RESPALDO)) continue;
      auto r = leer_json_estricto(leer_archivo(e.path()).value_or(""));
      ASSERT_TRUE(r.has_value()) << nombre << ": " << r.error().mensaje;
      // Valid JSON alone would not show a missing document. No request here changes the products,
      // so the 300 seeded ones must be in each backup.
      EXPECT_EQ((*r)["registro"]["productos"].size(), 300u) << nombre;
      ++respaldos_vistos;
    }
  }
  // Without this the test could pass having checked no backup at all.
  EXPECT_GT(respaldos_vistos, 0);
}

}  // namespace
}  // namespace velantro
