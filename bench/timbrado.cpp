// GET /api/timbrado/pdf/x of a 1 MiB answer through a running hub's relay beside a bare
// libcurl GET of the same fake, a new handle per call on both sides, interleaved in rounds.
// Prints calls/s of both and the ratio (bound 1.5).
#include "extras/timbrado.hpp"

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "comun/cripto.hpp"
#include "fakes/falsos.hpp"
#include "soporte/documentos.hpp"
#include "soporte/hub_prueba.hpp"

namespace {

using namespace velantro;
using namespace std::chrono;

constexpr int LLAMADAS = 200;
constexpr int RONDAS = 10;
constexpr double COTA = 1.5;
constexpr std::size_t MIB = 1024 * 1024;
constexpr const char* TOKEN = "timbrado-token-secreto-3b7e";

std::size_t contar(char*, std::size_t, std::size_t n, void* total) {
  *static_cast<std::size_t*>(total) += n;
  return n;
}

// One GET; true when it answered 200 with the whole MiB.
bool get(const std::string& url, const std::vector<std::string>& cabeceras) {
  CURL* h = curl_easy_init();
  if (!h) return false;
  curl_slist* c = nullptr;
  for (const auto& x : cabeceras) c = curl_slist_append(c, x.c_str());
  std::size_t total = 0;
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, c);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 60000L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, contar);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &total);
  const CURLcode rc = curl_easy_perform(h);
  long estado = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &estado);
  curl_slist_free_all(c);
  curl_easy_cleanup(h);
  return rc == CURLE_OK && estado == 200 && total == MIB;
}

}  // namespace

int main() {
  const pruebas::Espacio e = pruebas::Espacio::nuevo();
  e.guion({{"servicio", "timbrado"}, {"respuesta", {{"estado", 200}, {"relleno", MIB}}}});
  pruebas::HubPrueba hub(
      [](OpcionesHub& o) { o.servicios.entorno->insert_or_assign(std::string(VARIABLE_TIMBRADO_LOCAL), ""); });
  hub.estado().bd.con([&](bd::Conexion& c) {
    (void)pruebas::sembrar_documento(
        c, "ajustes", "unico", Json{{"facturacion", {{"servicio", {{"url", e.base_timbrado()}, {"token", TOKEN}}}}}},
        1);
  });
  hub.estado().sesiones.con([&](auto& t) {
    t[sha256_hex("tk-bench")] = SesionEmp{"e-admin", "Ana", {"admin"}, true, hub.estado().ahora() + 86'400'000};
  });
  const std::string por_el_hub = "http://127.0.0.1:" + std::to_string(hub.puerto()) + "/api/timbrado/pdf/x";
  const std::string directo = e.base_timbrado() + "/pdf/x";
  const std::vector<std::string> al_hub{"x-sesion: tk-bench"};
  const std::vector<std::string> al_servicio{std::string("x-token: ") + TOKEN, "content-type: application/json"};

  duration<double> t_hub{}, t_curl{};
  int fallos = 0;
  for (int r = 0; r < RONDAS; ++r) {
    auto t0 = steady_clock::now();
    for (int i = 0; i < LLAMADAS / RONDAS; ++i)
      if (!get(por_el_hub, al_hub)) ++fallos;
    auto t1 = steady_clock::now();
    for (int i = 0; i < LLAMADAS / RONDAS; ++i)
      if (!get(directo, al_servicio)) ++fallos;
    auto t2 = steady_clock::now();
    t_hub += t1 - t0;
    t_curl += t2 - t1;
  }
  const double hub_s = LLAMADAS / t_hub.count(), curl_s = LLAMADAS / t_curl.count();
  const double razon = curl_s / hub_s;
  std::printf("GET /api/timbrado/pdf/x de 1 MiB, %d llamadas en %d rondas\n", LLAMADAS, RONDAS);
  std::printf("  por el hub              %8.1f llamadas/s\n", hub_s);
  std::printf("  libcurl al servicio     %8.1f llamadas/s\n", curl_s);
  std::printf("  razón                   %8.2f  (cota %.2f)%s\n", razon, COTA,
              razon > COTA ? "  FUERA DE LA COTA" : "");
  if (fallos) std::printf("  (%d llamadas fallaron)\n", fallos);
  return fallos ? 1 : 0;
}
