// A first cloud pull of 20,000 rows (40 pages of one table) from the fake project, against a
// bare libcurl client that signs in, fetches the same 40 pages and writes the same rows one
// SQLite transaction each with the hub's own settings. Both stores on tmpfs. Besides the rows
// per second and their ratio: the longest wait for the database lock during the pull (a probe
// thread taking it every millisecond: what the hub makes a batch wait for one page), and the
// p99 of one-line POST /api/ops during the pull and idle.
#include <curl/curl.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bd/almacen.hpp"
#include "comun/cripto.hpp"
#include "comun/json.hpp"
#include "comun/tiempo.hpp"
#include "nube/bajada.hpp"
#include "nube/nube_prueba.hpp"
#include "nube_curl.hpp"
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
using pruebas::NubeFalsa;

// Seeds two fake clouds with identical rows, drains one with a bare libcurl and SQLite loop, then
// drains the other through the hub's bajar_nube, and prints both speeds and their ratio. The
// reference runs first and alone, so the two never compete for the machine. During the hub's pull
// two side threads share one atomic flag: a probe that times the database lock and a client that
// posts orders. Both are joined before their figures are read. A second batch of orders, after the
// pull, gives the idle figure.
constexpr int FILAS = 20000;
// The ratio is reference over hub, so larger is slower: 10,000 rows/s against 5,000 gives 2.00,
// which still meets the goal. Going over it only prints a mark; the exit code does not change.
constexpr double RAZON_MAXIMA = 2.0;
constexpr const char* TOKEN = "sesion-de-luis";

// The ids are padded to five digits so that text order equals numeric order: m-00002 sorts before
// m-00010. lpad also cuts longer numbers, so above 99,999 rows ids would repeat (100000 becomes
// 10000).
void sembrar_nube(const NubeFalsa& nube) {
  nube.sql(
      "insert into mesas (id, datos) select 'm-' || lpad(g::text, 5, '0'), jsonb_build_object('id', 'm-' || "
      "lpad(g::text, 5, '0'), 'nombre', 'Mesa ' || g, 'zona', 'comedor', 'orden', g, 'capacidad', 4, 'notas', "
      "repeat('n', 120)) from generate_series(1, " +
      std::to_string(FILAS) + ") g");
}

