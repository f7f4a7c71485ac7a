// The hub under I/O faults, the way SQLite tests itself: libfiu's POSIX wrappers (fiu-run -x) make
// write, pwrite, fsync, fdatasync and rename fail at random, with EIO or ENOSPC, in rounds that
// fiu-ctrl switches on and off while ten devices send batches, the configuration is saved and a
// backup is written every second. A batch answered 200 is wholly stored, one answered 500 not at
// all; a save that fails is never answered as a success; between rounds and after the last one the
// same process takes batches again, and every acknowledged batch is there exactly once.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bd/almacen.hpp"
#include "comun/archivos.hpp"
#include "comun/secreto.hpp"
#include "config/config.hpp"
#include "respaldos/respaldos.hpp"
#include "soporte/carpeta_temporal.hpp"
#include "soporte/cliente_http.hpp"
#include "soporte/documentos.hpp"
#include "soporte/proceso.hpp"
#include "soporte/proceso_hub.hpp"

namespace velantro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using pruebas::ProcesoHub;
using pruebas::RespuestaHttp;

constexpr int CLIENTES = 10;
constexpr int RONDAS = 6;
constexpr double PROBABILIDAD = 0.04;
// Answers a round waits for with faults on, and good batches with them off before the next one.
constexpr int RESPUESTAS_POR_RONDA = 60;
constexpr int BUENOS_ENTRE_RONDAS = 20;
// Per device, a bound the rounds never reach: the devices send only while the test waits for
// answers, so the run is bounded by what the rounds ask for, not by how long they take. (A fixed
// budget spent at full speed ran out on a slow run, and a round then waited for batches nobody
// sent any more: "no volvió a aceptar" with the hub healthy.)
constexpr int LOTES_MAXIMOS = 4000;
constexpr std::string_view CODIGO = "2468";
constexpr std::array<std::string_view, 5> PUNTOS{"posix/io/rw/write", "posix/io/rw/pwrite", "posix/io/sync/fsync",
                                                 "posix/io/sync/fdatasync", "posix/io/dir/rename"};
constexpr std::array<int, 2> ERRORES{EIO, ENOSPC};

// A register with an owner-administrator, the shared counter at 0 and a backup due every check.
void sembrar(const fs::path& datos) {
  ASSERT_TRUE(crear_carpeta_datos(datos).has_value());
  auto c = bd::abrir_registro(datos);
  ASSERT_TRUE(c.has_value()) << c.error().mensaje;
  const Json ajustes{{"negocio", {{"nombreComercial", "Fonda Lupita"}}},
                     {"funciones", {{"respaldoProgramado", true}}},
                     {"respaldoProg", {{"cadaHoras", 0}, {"conservar", 3}}}};
  ASSERT_TRUE(pruebas::sembrar_documento(*c, "ajustes", "unico", ajustes, 1).has_value());
  const Json ana{{"id", "e-ana"}, {"nombre", "Ana"}, {"zonas", {"admin"}}, {"codigo", hash_secreto(CODIGO)}};
  ASSERT_TRUE(pruebas::sembrar_documento(*c, "empleados", "e-ana", ana, 1).has_value());
  ASSERT_TRUE(pruebas::sembrar_documento(*c, "insumos", "contador", Json{{"id", "contador"}, {"existencia", 0}}, 1)
                  .has_value());
}

// Runs fiu-ctrl with the commands on the hub; true when it succeeded.
bool fiu_ctrl(const fs::path& fifo, pid_t pid, const std::vector<std::string>& comandos) {
  std::vector<std::string> args{"fiu-ctrl", "-f", fifo.string()};
  for (const auto& c : comandos) {
    args.push_back("-c");
    args.push_back(c);
  }
  args.push_back(std::to_string(pid));
  pruebas::Proceso p;
  if (!pruebas::lanzar_programa(p, args)) return false;
  return p.esperar_fin(10s) == 0;
}

std::vector<std::string> encender(int err) {
  std::vector<std::string> v;
  for (auto punto : PUNTOS)
    v.push_back(fmt::format("enable_random name={},probability={},failinfo={}", punto, PROBABILIDAD, err));
  return v;
}
std::vector<std::string> apagar() {
  std::vector<std::string> v;
  for (auto punto : PUNTOS) v.push_back(fmt::format("disable name={}", punto));
  return v;
}

std::string id_lote(int cliente, int n) { return fmt::format("c{}-{}", cliente, n); }

