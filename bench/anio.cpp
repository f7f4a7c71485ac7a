// A year of a busy restaurant (365 closed shifts with their cuts of 200 tickets, 40 employees, 300
// products, a log of 200,000 entries, and the open shift with 500 paid accounts), in one run:
// - GET /api/registro: time and bytes with and without gzip, beside `gzip -6` of the same text;
// - p99 of a one-line POST /api/ops at 10 clients while 5 devices load the snapshot in a loop,
//   beside the p99 with nobody loading it (goal: ratio ≤ 2);
// - the hub process's resident memory after 20 snapshot loads and 5 backups (goal: ≤ idle + 3 ×
//   the snapshot's size) and 5 s later (goal: within 20 % of idle);
// - the process's start until it listens, with this data folder beside an empty one (goal ≤ 2).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bd/almacen.hpp"
#include "comun/cripto.hpp"
#include "comun/json.hpp"
#include "comun/tiempo.hpp"
#include "razon.hpp"
#include "soporte/carpeta_temporal.hpp"
#include "soporte/cliente_http.hpp"
#include "soporte/documentos.hpp"
#include "soporte/hub_prueba.hpp"
#include "soporte/memoria.hpp"
#include "soporte/proceso_hub.hpp"

namespace {

using namespace velantro;
using namespace std::chrono;
using pruebas::ConexionHttp;

constexpr int CORTES = 365, TICKETS = 200, EMPLEADOS = 40, PRODUCTOS = 300, BITACORA = 200'000, CUENTAS = 500;
constexpr int CLIENTES = 10, CARGADORES = 5;
constexpr auto DURACION = seconds(4);
constexpr const char* TOKEN = "sesion-de-luis";
constexpr std::size_t MIB = 1024 * 1024;

void guardar(bd::Conexion& c, std::string_view tabla, const std::string& id, const Json& datos) {
  if (auto r = pruebas::sembrar_documento(c, tabla, id, datos, 1); !r)
    std::fprintf(stderr, "%s\n", r.error().mensaje.c_str());
}

std::string hora(std::int64_t ms) { return fecha_rfc3339_ms(ms); }

// One day's cut, with amounts that add up: each ticket's lines are 50 + 35 + 35 = 120, paid by
// card, and 200 of them make a `ventaTotal` of 24,000. Folios run on from day to day, so day 2
// starts at 2 × 200 + 0 + 1 = 401. `turnoId` names the archived shift that `sembrar` writes for
// the same day.
Json corte(int dia, std::int64_t inicio) {
  Json tickets = Json::array();
  for (int i = 0; i < TICKETS; ++i)
    tickets.push_back(Json{{"cuentaNombre", "Cuenta " + std::to_string(i + 1)},
                           {"mesaNombre", std::to_string(i % 20 + 1)},
                           {"folio", dia * TICKETS + i + 1},
                           {"renglones", Json::array({Json{{"texto", "2× Tacos al pastor"}, {"monto", 50}},
                                                      Json{{"texto", "1× Agua de horchata"}, {"monto", 35}},
                                                      Json{{"texto", "1× Flan"}, {"monto", 35}}})},
                           {"descuentos", 0},
                           {"total", 120},
                           {"pagos", Json::array({Json{{"metodo", "Tarjeta"}, {"monto", 120}}})},
                           {"propinaTarjeta", 5}});
  const std::string id = "k" + std::to_string(dia);
  // The LL matters: 364 days of 86,400,000 ms is far beyond a 32-bit int. `hash` is taken of the
  // id alone, so it is 64 hex digits that do not depend on the tickets.
  return Json{{"id", id},
              {"turnoId", "t" + std::to_string(dia)},
              {"fecha", hora(inicio + dia * 86'400'000LL)},
              {"cajaInicial", 500},
              {"ventaTotal", TICKETS * 120},
              {"cuentasPagadas", TICKETS},
              {"cobradoPorMetodo", Json::array({Json{{"metodo", "Tarjeta"}, {"monto", TICKETS * 120}}})},
              {"tickets", std::move(tickets)},
              {"cerradoPor", "Dueño"},
              {"hash", sha256_hex(id)}};
}

// The year's register, written straight into the store of `datos`.
void sembrar(const std::filesystem::path& datos) {
  std::filesystem::create_directories(datos);
  // About 203,000 rows go in under a single transaction with synchronous writes off; left to
  // autocommit, SQLite would make every insert a transaction of its own. Nothing here needs to
  // survive a crash, as main seeds a temporary folder.
  auto c = bd::abrir_registro(datos);
  if (!c) throw std::runtime_error(c.error().mensaje);
  (void)c->ejecutar("pragma synchronous=off");
  (void)c->ejecutar("begin");
  const std::int64_t inicio = ms_de_fecha("2025-04-01T05:00:00Z");
  // The day after the last cut, which is day 364, so the open shift follows the closed ones
  // without a gap.
  const std::int64_t hoy = inicio + CORTES * 86'400'000LL;
  guardar(*c, "ajustes", "unico", Json{{"negocio", {{"nombreComercial", "La Fonda"}}}});
  for (int i = 0; i < EMPLEADOS; ++i) {
    const std::string id = "e" + std::to_string(i);
    guardar(*c, "empleados", id,
            Json{{"id", id}, {"nombre", "Empleado " + std::to_string(i)}, {"zonas", Json::array({"comedor"})}});
  }
  for (int i = 0; i < PRODUCTOS; ++i) {
    const std::string id = "p" + std::to_string(i);
    guardar(
        *c, "productos", id,
        Json{{"id", id}, {"nombre", "Producto " + std::to_string(i)}, {"precio", 20 + i % 80}, {"categoriaId", "c"}});
  }
  auto archivar = c->preparar("insert into archivo_turnos (id, hora, datos) values (?1, ?2, ?3)");
  for (int d = 0; d < CORTES; ++d) {
    const Json k = corte(d, inicio);
    guardar(*c, "cortes", k["id"].get<std::string>(), k);
    const std::string t = "t" + std::to_string(d);
    archivar->texto(1, t).entero(2, inicio + d * 86'400'000LL).texto(3, Json{{"id", t}, {"cerrado", true}}.dump());
    (void)archivar->ejecutar();
  }
  // Entries are 157 s apart, so 200,000 of them span about 363 days and none falls after the open
  // shift begins. With 550 per shift the last one gets 199,999 / 550 = 363, which is still a
  // seeded shift.
  for (int i = 0; i < BITACORA; ++i) {
    const std::string id = "b" + std::to_string(i);
    guardar(*c, "bitacora", id,
            Json{{"id", id},
                 {"hora", hora(inicio + i * 157'000LL)},
                 {"tipo", "cancelacion"},
                 {"texto", "Canceló un producto de la cuenta " + std::to_string(i)},
                 {"por", "Luis"},
                 {"turnoId", "t" + std::to_string(i / 550)}});
  }
  guardar(*c, "turnos", "hoy", Json{{"id", "hoy"}, {"horaApertura", hora(hoy)}, {"cajaInicial", 500}});
  for (int i = 0; i < CUENTAS; ++i) {
    const std::string id = "cu" + std::to_string(i);
    guardar(*c, "cuentas", id,
            Json{{"id", id},
                 {"turnoId", "hoy"},
                 {"estatus", "pagada"},
                 {"nombre", "Mesa " + std::to_string(i % 30)},
                 {"folio", i + 1},
                 {"pagos", Json::array({Json{{"metodo", "Efectivo"}, {"monto", 120}}})}});
    // Three lines of 40 make the 120 that the account was paid with; 500 accounts give 1,500
    // lines.
    for (int k = 0; k < 3; ++k) {
      const std::string l = id + "-" + std::to_string(k);
      guardar(*c, "lineas", l, Json{{"id", l}, {"cuentaId", id}, {"nombre", "Producto"}, {"precio", 40}});
    }
  }
  // One open account per client of the write test.
  for (int i = 0; i < CLIENTES; ++i) {
    // `escrituras` builds the same `ab` ids for its clients, so the two must stay in step: client
    // 3 writes to `ab3`.
    const std::string id = "ab" + std::to_string(i);
    guardar(*c, "cuentas", id, Json{{"id", id}, {"turnoId", "hoy"}, {"estatus", "abierta"}, {"nombre", "Barra"}});
  }
  (void)c->ejecutar("commit");
}

// Takes a copy so the caller's order survives. With an even count it returns the upper of the two
// middle values: of 10 times, the sixth smallest.
double mediana(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}
// Reads one element of the sorted copy: with 200 samples the index is 200 × 99 / 100 = 198, the
// second largest. No samples give 0, which main takes as a failed measurement.
double p99(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[std::min(v.size() - 1, v.size() * 99 / 100)];
}

// `bytes` and `cuerpo` come from the last good reply, while `ms` is filled in only after all ten
// have succeeded.
struct Instantanea {
  double ms = 0;
  std::size_t bytes = 0;
  std::string cuerpo;
};

// Median of 10 GET /api/registro on one kept-alive connection, with or without gzip accepted.
Instantanea instantanea(std::uint16_t puerto, bool gzip) {
  Instantanea s;
  // Opened once, outside the clock, so the cost of connecting is in none of the ten times.
  auto con = ConexionHttp::abrir("127.0.0.1", puerto);
  if (!con) return s;
  std::vector<double> ms;
  for (int i = 0; i < 10; ++i) {
    const auto t = steady_clock::now();
    auto r = con->pedir("GET", "/api/registro", {},
                        gzip ? pruebas::CabecerasHttp{{"accept-encoding", "gzip"}} : pruebas::CabecerasHttp{});
    if (!r || r->estado != 200) return s;
    ms.push_back(duration<double, std::milli>(steady_clock::now() - t).count());
    s.bytes = r->cuerpo.size();
    s.cuerpo = std::move(r->cuerpo);
  }
  s.ms = mediana(ms);
  return s;
}

// `gzip -6` of the same text: milliseconds and bytes (the program's own, from a file).
std::pair<double, std::size_t> gzip6(const std::string& texto, const std::filesystem::path& carpeta) {
  const auto archivo = carpeta / "registro.json";
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before gzip opens it.
  std::ofstream(archivo, std::ios::binary) << texto;
  // Goes through the shell, so the path must hold no single quote. Each time therefore includes
  // starting the shell and gzip and reading and writing the files, not only the compression.
  const std::string orden = "gzip -6 -c '" + archivo.string() + "' > '" + archivo.string() + ".gz'";
  std::vector<double> ms;
  for (int i = 0; i < 5; ++i) {
    const auto t = steady_clock::now();
    if (std::system(orden.c_str()) != 0) return {0, 0};
    ms.push_back(duration<double, std::milli>(steady_clock::now() - t).count());
  }
  return {mediana(ms), std::filesystem::file_size(archivo.string() + ".gz")};
}

// p99 of one-line POST /api/ops from CLIENTES clients, with `cargadores` devices loading the
// snapshot in a loop meanwhile.
double escrituras(pruebas::HubPrueba& caja, int cargadores, int ronda, long& lotes) {
  // Stops both kinds of thread. It is read between requests, so a request in flight is finished
  // before `join` returns.
  std::atomic<bool> seguir{true};
  // One vector per client, sized before any thread starts and merged only after the joins, so the
  // pushes need no lock.
  std::vector<std::vector<double>> tiempos(CLIENTES);
  std::vector<std::thread> hilos;
  std::atomic<long> cargas{0};
  for (int i = 0; i < cargadores; ++i)
    hilos.emplace_back([&] {
      auto con = ConexionHttp::abrir("127.0.0.1", caja.puerto());
      while (con && seguir)
        if (auto r = con->pedir("GET", "/api/registro", {}, {{"accept-encoding", "gzip"}}); r && r->estado == 200)
          ++cargas;
    });
  for (int i = 0; i < CLIENTES; ++i)
    hilos.emplace_back([&, i] {
      auto con = ConexionHttp::abrir("127.0.0.1", caja.puerto());
      const std::string cuenta = "ab" + std::to_string(i);
      for (int n = 0; con && seguir; ++n) {
        // The round is part of the id because the rounds share one store: round 1, client 3, batch
        // 7 gives `l1-3-7`. Without it a later round would repeat the ids and `idLote` values of
        // an earlier one and no longer add new lines.
        const std::string id = "l" + std::to_string(ronda) + "-" + std::to_string(i) + "-" + std::to_string(n);
        const Json cuerpo{
            {"ops", Json::array({Json{{"tabla", "lineas"},
                                      {"tipo", "upsert"},
                                      {"filas", Json::array({Json{{"id", id},
                                                                  {"datos", Json{{"id", id},
                                                                                 {"cuentaId", cuenta},
                                                                                 {"nombre", "Taco al pastor"},
                                                                                 {"precio", 25},
                                                                                 {"cantidad", 1}}}}})}}})},
            {"de", "banco"},
            {"idLote", id}};
        // The body is already built, so only its `dump()` and the round trip are timed.
        const auto t = steady_clock::now();
        auto r =
            con->pedir("POST", "/api/ops", cuerpo.dump(), {{"content-type", "application/json"}, {"x-sesion", TOKEN}});
        if (r && r->estado == 200)
          tiempos[static_cast<std::size_t>(i)].push_back(duration<double, std::milli>(steady_clock::now() - t).count());
      }
    });
  std::this_thread::sleep_for(DURACION);
  seguir = false;
  for (auto& h : hilos) h.join();
  std::vector<double> todos;
  for (auto& t : tiempos) todos.insert(todos.end(), t.begin(), t.end());
  lotes = static_cast<long>(todos.size());
  // If loaders were asked for and not one load finished, the p99 would be that of a quiet hub; 0
  // makes main fail the run instead.
  if (cargadores && cargas == 0) return 0;
  return p99(todos);
}

// Milliseconds from the process's start to its listening line; the best of three.
double arranque(const std::filesystem::path& datos, const std::filesystem::path& web) {
  double mejor = 1e9;
  for (int i = 0; i < 3; ++i) {
    pruebas::ProcesoHub p;
    const auto t = steady_clock::now();
    if (!p.iniciar(datos, web)) return 0;
    mejor = std::min(mejor, duration<double, std::milli>(steady_clock::now() - t).count());
    // Ended before the next turn starts another process on the same folder.
    p.terminar();
  }
  return mejor;
}

}  // namespace

// Measures in three stages: a hub inside this process for reads and writes, a separate hub process
// for memory, then start-up times. The first two have blocks of their own so that each hub is gone
// before the next one opens `datos`. The exit code reflects failed requests, write rounds and
// starts; a missed goal is only printed.
int main() {
  pruebas::CarpetaTemporal carpeta;
  const auto datos = carpeta.ruta() / "datos", vacia = carpeta.ruta() / "vacia", web = carpeta.ruta() / "web";
  std::filesystem::create_directories(web);
  std::ofstream(web / "index.html") << "<!doctype html><title>x</title>";
  const auto t_siembra = steady_clock::now();
  sembrar(datos);
  std::printf(
      "un año de un restaurante ocupado: %d cortes de %d tickets, %d empleados, %d productos, bitácora de %d, "
      "turno abierto con %d cuentas (sembrado en %.1f s)\n",
      CORTES, TICKETS, EMPLEADOS, PRODUCTOS, BITACORA, CUENTAS,
      duration<double>(steady_clock::now() - t_siembra).count());

  bool bien = true;
  std::size_t bytes_texto = 0;
  {
    pruebas::HubPrueba caja([&](OpcionesHub& o) {
      o.carpeta_datos = datos;
      o.hilos_trabajo = 4;
    });
    // Puts the session in directly instead of logging in. The table is keyed by the token's hash
    // while `escrituras` sends the token itself, and the time is an hour ahead (3,600,000 ms),
    // well past the end of the runs.
    caja.estado().sesiones.con([](auto& t) {
      t[sha256_hex(TOKEN)] = SesionEmp{"e1", "Luis", {"comedor"}, false, ahora_ms() + 3'600'000};
    });
    const Instantanea plano = instantanea(caja.puerto(), false), comprimido = instantanea(caja.puerto(), true);
    const auto [ms_gzip, bytes_gzip] = gzip6(plano.cuerpo, carpeta.ruta());
    bytes_texto = plano.bytes;
    std::printf("GET /api/registro (mediana de 10)\n");
    std::printf("  sin gzip   %8.1f ms  %10zu bytes\n", plano.ms, plano.bytes);
    std::printf("  con gzip   %8.1f ms  %10zu bytes\n", comprimido.ms, comprimido.bytes);
    std::printf("  gzip -6    %8.1f ms  %10zu bytes (solo comprimir el mismo texto)\n", ms_gzip, bytes_gzip);
    std::printf("  razon bytes con gzip / gzip -6 %s; tiempo con gzip / sin gzip %s\n",
                banco::razon(static_cast<double>(comprimido.bytes), static_cast<double>(bytes_gzip)).c_str(),
                banco::razon(comprimido.ms, plano.ms).c_str());
    bien = bien && plano.bytes > 0 && comprimido.bytes > 0;

    // Alternated, each side's best of two: a noisy moment of the machine lands on one run only.
    long lotes_quieto = 0, lotes_cargado = 0, l = 0;
    double quieto = escrituras(caja, 0, 0, lotes_quieto), cargado = escrituras(caja, CARGADORES, 1, lotes_cargado);
    // `l` takes the second pass's batch count and is dropped, so the counts printed belong to the
    // first pass even when the p99 shown comes from the second. A failed pass returns 0, which
    // `min` keeps, and the check below then fails.
    quieto = std::min(quieto, escrituras(caja, 0, 2, l));
    cargado = std::min(cargado, escrituras(caja, CARGADORES, 3, l));
    std::printf("POST /api/ops de una línea, %d clientes\n", CLIENTES);
    std::printf("  p99 con %d aparatos cargando el registro  %7.2f ms (%ld lotes)\n", CARGADORES, cargado,
                lotes_cargado);
    std::printf("  p99 sin cargas                           %7.2f ms (%ld lotes)\n", quieto, lotes_quieto);
    std::printf("  razon %s\n", banco::razon(cargado, quieto, 2.0).c_str());
    bien = bien && cargado > 0 && quieto > 0;
  }

  {
    // A process of its own, so that its resident memory does not include the bench's reply bodies
    // and timings.
    pruebas::ProcesoHub p;
    const auto puerto = p.iniciar(datos, web);
    if (!puerto) {
      std::fprintf(stderr, "el hub no arrancó: %s\n", p.errores().c_str());
      return 1;
    }
    // Gives start-up work time to settle before the idle figure, the base of both memory limits,
    // is read.
    std::this_thread::sleep_for(seconds(2));
    // Whole and anonymous (the heap; the rest is mapped files): where the memory stays.
    const auto medida = [&] { return std::pair{pruebas::residente(p.pid()), pruebas::residente(p.pid(), "RssAnon:")}; };
    const auto quieto = medida();
    // Asks for no gzip, so each reply is the whole text. The `&&` stops at the first failure: once
    // `bien` is false no further load is sent.
    for (int i = 0; i < 20; ++i) bien = bien && pruebas::pedir_http("127.0.0.1", *puerto, "GET", "/api/registro");
    const auto cargas = medida();
    for (int i = 0; i < 5; ++i) {
      auto r = pruebas::pedir_http("127.0.0.1", *puerto, "POST", "/api/respaldo-ahora", "{}",
                                   {{"content-type", "application/json"}});
      if (!r || r->estado != 200) {
        std::fprintf(stderr, "respaldo: %u %s\n", r ? r->estado : 0, r ? r->cuerpo.substr(0, 200).c_str() : "");
        bien = false;
      }
    }
    const auto despues = medida();
    std::this_thread::sleep_for(seconds(5));
    const auto luego = medida();
    // With 50 MiB idle and a 40 MiB register the bound is 50 + 3 × 40 = 170 MiB; it is held
    // against the figure after the backups, not the one after the loads.
    const double cota = static_cast<double>(quieto.first + 3 * bytes_texto);
    // Leaves the line open so the caller can add the bound or the ratio before the newline.
    const auto linea = [](const char* que, std::pair<std::size_t, std::size_t> m) {
      std::printf("  %-38s %6zu MiB (anónima %zu MiB)", que, m.first / MIB, m.second / MIB);
    };
    std::printf("memoria residente del hub (registro de %zu MiB)\n", bytes_texto / MIB);
    linea("quieto", quieto);
    std::printf("\n");
    linea("tras 20 cargas", cargas);
    std::printf("\n");
    linea("y tras 5 respaldos", despues);
    std::printf("  cota quieto + 3 × registro = %.0f MiB%s\n", cota / MIB,
                static_cast<double>(despues.first) <= cota ? "" : "  FUERA DE LA COTA");
    linea("5 s después", luego);
    std::printf("  razon con quieto %s\n",
                banco::razon(static_cast<double>(luego.first), static_cast<double>(quieto.first), 1.2).c_str());
    p.terminar();
  }

  const double lleno = arranque(datos, web), vacio = arranque(vacia, web);
  std::printf(
      "arranque hasta escuchar (lo mejor de 3)\n  con el año   %8.1f ms\n  carpeta vacía %7.1f ms\n  razon %s\n", lleno,
      vacio, banco::razon(lleno, vacio, 2.0).c_str());
  return bien && lleno > 0 && vacio > 0 ? 0 : 1;
}