// The reference: one easy handle (kept alive), the same pages, one transaction per row.
double medir_referencia(const NubeFalsa& nube) {
  // Declared before the connection, so it is destroyed after it and the store's folder outlives
  // the open database.
  CarpetaTemporal carpeta;
  auto c = bd::abrir_registro(carpeta.ruta());
  if (!c) return 0;
  sqlite3* db = c->crudo();
  sqlite3_stmt* escribir = nullptr;
  // Prepared once and reused for all the rows; the persistent flag tells SQLite that the statement
  // will be kept for long.
  sqlite3_prepare_v3(db, bd::sql_de_tabla(bd::SQL_GUARDAR_DOCUMENTO, "mesas")->c_str(), -1, SQLITE_PREPARE_PERSISTENT,
                     &escribir, nullptr);
  std::string cuerpo;
  CURL* h = banco::asa_curl(cuerpo);
  const ConfigNube conf = nube.config();
  // The clock starts before the sign-in, so the login counts, while opening the store and
  // preparing the statement do not.
  const auto inicio = steady_clock::now();
  const std::string token = banco::entrar_con_curl(h, cuerpo, conf);
  // libcurl keeps only a pointer to this list, so it must stay alive until the last page is
  // fetched; it is freed after the loop.
  curl_slist* cl = curl_slist_append(nullptr, ("apikey: " + conf.llave).c_str());
  cl = curl_slist_append(cl, ("Authorization: Bearer " + token).c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, cl);
  // The sign-in left the handle in POST mode, pointing at a body string that no longer exists;
  // this turns the page requests back into GETs.
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  // The paging state handed to consulta_tabla. Only bajada_id is filled in here; bajada stays
  // empty through the run.
  std::map<std::string, std::int64_t> bajada;
  std::map<std::string, std::string> bajada_id;
  long filas = 0;
  // 20,000 rows over 40 pages are 500 rows a page. The count is fixed, so a change to FILAS or to
  // the page size needs a matching change here, or the total will not add up and the result is 0.
  for (int pagina = 0; pagina < 40; ++pagina) {
    // The write callback appends, so without this the second page would be glued to the first and
    // the parse would fail.
    cuerpo.clear();
    curl_easy_setopt(h, CURLOPT_URL, (conf.url + "/rest/v1/" + consulta_tabla("mesas", bajada, bajada_id)).c_str());
    if (curl_easy_perform(h) != CURLE_OK) break;
    const Json lista = Json::parse(cuerpo);
    for (const Json& f : lista) {
      const std::string id = f["id"].get<std::string>();
      const std::string actualizado = f["actualizado"].get<std::string>();
      const std::string datos = texto_canonico(f["datos"]);
      // Takes the write lock at once instead of at the first write. One transaction per row is the
      // unit of work the hub is compared with.
      sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
      // A statement that has been stepped must be reset before new values can be bound; on the
      // first row this does nothing.
      sqlite3_reset(escribir);
      sqlite3_bind_text(escribir, 1, id.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(escribir, 2, datos.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(escribir, 3, ms_de_fecha(actualizado));
      sqlite3_step(escribir);
      sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
      // Overwritten row by row, so when the page ends it holds the last row's date and id, joined
      // by a bar, for the next query.
      bajada_id["mesas"] = actualizado + "|" + id;
      ++filas;
    }
  }
  const double segundos = duration<double>(steady_clock::now() - inicio).count();
  curl_slist_free_all(cl);
  curl_easy_cleanup(h);
  sqlite3_finalize(escribir);
  // A run that stopped early gives 0, which main takes as having no reference, rather than a speed
  // over part of the rows.
  return filas == FILAS ? filas / segundos : 0;
}

// One-line orders on their own keep-alive connection until `seguir` ends; each one's time in ms.
std::vector<double> pedir_lineas(HubPrueba& caja, const std::atomic<bool>& seguir, const std::string& prefijo) {
  std::vector<double> tiempos;
  auto con = ConexionHttp::abrir("127.0.0.1", caja.puerto());
  if (!con) return tiempos;
  // The flag is looked at only between orders, so one already sent is finished and its time kept.
  for (int n = 0; seguir; ++n) {
    // The prefix keeps the two runs against the same hub apart: d0, d1... during the pull and q0,
    // q1... when idle. The id also serves as the batch id.
    const std::string id = prefijo + std::to_string(n);
    const Json cuerpo{
        {"ops",
         Json::array(
             {Json{{"tabla", "lineas"},
                   {"tipo", "upsert"},
                   {"filas",
                    Json::array({Json{
                        {"id", id},
                        {"datos",
                         {{"id", id}, {"cuentaId", "c0"}, {"nombre", "Taco"}, {"precio", 25}, {"cantidad", 1}}}}})}}})},
        {"de", "banco"},
        {"idLote", id}};
    const auto t0 = steady_clock::now();
    auto r = con->pedir("POST", "/api/ops", cuerpo.dump(), {{"content-type", "application/json"}, {"x-sesion", TOKEN}});
    // The first failed order ends the series and keeps the times gathered so far; the batch count
    // printed beside the p99 shows how many there were.
    if (!r || r->estado != 200) return tiempos;
    tiempos.push_back(duration<double, std::milli>(steady_clock::now() - t0).count());
    // The pause is outside the measured time and holds this client below 200 orders per second, a
    // light load beside the pull.
    std::this_thread::sleep_for(milliseconds(5));
  }
  return tiempos;
}

// Takes the value at index n*99/100 of the sorted copy: 600 times give index 594. With 100 times
// or fewer that is the slowest one.
double p99(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, v.size() * 99 / 100)];
}

// filas_s is worked out from FILAS even when the pull fails, so it means something only when ok is
// true.
struct MedidaHub {
  double filas_s = 0, espera_max_ms = 0, p99_bajando = 0, p99_quieto = 0;
  std::size_t lotes_bajando = 0;
  bool ok = false;
};