// Its own row and +1 on the shared counter.
std::string lote(const std::string& id) {
  return Json{{"idLote", id},
              {"de", "tableta"},
              {"ops", Json::array({Json{{"tabla", "insumos"},
                                        {"tipo", "upsert"},
                                        {"filas", Json::array({Json{{"id", "i-" + id}, {"datos", {{"existencia", 1}}}},
                                                               Json{{"id", "contador"},
                                                                    {"datos", {{"existencia", 1}}},
                                                                    {"antes", {{"existencia", 0}}}}})}}})}}
      .dump();
}

enum class Desenlace { aceptado, rehusado, sin_respuesta };

// What every device sent and how each batch ended, and the test's own failures.
struct Bitacora {
  std::mutex m;
  std::condition_variable cambio;
  std::map<std::string, Desenlace> lotes;
  int respuestas = 0, buenas = 0;
  std::vector<std::string> fallas;

  void anotar(const std::string& id, Desenlace d) {
    {
      std::lock_guard l(m);
      lotes[id] = d;
      if (d != Desenlace::sin_respuesta) ++respuestas;
      if (d == Desenlace::aceptado) ++buenas;
    }
    cambio.notify_all();
  }
  void falla(std::string t) {
    std::lock_guard l(m);
    fallas.push_back(std::move(t));
  }
  // Waits until `n` more answers (or good ones) came than `desde`; false after the time limit.
  // Only meanwhile do the devices send.
  bool esperar_respuestas(int mas, bool solo_buenas) {
    std::unique_lock l(m);
    const int base = solo_buenas ? buenas : respuestas;
    auto cumplido = [&] { return (solo_buenas ? buenas : respuestas) >= base + mas; };
    abierto = true;
    cambio.notify_all();
    const bool ok = cambio.wait_for(l, 60s, cumplido);
    abierto = false;
    return ok;
  }
  // A device waits here until the test wants answers; false once `fin` is set.
  bool turno_de_enviar(const std::atomic<bool>& fin) {
    std::unique_lock l(m);
    while (!abierto && !fin) cambio.wait_for(l, 50ms);
    return !fin;
  }
  bool abierto = false;  // a wait for answers is under way
  int contar(Desenlace d) {
    std::lock_guard l(m);
    int n = 0;
    for (const auto& [id, e] : lotes) n += e == d;
    return n;
  }
};

Desenlace enviar(std::uint16_t puerto, const std::string& token, const std::string& id, Bitacora& b) {
  auto r = pruebas::pedir_http("127.0.0.1", puerto, "POST", "/api/ops", lote(id),
                               {{"content-type", "application/json"}, {"x-sesion", token}});
  if (!r) return Desenlace::sin_respuesta;
  if (r->estado == 200 && leer_json(r->cuerpo).value_or(Json())["ok"] == true) return Desenlace::aceptado;
  if (r->estado == 500 && leer_json(r->cuerpo).value_or(Json()).contains("error")) return Desenlace::rehusado;
  b.falla(id + ": " + std::to_string(r->estado) + " " + r->cuerpo);
  return Desenlace::rehusado;
}

