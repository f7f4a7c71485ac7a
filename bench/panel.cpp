// One pass of the owner's panel on a busy shift (300 accounts, 3,000 lines, 1,500 kitchen
// orders, a year of cuts): the register snapshot under the database lock, the summary, its
// compact text and its hash, beside armar_registro alone on the same register. The summary walks
// each list once through hash look-ups, so the pass stays within 1.5 times the snapshot, and the
// database lock is held only for the snapshot.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bd/registro.hpp"
#include "comun/cripto.hpp"
#include "comun/json.hpp"
#include "comun/tiempo.hpp"
#include "panel/resumen.hpp"
#include "soporte/carpeta_temporal.hpp"
#include "soporte/hub_con_registro.hpp"

namespace {

using namespace velantro;
using namespace std::chrono;

// The register is filled once, before any clock starts, and each round then times a snapshot alone
// followed by a full pass over the same data. The full pass is split by a middle clock reading, so
// it yields both its total time and its share spent getting the snapshot. Medians of the three
// series feed the report. The exit status is 1 only for a failed snapshot or a hash of the wrong
// length; a ratio over the limit is just marked in the text.
constexpr int VUELTAS = 30;
constexpr double RAZON_MAXIMA = 1.5;

void ejecutar(bd::Conexion& c, const std::string& sql) {
  // An error is printed and not returned, so llenar goes on with its next statement.
  if (auto r = c.ejecutar(sql); !r) std::fprintf(stderr, "%s\n", r.error().mensaje.c_str());
}

// Builds one insert whose recursive counter i runs from 1 to n. Both id and objeto are SQL
// expressions over i, not values, so literals inside them carry their own quotes: n = 4 with 'e'
// || i gives the ids e1 to e4. The final 1 fills the third column of every row.
std::string serie(int n, const std::string& tabla, const std::string& id, const std::string& objeto) {
  return "with recursive n(i) as (select 1 union all select i + 1 from n where i < " + std::to_string(n) +
         ") insert into " + tabla + " select " + id + ", " + objeto + ", 1 from n";
}

// Rows made by SQLite itself from a counter: 300 accounts of the open shift (a third open), ten
// lines each, five kitchen orders each, a year of cuts.
void llenar(bd::Conexion& c) {
  // A single transaction spares SQLite a commit for each insert.
  ejecutar(c, "begin");
  ejecutar(
      c,
      R"(insert into ajustes values ('unico', '{"negocio":{"nombreComercial":"La Fonda"},"funciones":{"metas":true},)"
      R"("metas":{"diaria":20000,"semanal":100000,"mensual":400000},"inventarioActivo":true}', 1))");
  ejecutar(
      c,
      R"(insert into turnos values ('t1', '{"id":"t1","horaApertura":"2026-04-15T14:00:00.000Z","cajaInicial":500,"abiertoPor":"Ana"}', 1))");
  ejecutar(c, serie(40, "mesas", "'m' || i", "json_object('id', 'm' || i, 'nombre', 'Mesa ' || i, 'orden', i)"));
  ejecutar(c, serie(4, "estaciones", "'e' || i", "json_object('id', 'e' || i, 'nombre', 'Estación ' || i)"));
  // Account i is stamped i minutes after the shift opens at 14:00 UTC, so number 300 falls at
  // 19:00. Multiples of 3 are open, 100 in all.
  ejecutar(
      c,
      serie(
          300, "cuentas", "'c' || i",
          "json_object('id', 'c' || i, 'turnoId', 't1', 'estatus', case when i % 3 = 0 then 'abierta' else "
          "'pagada' end, 'mesaId', 'm' || (i % 40), 'nombre', 'Mesa ' || (i % 40), 'creadaPor', 'Mesero ' || (i % 9), "
          "'hora', strftime('%Y-%m-%dT%H:%M:%fZ', 1776261600 + i * 60, 'unixepoch'), 'folio', i, "
          "'pagos', json_array(json_object('metodo', case when i % 2 then 'Efectivo' else 'Tarjeta' end, "
          "'monto', 250.5, 'cambio', 10)), 'propinaTarjeta', 5)"));
  // The case has no else, so cancelada is null unless i is a multiple of 50, which leaves 60
  // cancelled lines.
  ejecutar(c,
           serie(3000, "lineas", "'l' || i",
                 "json_object('id', 'l' || i, 'cuentaId', 'c' || (i % 300), 'nombreProducto', 'Producto ' || (i % 80), "
                 "'precio', 20 + i % 17, 'cancelada', case when i % 50 = 0 then json_object('por', 'Ana') end)"));
  // Station and state both follow i % 4, giving 375 orders per state. For i = 6 the row has
  // station e2, state listo, quantity 1 and a capture time 60 seconds after opening.
  ejecutar(
      c,
      serie(1500, "pedidos", "'p' || i",
            "json_object('id', 'p' || i, 'cuentaId', 'c' || (i % 300), 'estacionId', 'e' || (i % 4), 'estado', "
            "case i % 4 when 0 then 'pendiente' when 1 then 'preparando' when 2 then 'listo' else 'entregado' end, "
            "'cantidad', 1 + i % 3, 'horaCaptura', strftime('%Y-%m-%dT%H:%M:%fZ', 1776261600 + i * 10, 'unixepoch'))"));
  ejecutar(c, serie(600, "eventos", "'ev' || i",
                    "json_object('id', 'ev' || i, 'tipo', 'pago', 'cuentaId', 'c' || (i % 300), 'hora', "
                    "strftime('%Y-%m-%dT%H:%M:%fZ', 1776261600 + i * 30, 'unixepoch'))"));
  // The random hashes differ from run to run, but each is 64 characters long, so they do not
  // change the row sizes.
  ejecutar(
      c,
      serie(365, "cortes", "'k' || i",
            "json_object('id', 'k' || i, 'fecha', strftime('%Y-%m-%dT%H:%M:%fZ', 1744761600 + i * 86400, 'unixepoch'), "
            "'ventaTotal', i * 1000.5, 'cuentasPagadas', i, 'hash', hex(randomblob(32)))"));
  // Stock cycles through 0 to 9 against a minimum of 5: 60 items fall below it, 12 sit exactly on
  // it and 48 are above.
  ejecutar(c, serie(120, "insumos", "'i' || i",
                    "json_object('id', 'i' || i, 'nombre', 'Insumo ' || i, 'existencia', i % 10, 'stockMinimo', 5, "
                    "'unidadNombre', 'kg')"));
  ejecutar(c, serie(80, "productos", "'pr' || i",
                    "json_object('id', 'pr' || i, 'nombre', 'Producto ' || i, 'precio', 20 + i)"));
  ejecutar(c, "commit");
}

// Takes a copy, so sorting leaves the caller's samples in order. The vector must not be empty.
// With 30 samples it returns index 15, the upper of the two middle values, without averaging.
double mediana(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  // Declared before the hub so that it is destroyed after it, while the hub's files may still be
  // in use.
  pruebas::CarpetaTemporal carpeta;
  Hub hub = pruebas::estado_de_prueba(carpeta.ruta(), [] { return ahora_ms(); });
  hub->bd.con([](bd::Conexion& c) { llenar(c); });
  // A fixed time, one hour after the last account, keeps the summary's input independent of the
  // day the benchmark runs.
  const std::int64_t ahora = ms_de_fecha("2026-04-15T20:00:00Z");

  std::vector<double> solo, pasada, candado;
  std::size_t bytes = 0;
  for (int i = 0; i < VUELTAS; ++i) {
    // Alternated, so a noisy moment of the machine does not land on one side only.
    auto t0 = steady_clock::now();
    auto r = registro_con_candado(hub->bd.bloquear());
    solo.push_back(duration<double, std::milli>(steady_clock::now() - t0).count());
    if (!r || !*r) return 1;

    t0 = steady_clock::now();
    auto s = registro_con_candado(hub->bd.bloquear());
    // Read before the check and the summary, so this interval covers only waiting for the lock and
    // taking the snapshot.
    const auto t1 = steady_clock::now();
    // Both levels are tested because the summary dereferences s twice.
    if (!s || !*s) return 1;
    const std::string texto = texto_canonico(armar_resumen_panel(**s, ahora, nullptr));
    const std::string huella = sha256_hex(texto);
    const auto t2 = steady_clock::now();
    candado.push_back(duration<double, std::milli>(t1 - t0).count());
    pasada.push_back(duration<double, std::milli>(t2 - t0).count());
    bytes = texto.size();
    // SHA-256 is 32 bytes, hence 64 hex digits. r, s and the text are destroyed after t2, outside
    // both timed intervals.
    if (huella.size() != 64) return 1;
  }
  const double m_solo = mediana(solo), m_pasada = mediana(pasada), m_candado = mediana(candado);
  const double razon = m_solo > 0 ? m_pasada / m_solo : 0;
  std::printf(
      "Pasada del panel: 300 cuentas, 3000 lineas, 1500 pedidos, 365 cortes (mediana de %d, resumen de %zu bytes)\n",
      VUELTAS, bytes);
  std::printf("  pasada (registro + resumen + texto + huella)  %8.2f ms\n", m_pasada);
  std::printf("  candado de la base durante la pasada          %8.2f ms\n", m_candado);
  std::printf("  referencia, armar_registro solo               %8.2f ms\n", m_solo);
  // The comparison uses the unrounded ratio, so 1.504 prints as 1.50 and is still marked.
  std::printf("  razon %.2f (limite %.1f)%s\n", razon, RAZON_MAXIMA, razon > RAZON_MAXIMA ? "  EXCEDIDO" : "");
  return 0;
}
