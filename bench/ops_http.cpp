// POST /api/ops over loopback: one-line orders from 1 to 200 concurrent clients, each on its
// own keep-alive connection, against a hub whose store is on this machine's disk (WAL,
// synchronous=FULL). The reference is the limit of that disk: the same statements committed
// one after the other straight on SQLite with the same settings.
#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

namespace {

using namespace velantro;
using namespace std::chrono;
using pruebas::CarpetaTemporal;
using pruebas::ConexionHttp;
using pruebas::HubPrueba;

// Times a plain SQLite loop first to get R, commits per second, and L, milliseconds per commit,
// then runs a hub under load for the client counts in METAS and prints its throughput over R and
// its p99 over L. Each hub round starts a new hub, seeds it through preparar and runs one thread
// per client until a shared flag drops. Both sides last DURACION and build their rows with linea,
// so they store the same kind of document. Missed goals are only marked in the table; the exit
// code stays 0.
constexpr auto DURACION = seconds(3);
constexpr const char* TOKEN = "sesion-de-luis";

void guardar(bd::Conexion& c, std::string_view tabla, const std::string& id, const Json& datos) {
  (void)pruebas::sembrar_documento(c, tabla, id, datos, 1);
}

// A shift with one open account per client.
void preparar(bd::Conexion& c, int cuentas) {
  guardar(c, "ajustes", "unico", Json{{"negocio", {{"nombreComercial", "Banco"}}}});
  guardar(c, "turnos", "t1", Json{{"id", "t1"}, {"horaApertura", "2026-03-01T08:00:00-06:00"}});
  for (int i = 0; i < cuentas; ++i) {
    // Accounts are c0, c1 and so on; client i of medir_hub builds the same name, and medir_sqlite
    // asks for one account and uses c0.
    const std::string id = "c" + std::to_string(i);
    guardar(c, "cuentas", id, Json{{"id", id}, {"estatus", "abierta"}, {"turnoId", "t1"}, {"nombre", "Mesa"}});
  }
}

Json linea(const std::string& id, const std::string& cuenta) {
  return Json{{"id", id}, {"cuentaId", cuenta}, {"nombre", "Taco al pastor"}, {"precio", 25}, {"cantidad", 1}};
}

// When no batch is answered the figures stay at 0 and only fallas is filled in.
struct Resultado {
  double por_segundo = 0;
  double p50_ms = 0, p99_ms = 0;
  double cpu_us_por_lote = 0;  // the whole process (hub and clients), per batch answered
  double lotes_por_grupo = 0;
  long fallas = 0;
};

// Adds user and system time of all the process's threads, in microseconds: 2 s + 1 s and 300,000 +
// 200,000 µs give 3,500,000. Callers subtract two readings.
double cpu_del_proceso_us() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e6 +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

struct Medida {
  double por_segundo = 0;
  double latencia_ms = 0;  // one commit's mean
};

Resultado medir_hub(int clientes) {
  HubPrueba caja([](OpcionesHub& o) { o.hilos_trabajo = 4; });
  caja.estado().bd.con([&](bd::Conexion& c) { preparar(c, clientes); });
  caja.estado().sesiones.con([](auto& t) {
    t[sha256_hex(TOKEN)] = SesionEmp{"e-luis", "Luis", {"comedor"}, false, ahora_ms() + 3'600'000};
  });
  std::atomic<bool> seguir{true};
  std::atomic<long> fallas{0};
  // One list per client, sized before the threads start and never resized. Thread i writes only to
  // its own list, so no lock is needed, and they are merged after the joins.
  std::vector<std::vector<double>> tiempos(static_cast<std::size_t>(clientes));
  std::vector<std::thread> hilos;
  // CPU time and the group counters are read after the hub is up and seeded, and subtracted later,
  // so the setup does not count.
  const double cpu_antes = cpu_del_proceso_us();
  const auto grupos_antes = caja.estado().grupo_lotes.grupos_escritos();
  const auto lotes_antes = caja.estado().grupo_lotes.lotes_escritos();
  for (int i = 0; i < clientes; ++i) {
    // The index is captured by value because the loop goes on changing it; the rest is captured by
    // reference and outlives the threads, which are joined below.
    hilos.emplace_back([&, i] {
      auto con = ConexionHttp::abrir("127.0.0.1", caja.puerto());
      if (!con) {
        ++fallas;
        return;
      }
      const std::string cuenta = "c" + std::to_string(i);
      for (int n = 0; seguir; ++n) {
        // The client and its own counter together make ids unique across threads, such as l3-7 for
        // the eighth order of client 3.
        const std::string id = "l" + std::to_string(i) + "-" + std::to_string(n);
        const Json cuerpo{
            {"ops", Json::array({Json{{"tabla", "lineas"},
                                      {"tipo", "upsert"},
                                      {"filas", Json::array({Json{{"id", id}, {"datos", linea(id, cuenta)}}})}}})},
            {"de", "banco"},
            {"idLote", id}};
        const auto inicio = steady_clock::now();
        auto r =
            con->pedir("POST", "/api/ops", cuerpo.dump(), {{"content-type", "application/json"}, {"x-sesion", TOKEN}});
        if (!r || r->estado != 200) {
          ++fallas;
          // No answer at all ends this client, while an answer other than 200 counts as a failure
          // and the client goes on with a new id.
          if (!r) return;
          continue;
        }
        tiempos[static_cast<std::size_t>(i)].push_back(
            duration<double, std::milli>(steady_clock::now() - inicio).count());
      }
    });
  }
  std::this_thread::sleep_for(DURACION);
  seguir = false;
  // Joining before the second readings lets orders in flight finish, so their CPU time and batches
  // enter the differences.
  for (auto& h : hilos) h.join();
  const double cpu = cpu_del_proceso_us() - cpu_antes;
  const auto grupos = caja.estado().grupo_lotes.grupos_escritos() - grupos_antes;
  const auto lotes = caja.estado().grupo_lotes.lotes_escritos() - lotes_antes;
  std::vector<double> todos;
  for (auto& t : tiempos) todos.insert(todos.end(), t.begin(), t.end());
  std::sort(todos.begin(), todos.end());
  Resultado r;
  r.fallas = fallas;
  // Leaves before the divisions and the indexing below, which need at least one time; the failures
  // are already stored.
  if (todos.empty()) return r;
  r.por_segundo = static_cast<double>(todos.size()) / duration<double>(DURACION).count();
  r.p50_ms = todos[todos.size() / 2];
  // With 1,500 times this is index 1485 of the sorted list.
  r.p99_ms = todos[std::min(todos.size() - 1, todos.size() * 99 / 100)];
  r.cpu_us_por_lote = cpu / static_cast<double>(todos.size());
  // 1,000 batches written in 125 groups give 8.0: above 1, concurrent clients shared commits. With
  // no groups it is 0.
  r.lotes_por_grupo = grupos ? static_cast<double>(lotes) / static_cast<double>(grupos) : 0;
  return r;
}

// The same work without the hub: begin, the reads the rules make for a new line, the write and
// the commit, in a store opened with the hub's own settings on the same disk.
Medida medir_sqlite() {
  CarpetaTemporal carpeta;
  auto c = bd::abrir_registro(carpeta.ruta());
  if (!c) return {};
  preparar(*c, 1);
  sqlite3* db = c->crudo();
  auto preparar_st = [&](const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    return st;
  };
  sqlite3_stmt* leer = preparar_st("select datos from cuentas where id = ?1");
  sqlite3_stmt* escribir = preparar_st(*bd::sql_de_tabla(bd::SQL_GUARDAR_DOCUMENTO, "lineas"));
  long n = 0;
  const auto fin = steady_clock::now() + DURACION;
  while (steady_clock::now() < fin) {
    const std::string id = "l" + std::to_string(n);
    const std::string datos = texto_canonico(linea(id, "c0"));
    // Deferred takes no lock until the read below and moves up to a write lock at the write. This
    // is the only connection the function opens on the store.
    sqlite3_exec(db, "BEGIN DEFERRED", nullptr, nullptr, nullptr);
    sqlite3_reset(leer);
    // The literal lives as long as the program, so SQLite may keep the pointer; the id and
    // document strings die with each turn of the loop and are copied.
    sqlite3_bind_text(leer, 1, "c0", -1, SQLITE_STATIC);
    // Runs the read to its end and drops the rows: only its cost matters here.
    while (sqlite3_step(leer) == SQLITE_ROW) {
    }
    sqlite3_reset(escribir);
    sqlite3_bind_text(escribir, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(escribir, 2, datos.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(escribir, 3, n);
    sqlite3_step(escribir);
    // With synchronous=FULL the commit is where the disk is waited for. A failed one ends the loop
    // before n grows, so n counts only committed lines.
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) break;
    ++n;
  }
  // Both statements are finalized while the connection is still open; it closes when the function
  // returns.
  sqlite3_finalize(leer);
  sqlite3_finalize(escribir);
  if (n == 0) return {};
  const double segundos = duration<double>(DURACION).count();
  // 1,500 commits in 3 s give 500 per second and a mean of 2 ms each.
  return Medida{static_cast<double>(n) / segundos, segundos * 1000 / static_cast<double>(n)};
}

// minimo_r also decides whether the row has a goal at all: maximo_l is checked only when minimo_r
// is not negative.
struct Meta {
  int clientes;
  double minimo_r;  // batches/s over R; 0: no lower than at 50 clients; < 0: no goal
  double maximo_l;  // p99 over L; < 0: no goal
};
// The 50-client row must come before the 200-client one, whose minimum of 0 stands for the ratio
// reached at 50.
constexpr Meta METAS[] = {{1, 0.5, 10}, {10, 1.5, 35}, {50, 2, 50}, {100, -1, -1}, {200, 0, 200}};

}  // namespace

// Arguments: the client counts to measure (all of the table when none), e.g. "1" under a profiler.
int main(int argc, char** argv) {
  // Only counts present in METAS are measured; one such as 30, or a word that atoi turns into 0,
  // matches no row and just the SQLite reference is printed.
  std::vector<int> pedidos;
  for (int i = 1; i < argc; ++i) pedidos.push_back(std::atoi(argv[i]));
  const Medida ref = medir_sqlite();
  std::printf("POST /api/ops, una línea por lote, loopback, disco con synchronous=FULL (%lld s por medida)\n",
              static_cast<long long>(DURACION.count()));
  std::printf("  R = %.0f commits/s directos en SQLite, L = %.3f ms por commit\n", ref.por_segundo, ref.latencia_ms);
  std::printf("  | clientes | lotes/s | vs R | meta | p99 ms | vs L | meta | CPU µs/lote | lotes/grupo |\n");
  // Stays 0 when the 50-client row is not measured, so with "200" as the only argument the minimum
  // throughput is 0 and only the p99 limit can be missed.
  double a_50 = 0;
  for (const Meta& m : METAS) {
    if (!pedidos.empty() && std::find(pedidos.begin(), pedidos.end(), m.clientes) == pedidos.end()) continue;
    const auto r = medir_hub(m.clientes);
    const double vs_r = ref.por_segundo > 0 ? r.por_segundo / ref.por_segundo : 0;
    const double vs_l = ref.latencia_ms > 0 ? r.p99_ms / ref.latencia_ms : 0;
    if (m.clientes == 50) a_50 = vs_r;
    // The row for 100 clients also lands on a_50 here, but its negative minimum turns the goal
    // off, so the value is not used.
    const double minimo = m.minimo_r > 0 ? m.minimo_r : a_50;
    const bool con_meta = m.minimo_r >= 0;
    // With 10 clients, R = 500 and L = 2 ms, 800 batches/s and a p99 of 60 ms give 1.6 and 30,
    // which meet 1.5 and 35. Both halves must hold.
    const bool cumple = !con_meta || (vs_r >= minimo && vs_l <= m.maximo_l);
    char meta_r[16] = "-", meta_l[16] = "-";
    if (con_meta) {
      std::snprintf(meta_r, sizeof meta_r, "≥ %.2f", minimo);
      std::snprintf(meta_l, sizeof meta_l, "≤ %g", m.maximo_l);
    }
    std::printf("  | %8d | %7.0f | %s | %s | %6.2f | %s | %s | %11.0f | %11.1f |%s%s\n", m.clientes, r.por_segundo,
                velantro::banco::razon(r.por_segundo, ref.por_segundo).c_str(), meta_r, r.p99_ms,
                velantro::banco::razon(r.p99_ms, ref.latencia_ms).c_str(), meta_l, r.cpu_us_por_lote, r.lotes_por_grupo,
                cumple ? "" : "  FUERA DE LA META", r.fallas ? "  (con fallas)" : "");
  }
  return 0;
}
