// POST /api/restaurar of a 64 MiB backup (documents of about 1 KiB) into an empty register: its
// time and its resident memory's peak, sampled from /proc, beside a plain SQLite bulk insert of
// the same rows into a table of the same form (one prepared statement, one transaction). The
// restore reads the text twice (the check, then the inserts) and writes each row through the
// register's rules, so it costs a few times the bulk insert; its peak stays near the body's size.
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "api/respaldos.hpp"
#include "bd/sqlite.hpp"
#include "comun/cripto.hpp"
#include "http/http.hpp"
#include "razon.hpp"
#include "soporte/carpeta_temporal.hpp"
#include "soporte/hub_con_registro.hpp"
#include "soporte/memoria.hpp"
#include "soporte/peticiones.hpp"

namespace {

using namespace velantro;
using namespace std::chrono;
constexpr std::size_t MIB = 1024 * 1024;
constexpr std::size_t BYTES = 64 * MIB;

// The backup's rows, id and document text, of about BYTES in all.
std::vector<std::pair<std::string, std::string>> filas() {
  std::vector<std::pair<std::string, std::string>> v;
  const std::string notas(960, 'n');
  std::size_t total = 0;
  while (total < BYTES - 2048) {
    std::string id = "m" + std::to_string(v.size());
    std::string doc = R"({"id": ")" + id + R"(", "nombre": "Mesa", "notas": ")" + notas + "\"}";
    total += doc.size() + 1;
    v.emplace_back(std::move(id), std::move(doc));
  }
  return v;
}

std::string respaldo_de(const std::vector<std::pair<std::string, std::string>>& v) {
  std::string t = R"({"registro": {"mesas": [)";
  t.reserve(BYTES + 4096);
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i) t += ',';
    t += v[i].second;
  }
  t += "]}}";
  return t;
}

struct Medida {
  double ms = 0;
  std::size_t inicio_mib = 0, pico_mib = 0;  // resident size when it began (the body built), and its peak
  bool bien = false;
};

template <class F>
Medida medir(F&& paso) {
  const std::size_t inicio = pruebas::residente();
  bool bien = false;
  const auto t = steady_clock::now();
  const std::size_t pico = pruebas::pico_durante([&] { bien = paso(); }, 5ms);
  const double ms = duration<double, std::milli>(steady_clock::now() - t).count();
  return {ms, inicio / MIB, pico / MIB, bien};
}

Medida restaurar(const std::vector<std::pair<std::string, std::string>>& v) {
  pruebas::HubConRegistro base;
  const std::string token = "token-del-tecnico";
  base.estado().tokens_proveedor.con([&](auto& t) { t[sha256_hex(token)] = base.ahora.load() + 3'600'000; });
  auto p = pruebas::peticion_de("POST", "/api/restaurar", pruebas::IP_TABLETA,
                                {{"x-super", token}, {"content-type", "application/json"}}, respaldo_de(v));
  p.acceso = Acceso{std::nullopt, false, std::string(pruebas::IP_TABLETA)};  // as the access layer sets it
  return medir([&] {
    Respuesta r = api_restaurar(base.hub(), p);
    if (r.estado != 200) std::fprintf(stderr, "%u %s\n", r.estado, r.cuerpo.substr(0, 300).c_str());
    return r.estado == 200 && pruebas::cuerpo_de(r)["repuestas"] == v.size();
  });
}

// The same rows into a table of the register's form, as SQLite takes them at its quickest.
Medida insertar(const std::vector<std::pair<std::string, std::string>>& v) {
  pruebas::CarpetaTemporal carpeta;
  auto c = bd::Conexion::abrir(carpeta.ruta() / "plano.db");
  if (!c) return {};
  // As the register's store is opened for the benchmarks: WAL, no flush per commit.
  (void)c->ejecutar("pragma journal_mode=wal");
  (void)c->ejecutar("pragma synchronous=off");
  (void)c->ejecutar("create table mesas (id text primary key, datos text not null, version integer not null)");
  return medir([&] {
    if (!c->ejecutar("begin")) return false;
    auto s = c->preparar("insert into mesas (id, datos, version) values (?, ?, 1)");
    if (!s) return false;
    for (const auto& [id, doc] : v) {
      s->texto(1, id).texto(2, doc);
      if (!s->ejecutar()) return false;
    }
    return static_cast<bool>(c->ejecutar("commit"));
  });
}

}  // namespace

int main() {
  const auto v = filas();
  // Alternated, keeping each side's quickest: a noisy moment of the machine lands on one run only.
  Medida r = restaurar(v), s = insertar(v);
  for (int i = 0; i < 2; ++i) {
    const Medida r2 = restaurar(v), s2 = insertar(v);
    if (r2.ms < r.ms) r = r2;
    if (s2.ms < s.ms) s = s2;
  }
  std::printf("restaurar %zu MiB (%zu documentos de ~1 KiB), lo más rápido de 3\n", BYTES / MIB, v.size());
  std::printf("  POST /api/restaurar             %8.1f ms   memoria residente %zu MiB al empezar, pico %zu MiB\n", r.ms,
              r.inicio_mib, r.pico_mib);
  std::printf("  referencia, insert preparado    %8.1f ms   memoria residente %zu MiB al empezar, pico %zu MiB\n", s.ms,
              s.inicio_mib, s.pico_mib);
  std::printf("  razon %s\n", velantro::banco::razon(r.ms, s.ms).c_str());
  return r.bien && s.bien ? 0 : 1;
}
