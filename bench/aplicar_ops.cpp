// One waiter's one-line order on the register of a busy shift (300 accounts, 3,000 lines): the
// hub's aplicar_ops beside the same SQL statements run straight on SQLite, prepared once, with
// the same pragmas. Both stores live on tmpfs, so the disk flush does not hide the CPU cost.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bd/almacen.hpp"
#include "bd/operaciones.hpp"
#include "comun/json.hpp"
#include "razon.hpp"
#include "reglas/aplicar.hpp"
#include "reglas/credenciales.hpp"
#include "soporte/carpeta_temporal.hpp"
#include "soporte/documentos.hpp"

namespace {

using velantro::Json;
using velantro::pruebas::CarpetaTemporal;
namespace bd = velantro::bd;

constexpr int CUENTAS = 300;
constexpr int LINEAS_POR_CUENTA = 10;
// Accounts 0 to 39 are open and 40 to 299 paid. Both loops pick their account with n %
// CUENTAS_ABIERTAS, so an order always lands on an open one.
constexpr int CUENTAS_ABIERTAS = 40;  // the rest are paid
// Passed to razon() for the printed line; the exit status does not depend on it.
constexpr double RAZON_MAXIMA = 3.0;

std::string id_cuenta(int i) { return "cu-" + std::to_string(i); }

// Both sides read this document back in each batch, so its size is part of the measured cost:
// growing or trimming it moves both figures.
Json ajustes() {
  Json a = {{"nombreNegocio", "La Fonda"},
            {"ticket", {{"folioSiguiente", 261}, {"encabezado", "La Fonda\nAv. Juárez 12\nRFC XAXX010101000"}}},
            {"seguridad", {{"pide", {{"cancelar", true}, {"descuento", true}, {"juntar", false}, {"dividir", false}}}}},
            {"funciones", {{"cargosPorArea", true}, {"inventario", true}, {"reservaciones", true}}},
            {"tipoCambio", {{"oficial", 17.35}}}};
  Json areas = Json::array();
  for (const char* s : {"salon", "terraza", "barra"})
    areas.push_back({{"seccionId", s}, {"cargo", {{"tipo", "porcentaje"}, {"valor", 0}}}, {"metodos", Json::array()}});
  a["cargosArea"] = areas;
  Json impresoras = Json::array();
  for (int i = 0; i < 4; ++i)
    impresoras.push_back(
        {{"id", "imp-" + std::to_string(i)}, {"ip", "192.168.1." + std::to_string(50 + i)}, {"puerto", 9100}});
  a["impresoras"] = impresoras;
  return a;
}

// The table repeats every 40 accounts, and its name counts from 1 while its id counts from 0:
// account 45 is "Mesa 6" on m-5. The ids stay within the 40 tables that registro_ocupado stores.
Json cuenta(int i) {
  const bool abierta = i < CUENTAS_ABIERTAS;
  Json c = {{"id", id_cuenta(i)},
            {"turnoId", "t-bench"},
            {"estatus", abierta ? "abierta" : "pagada"},
            {"nombre", "Mesa " + std::to_string(i % 40 + 1)},
            {"mesaId", "m-" + std::to_string(i % 40)},
            {"mesero", "Ana"},
            {"abierta", "2025-03-01T18:00:00.000Z"}};
  // Only paid accounts carry a folio and a payment; account 40 gets folio 140 and account 299 gets
  // 399.
  if (!abierta) {
    c["folio"] = 100 + i;
    c["pagos"] = Json::array({{{"monto", 250.0}, {"metodo", "Efectivo"}}});
  }
  return c;
}

// The content depends only on the arguments, so both benchmarks write the same document for the
// same n. For n = 9 that is product p-9 at 27.0 (25 + 9 % 7) with a note, as 9 is divisible by 3.
Json linea(const std::string& id, const std::string& cuenta_id, int n) {
  return {{"id", id},
          {"cuentaId", cuenta_id},
          {"productoId", "p-" + std::to_string(n % 60)},
          {"nombreProducto", "Tacos al pastor"},
          {"precio", 25.0 + n % 7},
          {"cantidad", 1},
          {"estacionId", "cocina"},
          {"notas", n % 3 == 0 ? "sin cebolla" : ""},
          {"hora", "2025-03-01T18:30:00.000Z"}};
}

// Throws on a failed write, so no benchmark runs on a partly filled register.
void guardar(bd::Conexion& c, std::string_view tabla, const std::string& id, const Json& d) {
  if (auto r = velantro::pruebas::sembrar_documento(c, tabla, id, d, 1); !r)
    throw std::runtime_error(r.error().mensaje);
}

// The register of a busy shift, with the hub's own connection settings.
bd::Conexion registro_ocupado(const std::filesystem::path& carpeta) {
  auto c = bd::abrir_registro(carpeta);
  if (!c) throw std::runtime_error(c.error().mensaje);
  // One transaction holds all 3,350 documents; without it SQLite would commit each write
  // separately and the setup would be much slower.
  if (auto r = c->ejecutar("BEGIN"); !r) throw std::runtime_error(r.error().mensaje);
  guardar(*c, "ajustes", "unico", ajustes());
  // This must stay the only shift: the reference reads it with "limit 1" and no id.
  guardar(*c, "turnos", "t-bench", {{"id", "t-bench"}, {"cajaInicial", 500}, {"ordenSiguiente", 180}});
  for (int i = 0; i < 40; ++i)
    guardar(*c, "mesas", "m-" + std::to_string(i), {{"id", "m-" + std::to_string(i)}, {"seccionId", "salon"}});
  for (int i = 0; i < 8; ++i)
    guardar(*c, "promos", "pr-" + std::to_string(i),
            {{"id", "pr-" + std::to_string(i)}, {"nombre", "2x1"}, {"precio", 50}});
  for (int i = 0; i < CUENTAS; ++i) {
    guardar(*c, "cuentas", id_cuenta(i), cuenta(i));
    for (int j = 0; j < LINEAS_POR_CUENTA; ++j) {
      // The "li-" prefix keeps stored lines apart from the "nueva-" ids of the loops, so a
      // measured order never overwrites one of these.
      const std::string id = "li-" + std::to_string(i) + "-" + std::to_string(j);
      guardar(*c, "lineas", id, linea(id, id_cuenta(i), j));
    }
  }
  if (auto r = c->ejecutar("COMMIT"); !r) throw std::runtime_error(r.error().mensaje);
  // *c is an lvalue inside the result object, so without the move the return would ask for a copy
  // of the connection.
  return std::move(*c);
}

velantro::Credenciales mesero() {
  velantro::Credenciales c;
  c.zonas = {"comedor"};
  c.empleados = {"e-ana"};
  return c;
}

void BM_hub(benchmark::State& estado) {
  CarpetaTemporal carpeta;
  // Declared after the folder, so the connection is destroyed first, while the folder object still
  // exists.
  bd::Conexion c = registro_ocupado(carpeta.ruta());
  const velantro::Credenciales cred = mesero();
  int n = 0;
  for (auto _ : estado) {
    // A new id per batch makes each upsert an insert, so the table grows by one line per
    // iteration, as it does in BM_sql_directo.
    const std::string id = "nueva-" + std::to_string(n);
    std::vector<velantro::Operacion> ops{
        {"lineas", "upsert",
         std::vector<velantro::Fila>{velantro::fila_nueva(id, linea(id, id_cuenta(n % CUENTAS_ABIERTAS), n))},
         std::nullopt}};
    auto r = velantro::aplicar_ops(c, ops, false, cred);
    if (!r) {
      // SkipWithError only marks the run as failed; the break is what leaves the loop.
      estado.SkipWithError(r.error().mensaje.c_str());
      break;
    }
    benchmark::DoNotOptimize(r);
    ++n;
  }
}

// A prepared statement of the reference, reset before every use.
class Preparada {
 public:
  Preparada(sqlite3* db, const std::string& sql) {
    // On failure SQLite leaves st_ null, so nothing leaks even though the destructor does not run
    // after a throw in the constructor.
    if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st_, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db));
  }
  ~Preparada() { sqlite3_finalize(st_); }
  // The object owns its statement; a copy would finalize the same handle twice.
  Preparada(const Preparada&) = delete;
  Preparada& operator=(const Preparada&) = delete;
  // A reset alone keeps the old bindings, hence the second call. Each call clears them again, so
  // callers with parameters keep the returned handle while they bind and step.
  sqlite3_stmt* operator()() {
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
    return st_;
  }

 private:
  sqlite3_stmt* st_ = nullptr;
};

