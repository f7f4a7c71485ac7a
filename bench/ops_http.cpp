// POST /api/ops over loopback: one-line orders from 1, 10 and 50 concurrent clients, each on its
// own keep-alive connection, against a hub whose store is on this machine's disk (WAL,
// synchronous=FULL). The reference is the limit of that disk: the same statements committed
// one after the other straight on SQLite with the same settings.
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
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
    const std::string id = "c" + std::to_string(i);
    guardar(c, "cuentas", id, Json{{"id", id}, {"estatus", "abierta"}, {"turnoId", "t1"}, {"nombre", "Mesa"}});
  }
}

Json linea(const std::string& id, const std::string& cuenta) {
  return Json{{"id", id}, {"cuentaId", cuenta}, {"nombre", "Taco al pastor"}, {"precio", 25}, {"cantidad", 1}};
}

struct Resultado {
  double por_segundo = 0;
  double p50_ms = 0, p99_ms = 0;
  long fallas = 0;
};

Resultado medir_hub(int clientes) {
  HubPrueba caja([](OpcionesHub& o) { o.hilos_trabajo = 4; });
  caja.estado().bd.con([&](bd::Conexion& c) { preparar(c, clientes); });
  caja.estado().sesiones.con([](auto& t) {
    t[sha256_hex(TOKEN)] = SesionEmp{"e-luis", "Luis", {"comedor"}, false, ahora_ms() + 3'600'000};
  });
  std::atomic<bool> seguir{true};
  std::atomic<long> fallas{0};
  std::vector<std::vector<double>> tiempos(static_cast<std::size_t>(clientes));
  std::vector<std::thread> hilos;
  for (int i = 0; i < clientes; ++i) {
    hilos.emplace_back([&, i] {
      auto con = ConexionHttp::abrir("127.0.0.1", caja.puerto());
      if (!con) {
        ++fallas;
        return;
      }
      const std::string cuenta = "c" + std::to_string(i);
      for (int n = 0; seguir; ++n) {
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
  for (auto& h : hilos) h.join();
  std::vector<double> todos;
  for (auto& t : tiempos) todos.insert(todos.end(), t.begin(), t.end());
  std::sort(todos.begin(), todos.end());
  Resultado r;
  r.fallas = fallas;
  if (todos.empty()) return r;
  r.por_segundo = static_cast<double>(todos.size()) / duration<double>(DURACION).count();
  r.p50_ms = todos[todos.size() / 2];
  r.p99_ms = todos[std::min(todos.size() - 1, todos.size() * 99 / 100)];
  return r;
}

// The same work without the hub: begin, the reads the rules make for a new line, the write and
// the commit, in a store opened with the hub's own settings on the same disk.
double medir_sqlite() {
  CarpetaTemporal carpeta;
  auto c = bd::abrir_registro(carpeta.ruta());
  if (!c) return 0;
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
    sqlite3_exec(db, "BEGIN DEFERRED", nullptr, nullptr, nullptr);
    sqlite3_reset(leer);
    sqlite3_bind_text(leer, 1, "c0", -1, SQLITE_STATIC);
    while (sqlite3_step(leer) == SQLITE_ROW) {
    }
    sqlite3_reset(escribir);
    sqlite3_bind_text(escribir, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(escribir, 2, datos.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(escribir, 3, n);
    sqlite3_step(escribir);
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) break;
    ++n;
  }
  sqlite3_finalize(leer);
  sqlite3_finalize(escribir);
  return static_cast<double>(n) / duration<double>(DURACION).count();
}

}  // namespace

int main() {
  const double limite = medir_sqlite();
  std::printf("POST /api/ops, una línea por lote, loopback, disco con synchronous=FULL (%lld s por medida)\n",
              static_cast<long long>(DURACION.count()));
  std::printf("  referencia: los mismos commits directos en SQLite  %8.0f commits/s\n", limite);
  for (int clientes : {1, 10, 50}) {
    const auto r = medir_hub(clientes);
    std::printf("  hub, %2d clientes: %8.0f lotes/s  p50 %7.2f ms  p99 %7.2f ms  razon %s%s\n", clientes, r.por_segundo,
                r.p50_ms, r.p99_ms, velantro::banco::razon(r.por_segundo, limite).c_str(),
                r.fallas ? "  (con fallas)" : "");
  }
  return 0;
}
