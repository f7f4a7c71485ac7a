// GET /api/registro on a register with a year of history (365 sealed cuts, 200,000 log entries)
// beside the same register with an empty log. The snapshot never reads the log, so the two
// must cost the same: the ratio stays at most 1.2.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bd/almacen.hpp"
#include "comun/json.hpp"
#include "razon.hpp"
#include "soporte/cliente_http.hpp"
#include "soporte/hub_prueba.hpp"

namespace {

using namespace velantro;
using namespace std::chrono;
using pruebas::ConexionHttp;
using pruebas::HubPrueba;

constexpr int CORTES = 365;
constexpr int ENTRADAS = 200'000;
constexpr int PRODUCTOS = 300;
constexpr int VUELTAS = 40;
constexpr double RAZON_MAXIMA = 1.2;

void ejecutar(bd::Conexion& c, const std::string& sql) {
  if (auto r = c.ejecutar(sql); !r) std::fprintf(stderr, "%s\n", r.error().mensaje.c_str());
}

// Rows made by SQLite itself from a counter: quick to load, the same in both registers.
void llenar(bd::Conexion& c, bool con_bitacora) {
  ejecutar(c, "begin");
  ejecutar(c, R"(insert into ajustes values ('unico', '{"negocio":{"nombreComercial":"La Fonda"}}', 1))");
  ejecutar(c, "with recursive n(i) as (select 1 union all select i + 1 from n where i < " + std::to_string(PRODUCTOS) +
                  ") insert into productos select 'p' || i, json_object('id', 'p' || i, 'nombre', 'Producto ' || i, "
                  "'precio', i * 1.5, 'categoriaId', 'cat' || (i % 12)), 1 from n");
  ejecutar(c,
           "with recursive n(i) as (select 1 union all select i + 1 from n where i < 30) insert into mesas select "
           "'m' || i, json_object('id', 'm' || i, 'nombre', 'Mesa ' || i, 'orden', 31 - i), 1 from n");
  ejecutar(c, "with recursive n(i) as (select 1 union all select i + 1 from n where i < " + std::to_string(CORTES) +
                  ") insert into cortes select 'c' || i, json_object('id', 'c' || i, 'fecha', date('2025-01-01', '+' "
                  "|| i || ' days'), 'ventaTotal', i * 1000.5, 'cuentasPagadas', i, 'hash', hex(randomblob(32)), "
                  "'hashAnterior', hex(randomblob(32))), 1 from n");
  if (con_bitacora)
    ejecutar(c, "with recursive n(i) as (select 1 union all select i + 1 from n where i < " + std::to_string(ENTRADAS) +
                    ") insert into bitacora select 'b' || i, json_object('id', 'b' || i, 'hora', "
                    "strftime('%Y-%m-%dT%H:%M:%fZ', 1735689600 + i * 150, 'unixepoch'), 'tipo', 'cancelacion', "
                    "'texto', 'Canceló un producto de la cuenta ' || i, 'por', 'Luis', 'sesion', json_array('Luis'), "
                    "'datos', json_object('cuentaId', 'c' || i)), 1 from n");
  ejecutar(c, "commit");
}

// Median milliseconds of one GET /api/registro on a kept-alive connection.
double medir(bool con_bitacora, std::size_t& bytes) {
  HubPrueba caja;
  caja.estado().bd.con([&](bd::Conexion& c) { llenar(c, con_bitacora); });
  auto con = ConexionHttp::abrir("127.0.0.1", caja.puerto());
  if (!con) return 0;
  std::vector<double> ms;
  for (int i = 0; i < VUELTAS; ++i) {
    const auto inicio = steady_clock::now();
    auto r = con->pedir("GET", "/api/registro");
    if (!r || r->estado != 200) return 0;
    ms.push_back(duration<double, std::milli>(steady_clock::now() - inicio).count());
    bytes = r->cuerpo.size();
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

}  // namespace

int main() {
  std::size_t bytes_vacia = 0, bytes_llena = 0;
  // Alternated, so a noisy moment of the machine does not land on one side only.
  const double vacia1 = medir(false, bytes_vacia);
  const double llena1 = medir(true, bytes_llena);
  const double vacia2 = medir(false, bytes_vacia);
  const double llena2 = medir(true, bytes_llena);
  const double vacia = std::min(vacia1, vacia2), llena = std::min(llena1, llena2);
  std::printf("GET /api/registro, %d cortes, %d productos (mediana de %d peticiones, %zu bytes)\n", CORTES, PRODUCTOS,
              VUELTAS, bytes_llena);
  std::printf("  con %d entradas de bitácora  %8.2f ms\n  referencia, bitácora vacía   %8.2f ms\n", ENTRADAS, llena,
              vacia);
  std::printf("  razon %s\n", velantro::banco::razon(llena, vacia, RAZON_MAXIMA).c_str());
  return bytes_vacia == bytes_llena ? 0 : 1;
}