// Steps through every row, reading the text columns as the hub does.
std::size_t leer_todo(sqlite3_stmt* st) {
  std::size_t bytes = 0;
  while (sqlite3_step(st) == SQLITE_ROW)
    for (int i = 0; i < sqlite3_column_count(st); ++i) bytes += static_cast<std::size_t>(sqlite3_column_bytes(st, i));
  return bytes;
}

// Parameter indexes start at 1. SQLITE_TRANSIENT makes SQLite copy the bytes at once, which lets
// callers pass a temporary such as id_cuenta(...) that is gone before the step.
void texto(sqlite3_stmt* st, int i, const std::string& v) {
  sqlite3_bind_text(st, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
}

// The statements the hub runs for the same batch: begin, the account statuses before the batch,
// the stored line, the settings, the open shift, the line's account, the write, commit.
void BM_sql_directo(benchmark::State& estado) {
  CarpetaTemporal carpeta;
  bd::Conexion c = registro_ocupado(carpeta.ruta());
  // The raw handle comes from a connection opened by the same function as in BM_hub, which is what
  // gives both sides the same settings. It is borrowed: c must outlive the statements below, and
  // declaring it first ensures that.
  sqlite3* db = c.crudo();
  Preparada iniciar(db, "BEGIN DEFERRED");
  Preparada confirmar(db, "COMMIT");
  // Goes through all 300 accounts in every batch, unlike the lookups by id.
  Preparada estatus(db, "select id, json_extract(datos, '$.estatus') from cuentas");
  // Finds no row here, since the id is new, but the lookup still costs time and belongs to the
  // comparison.
  Preparada linea_guardada(db, "select datos from lineas where id = ?1");
  Preparada leer_ajustes(db, "select datos from ajustes where id = ?1");
  Preparada turno(db, "select datos from turnos limit 1");
  Preparada leer_cuenta(db, "select datos from cuentas where id = ?1");
  // Uses the hub's own SQL constant, so a change to that statement reaches the reference too.
  Preparada escribir(db, *bd::sql_de_tabla(bd::SQL_GUARDAR_DOCUMENTO, "lineas"));
  int n = 0;
  for (auto _ : estado) {
    const std::string id = "nueva-" + std::to_string(n);
    // The device's document reaches the hub as text; here it is already in its stored form.
    const std::string datos = velantro::texto_canonico(linea(id, id_cuenta(n % CUENTAS_ABIERTAS), n));
    std::size_t leidos = 0;
    sqlite3_step(iniciar());
    leidos += leer_todo(estatus());
    sqlite3_stmt* st = linea_guardada();
    texto(st, 1, id);
    leidos += leer_todo(st);
    st = leer_ajustes();
    texto(st, 1, "unico");
    leidos += leer_todo(st);
    leidos += leer_todo(turno());
    st = leer_cuenta();
    texto(st, 1, id_cuenta(n % CUENTAS_ABIERTAS));
    leidos += leer_todo(st);
    st = escribir();
    texto(st, 1, id);
    texto(st, 2, datos);
    sqlite3_bind_int64(st, 3, 1700000000000 + n);
    // A write yields no rows here, so success is SQLITE_DONE, not SQLITE_ROW.
    if (sqlite3_step(st) != SQLITE_DONE) {
      estado.SkipWithError(sqlite3_errmsg(db));
      break;
    }
    if (sqlite3_step(confirmar()) != SQLITE_DONE) {
      estado.SkipWithError(sqlite3_errmsg(db));
      break;
    }
    // The byte count has no other use; this keeps the compiler from dropping it.
    benchmark::DoNotOptimize(leidos);
    ++n;
  }
}

// The function names double as the keys main() looks up in the reporter, so renaming one means
// changing its string there.
BENCHMARK(BM_hub)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_sql_directo)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Both stores on tmpfs (the system's temporary folder when there is no /dev/shm).
  if (std::filesystem::is_directory("/dev/shm")) ::setenv("TMPDIR", "/dev/shm", 1);
  // TMPDIR has to be set by now, because each benchmark creates its temporary folder when it runs.
  benchmark::Initialize(&argc, argv);
  velantro::banco::Reportero reportero;
  benchmark::RunSpecifiedBenchmarks(&reportero);
  benchmark::Shutdown();
  const double hub = reportero.cpu("BM_hub"), directo = reportero.cpu("BM_sql_directo");
  std::printf("aplicar_ops, un producto en un turno de %d cuentas y %d productos (CPU por lote):\n", CUENTAS,
              CUENTAS * LINEAS_POR_CUENTA);
  std::printf("  hub          %10.1f us\n  SQL directo  %10.1f us\n  razon        %s\n", hub, directo,
              velantro::banco::razon(hub, directo, RAZON_MAXIMA).c_str());
  return 0;
}
