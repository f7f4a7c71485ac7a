// The antifraud follow-up of a one-cancellation batch on a busy shift (300 accounts, 3,000
// lines, 2,000 log entries of the shift) with a year of log behind it (200,000 entries) beside
// the same shift with no older log. Per batch: the CPU time of seguir_antifraude and how long
// it holds the database lock (the review, timed under the same lock). Bound: 2x.
#include "extras/antifraude.hpp"

#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bd/almacen.hpp"
#include "comun/tiempo.hpp"
#include "extras/avisos_antifraude.hpp"
#include "soporte/carpeta_temporal.hpp"
#include "soporte/documentos.hpp"
#include "soporte/hub_con_registro.hpp"

namespace {

using namespace velantro;
using namespace std::chrono;

constexpr int LOTES = 300;
constexpr double RAZON_MAXIMA = 2.0;
constexpr std::int64_t INICIO = 1'772'388'000'000;  // 2026-03-01T18:00:00.000Z
const std::vector<std::string> PERSONAS{"Ana", "Beto", "Caro", "Dani", "Eli", "Fer", "Gabi", "Hugo"};
const std::vector<std::string> TIPOS{"cancelacion", "descuento", "reapertura", "cambio-pago", "apertura", "cobro"};

double cpu_hilo_s() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

Json entrada(const std::string& id, int i, std::int64_t hora, const std::string& turno) {
  Json d{{"id", id},
         {"tipo", TIPOS[i % TIPOS.size()]},
         {"por", PERSONAS[i % PERSONAS.size()]},
         {"hora", fecha_rfc3339_ms(hora)},
         {"texto", "Movimiento " + std::to_string(i) + " de la cuenta"},
         {"turnoId", turno},
         {"datos", {{"cuentaId", "cu-" + std::to_string(i % 300)}, {"porcentaje", i % 40}}}};
  if (i % 2) d["origen"] = "caja";
  return d;
}

// A register with the busy shift, and `historial` log entries of the year before it.
Hub registro(const std::filesystem::path& carpeta, int historial, std::int64_t* ahora) {
  Hub hub = pruebas::estado_de_prueba(carpeta, [ahora] { return *ahora; });
  hub->bd.con([&](bd::Conexion& c) {
    (void)c.ejecutar("BEGIN");
    (void)pruebas::sembrar_documento(c, "ajustes", "unico", Json{{"funciones", {{"antifraude", true}}}}, 1);
    (void)pruebas::sembrar_documento(c, "turnos", "t-bench", Json{{"id", "t-bench"}}, 1);
    for (int i = 0; i < 300; ++i) {
      const std::string cu = "cu-" + std::to_string(i);
      (void)pruebas::sembrar_documento(c, "cuentas", cu,
                                       Json{{"id", cu}, {"turnoId", "t-bench"}, {"estatus", "abierta"}}, 1);
      for (int k = 0; k < 10; ++k) {
        const std::string l = cu + "-l" + std::to_string(k);
        (void)pruebas::sembrar_documento(c, "lineas", l, Json{{"id", l}, {"cuentaId", cu}, {"precio", 25 + k}}, 1);
      }
    }
    // The shift's log: the last ten hours before the first batch.
    for (int i = 0; i < 2000; ++i) {
      const std::string id = "b-turno-" + std::to_string(i);
      (void)pruebas::sembrar_documento(c, "bitacora", id, entrada(id, i, INICIO - 36'000'000 + i * 18'000, "t-bench"),
                                       1);
    }
    // A year of closed shifts, a shift a day.
    for (int i = 0; i < historial; ++i) {
      const std::string id = "b-viejo-" + std::to_string(i);
      const std::int64_t hora = INICIO - 365LL * 86'400'000 + static_cast<std::int64_t>(i) * 157'000;
      (void)pruebas::sembrar_documento(c, "bitacora", id, entrada(id, i, hora, "t-" + std::to_string(i / 550)), 1);
    }
    (void)c.ejecutar("COMMIT");
  });
  return hub;
}

struct Cifras {
  double cpu_us = 0, candado_us = 0;
};

// One hub-written cancellation by Ana per batch, 31 minutes apart, so no alert is made: the
// cost measured is the review's reads.
Cifras medir(int historial) {
  pruebas::CarpetaTemporal carpeta;
  std::int64_t ahora = INICIO;
  Hub hub = registro(carpeta.ruta() / "datos", historial, &ahora);
  double cpu = 0, candado = 0;
  for (int n = 0; n < LOTES; ++n) {
    ahora += 31 * 60'000;
    const std::string id = "b-caja-" + std::to_string(n);
    Json d = entrada(id, 0, ahora, "t-bench");
    d["origen"] = "caja";
    hub->bd.con([&](bd::Conexion& c) { (void)pruebas::sembrar_documento(c, "bitacora", id, d, ahora); });
    const std::vector<Operacion> lote{
        Operacion{"bitacora", "upsert", std::vector<Fila>{fila_nueva(id, d)}, std::nullopt}};

    const double c0 = cpu_hilo_s();
    seguir_antifraude(hub, lote);
    cpu += cpu_hilo_s() - c0;

    const auto t0 = steady_clock::now();
    hub->bd.con([&](bd::Conexion& c) {
      auto r = revisar_antifraude(c, {d}, [&] { return ahora; });
      if (!r || !r->empty()) std::fprintf(stderr, "la revisión no debía dar alertas\n");
    });
    candado += duration<double>(steady_clock::now() - t0).count();
  }
  return {cpu / LOTES * 1e6, candado / LOTES * 1e6};
}

}  // namespace

int main() {
  if (std::filesystem::is_directory("/dev/shm")) ::setenv("TMPDIR", "/dev/shm", 1);
  const Cifras solo_turno = medir(0);
  const Cifras con_anio = medir(200'000);
  const double razon_cpu = con_anio.cpu_us / solo_turno.cpu_us;
  const double razon_candado = con_anio.candado_us / solo_turno.candado_us;
  std::printf(
      "seguir_antifraude, una cancelación en un turno de 300 cuentas, 3000 productos y 2000 entradas (por lote):\n");
  std::printf("  con un año de bitácora (200000)  CPU %8.1f us   candado %8.1f us\n", con_anio.cpu_us,
              con_anio.candado_us);
  std::printf("  sin bitácora anterior            CPU %8.1f us   candado %8.1f us\n", solo_turno.cpu_us,
              solo_turno.candado_us);
  std::printf("  razón                            CPU %8.2fx     candado %8.2fx  (límite %.0fx)%s\n", razon_cpu,
              razon_candado, RAZON_MAXIMA,
              razon_cpu > RAZON_MAXIMA || razon_candado > RAZON_MAXIMA ? "  EXCEDIDO" : "");
  return 0;
}