TEST(FallasDeEscritura, LoAceptadoQuedaUnaVezYLoRehusadoNada) {
  ASSERT_TRUE(fs::exists(ProcesoHub::programa()));
  ASSERT_TRUE(fs::exists("/usr/bin/fiu-run") && fs::exists("/usr/bin/fiu-ctrl"))
      << "faltan fiu-run y fiu-ctrl (fiu-utils: ./scripts/deps lo instala)";
  pruebas::CarpetaTemporal tmp;
  const fs::path datos = tmp.ruta() / "datos";
  sembrar(datos);
  const fs::path fifo = tmp.ruta() / "fiu";
  ProcesoHub hub;
  auto puerto =
      hub.iniciar(datos, tmp.ruta(), {"VELANTRO_RESPALDO_REVISAR_SEG=1"}, {"fiu-run", "-x", "-f", fifo.string()});
  ASSERT_TRUE(puerto) << hub.errores();
  const std::uint16_t p = *puerto;

  // The hub logs every failed write: its stderr is drained as the test goes, or a full pipe would
  // stop it.
  std::string registro_errores;
  std::mutex m_errores;  // the drain writes it while the test may read it
  std::atomic<bool> fin{false}, con_fallas_fin{false};
  Bitacora b;
  int config_bien = 0, config_mal = 0;
  std::vector<std::jthread> hilos, clientes;
  // Declared after the threads, so it ends them first on every way out of the test.
  struct AlSalir {
    std::atomic<bool>&a, &b;
    ~AlSalir() { a = b = true; }
  } al_salir{fin, con_fallas_fin};
  hilos.emplace_back([&] {
    while (!fin) {
      {
        std::lock_guard l(m_errores);
        registro_errores += hub.errores();
      }
      std::this_thread::sleep_for(50ms);
    }
  });

  auto entrada = pruebas::pedir_http("127.0.0.1", p, "POST", "/api/entrar", Json{{"codigo", CODIGO}}.dump(),
                                     {{"content-type", "application/json"}});
  ASSERT_TRUE(entrada && entrada->estado == 200) << (entrada ? entrada->cuerpo : "sin respuesta");
  const std::string token = leer_json(entrada->cuerpo).value_or(Json())["sesion"];

  for (int k = 0; k < CLIENTES; ++k)
    clientes.emplace_back([&, k] {
      for (int n = 0; n < LOTES_MAXIMOS && b.turno_de_enviar(con_fallas_fin); ++n) {
        const std::string id = id_lote(k, n);
        b.anotar(id, enviar(p, token, id, b));
      }
    });
  // The configuration, saved again and again: a 200 means caja.json holds it; after a 500 the
  // file still reads whole.
  clientes.emplace_back([&] {
    for (int i = 0; !con_fallas_fin; ++i) {
      const std::string nombre = "Caja " + std::to_string(i);
      auto r = pruebas::pedir_http("127.0.0.1", p, "POST", "/api/config", Json{{"nombre", nombre}}.dump(),
                                   {{"content-type", "application/json"}});
      if (!r) continue;
      auto leida = leer_config(leer_archivo(datos / "caja.json").value_or(""));
      if (!leida) {
        b.falla("caja.json ilegible tras " + std::to_string(r->estado) + ": " + leida.error().mensaje);
        continue;
      }
      if (r->estado == 200) {
        ++config_bien;
        if (leida->nombre != nombre) b.falla("config " + nombre + " contestada 200, guardada " + leida->nombre);
      } else if (r->estado == 500) {
        ++config_mal;
      } else {
        b.falla("config: " + std::to_string(r->estado) + " " + r->cuerpo);
      }
    }
  });

  for (int ronda = 0; ronda < RONDAS; ++ronda) {
    ASSERT_TRUE(fiu_ctrl(fifo, hub.pid(), encender(ERRORES[ronda % 2]))) << "ronda " << ronda;
    const bool contestadas = b.esperar_respuestas(RESPUESTAS_POR_RONDA, false);
    ASSERT_TRUE(fiu_ctrl(fifo, hub.pid(), apagar())) << "ronda " << ronda;
    ASSERT_TRUE(contestadas) << "ronda " << ronda << ": el hub dejó de contestar con fallas";
    // The same process goes on without them.
    ASSERT_TRUE(b.esperar_respuestas(BUENOS_ENTRE_RONDAS, true))
        << "ronda " << ronda << ": no volvió a aceptar (" << b.contar(Desenlace::aceptado) << " aceptados, "
        << b.contar(Desenlace::rehusado) << " rehusados en total)";
  }
  con_fallas_fin = true;
  clientes.clear();  // joins them

  // Faults off: what got no answer is sent again with its idLote, and new batches go in.
  std::vector<std::string> sin_respuesta;
  {
    std::lock_guard l(b.m);
    for (const auto& [id, e] : b.lotes)
      if (e == Desenlace::sin_respuesta) sin_respuesta.push_back(id);
  }
  for (const auto& id : sin_respuesta) b.anotar(id, enviar(p, token, id, b));
  for (int k = 0; k < CLIENTES; ++k)
    for (int n = LOTES_MAXIMOS; n < LOTES_MAXIMOS + 3; ++n) {
      const std::string id = id_lote(k, n);
      const Desenlace d = enviar(p, token, id, b);
      b.anotar(id, d);
      EXPECT_EQ(d, Desenlace::aceptado) << id;
    }
  auto r = pruebas::pedir_http("127.0.0.1", p, "POST", "/api/config", Json{{"nombre", "Al final"}}.dump(),
                               {{"content-type", "application/json"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->estado, 200u) << r->cuerpo;
  EXPECT_EQ(leer_config(leer_archivo(datos / "caja.json").value_or("")).value_or(Config{}).nombre, "Al final");

  // The store as the running hub serves it: every acknowledged batch there, every refused one
  // absent, and the counter moved once per acknowledged batch.
  auto registro = pruebas::pedir_http("127.0.0.1", p, "GET", "/api/registro");
  ASSERT_TRUE(registro && registro->estado == 200);
  const Json snap = leer_json(registro->cuerpo).value_or(Json());
  std::map<std::string, Json> insumos;
  for (const Json& d : snap["insumos"]) insumos[d["id"]] = d;
  int aceptados = 0, rehusados = 0, perdidos = 0, presentes_rehusados = 0;
  for (const auto& [id, e] : b.lotes) {
    const bool esta = insumos.contains("i-" + id);
    if (e == Desenlace::aceptado) {
      ++aceptados;
      perdidos += !esta;
    } else {
      ++rehusados;
      presentes_rehusados += esta;
    }
  }
  const double contador = insumos["contador"].value("existencia", -1.0);
  // libfiu counts nothing itself: a fault that reached an answer is a refused batch or save, and
  // each one is in the hub's log.
  {
    std::lock_guard l(m_errores);
    registro_errores += hub.errores();
  }
  const auto lineas_con = [&](std::string_view t) {
    std::lock_guard l(m_errores);
    int n = 0;
    for (std::size_t i = registro_errores.find(t); i != std::string::npos; i = registro_errores.find(t, i + 1)) ++n;
    return n;
  };
  EXPECT_GE(lineas_con("almacén: "), rehusados);
  EXPECT_GE(lineas_con("no se pudo guardar caja.json: "), config_mal);
  std::printf(
      "fallas de E/S: %d rondas (p=%.2f, EIO y ENOSPC), %d llegaron a una respuesta; lotes aceptados %d, "
      "rehusados %d, sin respuesta y reenviados %zu, perdidos %d; configuración guardada %d, rehusada %d\n",
      RONDAS, PROBABILIDAD, rehusados + config_mal, aceptados, rehusados, sin_respuesta.size(), perdidos, config_bien,
      config_mal);
  EXPECT_EQ(perdidos, 0);
  EXPECT_EQ(presentes_rehusados, 0);
  EXPECT_EQ(contador, aceptados);
  EXPECT_GT(rehusados, 0) << "ninguna falla llegó a un lote";
  {
    std::lock_guard l(b.m);
    EXPECT_TRUE(b.fallas.empty()) << b.fallas.size() << " fallas; la primera: " << b.fallas.front();
  }

  EXPECT_EQ(hub.terminar(), 0) << [&] {
    std::lock_guard l(m_errores);
    return registro_errores.substr(0, 4000);
  }();
  fin = true;
  hilos.clear();

  // Stopped: the database checks whole and every backup file is complete.
  auto c = bd::abrir_registro(datos);
  ASSERT_TRUE(c.has_value()) << c.error().mensaje;
  auto integridad = c->preparar("pragma integrity_check");
  ASSERT_TRUE(integridad.has_value());
  ASSERT_TRUE(integridad->paso().value_or(false));
  EXPECT_EQ(integridad->columna_texto(0), "ok");
  // Opened again (the log recovered from its file, not the running hub's index), the store holds
  // the same: a refused commit left no frame behind that would count now.
  auto despues = bd::leer_documento(*c, "insumos", "contador");
  ASSERT_TRUE(despues && *despues);
  EXPECT_EQ((**despues)["existencia"].get<double>(), aceptados);
  int reaparecidos = 0;
  for (const auto& [id, e] : b.lotes)
    if (e != Desenlace::aceptado)
      reaparecidos += bd::leer_documento(*c, "insumos", "i-" + id).value_or(std::nullopt).has_value();
  EXPECT_EQ(reaparecidos, 0);
  int respaldos = 0;
  for (const auto& e : fs::directory_iterator(datos / "respaldos")) {
    const std::string nombre = e.path().filename().string();
    if (!nombre.starts_with(PREFIJO_RESPALDO)) continue;
    auto j = leer_json_estricto(leer_archivo(e.path()).value_or(""));
    EXPECT_TRUE(j.has_value()) << nombre;
    ++respaldos;
  }
  EXPECT_GT(respaldos, 0);
}

}  // namespace
}  // namespace velantro