MedidaHub medir_hub(const NubeFalsa& nube) {
  // The hub's own cloud task sleeps through the run: only the measured pull may apply the rows.
  HubPrueba caja([](OpcionesHub& o) {
    o.hilos_trabajo = 4;
    o.servicios.esperas_nube = EsperasNube{hours(1), hours(1), hours(1)};
  });
  // The orders of pedir_lineas name account c0, so it is seeded here as open, inside shift t1.
  caja.estado().bd.con([](bd::Conexion& c) {
    (void)pruebas::sembrar_documento(c, "ajustes", "unico", Json{{"negocio", {{"nombreComercial", "Banco"}}}}, 1);
    (void)pruebas::sembrar_documento(c, "turnos", "t1",
                                     Json{{"id", "t1"}, {"horaApertura", "2026-03-01T08:00:00-06:00"}}, 1);
    (void)pruebas::sembrar_documento(
        c, "cuentas", "c0", Json{{"id", "c0"}, {"estatus", "abierta"}, {"turnoId", "t1"}, {"nombre", "Mesa"}}, 1);
  });
  // Sessions are keyed by the token's hash, while the client sends the token itself in x-sesion.
  // It expires in an hour, long after the run.
  caja.estado().sesiones.con([](auto& t) {
    t[sha256_hex(TOKEN)] = SesionEmp{"e-luis", "Luis", {"comedor"}, false, ahora_ms() + 3'600'000};
  });
  caja.estado().config.con([&](Config& c) { c.nube = nube.config(); });
  SesionNube sesion = nueva_sesion_nube(nube.config(), caja.estado().servicios);

  MedidaHub m;
  std::atomic<bool> bajando{true};
  std::atomic<double> espera_max{0};
  std::thread sonda([&] {
    while (bajando) {
      const auto t0 = steady_clock::now();
      { auto b = caja.estado().bd.bloquear(); }
      const double ms = duration<double, std::milli>(steady_clock::now() - t0).count();
      // Comparing and then storing in two steps is enough, because this thread is the only writer.
      if (ms > espera_max) espera_max = ms;
      std::this_thread::sleep_for(milliseconds(1));
    }
  });
  // Written by the orders thread and read only after its join, so it needs no lock.
  std::vector<double> durante;
  std::thread lineas([&] { durante = pedir_lineas(caja, bajando, "d"); });
  const auto inicio = steady_clock::now();
  auto r = bajar_nube(caja.estado(), sesion);
  const double segundos = duration<double>(steady_clock::now() - inicio).count();
  bajando = false;
  sonda.join();
  lineas.join();
  const auto filas = caja.estado().bd.con([](bd::Conexion& c) {
    auto s = c.preparar("select count(*) from mesas");
    return s && s->paso().value_or(false) ? s->columna_entero(0) : 0;
  });
  // Both conditions are needed: the pull must report no error and the table must hold exactly
  // FILAS rows. A failed count query reads as 0 and fails too.
  m.ok = r.has_value() && filas == FILAS;
  if (!r) std::printf("  la bajada falló: %s\n", r.error().mensaje.c_str());
  m.filas_s = FILAS / segundos;
  m.espera_max_ms = espera_max;
  m.p99_bajando = p99(durante);
  m.lotes_bajando = durante.size();
  // The idle run uses the same hub after the pull, with the 20,000 rows already stored, so the two
  // p99 differ by the pull and not by a fresh store.
  std::atomic<bool> quieto{true};
  std::vector<double> sin_bajada;
  std::thread idle([&] { sin_bajada = pedir_lineas(caja, quieto, "q"); });
  std::this_thread::sleep_for(seconds(3));
  quieto = false;
  idle.join();
  m.p99_quieto = p99(sin_bajada);
  return m;
}

}  // namespace

int main() {
  // Both stores on tmpfs, so the flushes do not hide the work.
  if (std::filesystem::is_directory("/dev/shm")) setenv("TMPDIR", "/dev/shm", 1);
  // Done while main is still the only thread using libcurl, since global initialisation should
  // come before other threads start to use it.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  NubeFalsa para_hub, para_referencia;
  sembrar_nube(para_hub);
  sembrar_nube(para_referencia);
  const double referencia = medir_referencia(para_referencia);
  const MedidaHub hub = medir_hub(para_hub);
  // For example, 9,000 rows/s against 6,000 gives 1.50. Without a reference the ratio is 0, which
  // never prints the mark.
  const double razon = referencia > 0 ? referencia / hub.filas_s : 0;
  std::printf("Primera bajada de la nube: %d filas de una tabla, 40 páginas, almacenes en tmpfs\n", FILAS);
  std::printf("  referencia: libcurl + una transacción SQLite por fila  %8.0f filas/s\n", referencia);
  std::printf("  hub: bajar_nube                                        %8.0f filas/s%s\n", hub.filas_s,
              hub.ok ? "" : "  (incompleta)");
  std::printf("  razón (referencia / hub) %.2f (meta: hasta %.1f)%s\n", razon, RAZON_MAXIMA,
              razon > RAZON_MAXIMA ? "  FUERA DE META" : "");
  std::printf("  espera más larga por el candado de la base durante la bajada  %.1f ms\n", hub.espera_max_ms);
  std::printf("  POST /api/ops de una línea, p99: durante la bajada %.2f ms (%zu lotes), sin bajada %.2f ms\n",
              hub.p99_bajando, hub.lotes_bajando, hub.p99_quieto);
  // Only an incomplete pull fails the program.
  return hub.ok ? 0 : 1;
}
