// GET /api/timbrado/pdf/x of a 1 MiB answer through a running hub's relay beside a bare
// libcurl GET of the same fake, interleaved in rounds. Each side keeps one handle, so its
// connection: the relay keeps its own to the service, and a reference that connected for
// every call would pay the fake's connection set-up the relay saves. Prints calls/s of both
// and the ratio (bound 1.5).
#include "extras/timbrado.hpp"

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "comun/cripto.hpp"
#include "fakes/falsos.hpp"
#include "razon.hpp"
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

// One connection's client: each GET reuses the handle, so the connection stays open.
class Cliente {
 public:
  Cliente(const std::string& url, const std::vector<std::string>& cabeceras) : h_(curl_easy_init()) {
    for (const auto& x : cabeceras) c_ = curl_slist_append(c_, x.c_str());
    curl_easy_setopt(h_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h_, CURLOPT_HTTPHEADER, c_);
    curl_easy_setopt(h_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h_, CURLOPT_PROXY, "");
    curl_easy_setopt(h_, CURLOPT_TIMEOUT_MS, 60000L);
    curl_easy_setopt(h_, CURLOPT_WRITEFUNCTION, contar);
    curl_easy_setopt(h_, CURLOPT_WRITEDATA, &total_);
  }
  ~Cliente() {
    curl_slist_free_all(c_);
    curl_easy_cleanup(h_);
  }
  Cliente(const Cliente&) = delete;
  Cliente& operator=(const Cliente&) = delete;

  // True when it answered 200 with the whole MiB.
  bool get() {
    total_ = 0;
    const CURLcode rc = curl_easy_perform(h_);
    long estado = 0, nuevas = 0;
    curl_easy_getinfo(h_, CURLINFO_RESPONSE_CODE, &estado);
    curl_easy_getinfo(h_, CURLINFO_NUM_CONNECTS, &nuevas);
    conexiones_ += nuevas;
    return rc == CURLE_OK && estado == 200 && total_ == MIB;
  }
  // Connections opened so far (1 when every call reused the first).
  long conexiones() const { return conexiones_; }

 private:
  CURL* h_;
  curl_slist* c_ = nullptr;
  std::size_t total_ = 0;
  long conexiones_ = 0;
};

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

  Cliente al_hub_c(por_el_hub, al_hub), al_servicio_c(directo, al_servicio);
  duration<double> t_hub{}, t_curl{};
  int fallos = 0;
  for (int r = 0; r < RONDAS; ++r) {
    auto t0 = steady_clock::now();
    for (int i = 0; i < LLAMADAS / RONDAS; ++i)
      if (!al_hub_c.get()) ++fallos;
    auto t1 = steady_clock::now();
    for (int i = 0; i < LLAMADAS / RONDAS; ++i)
      if (!al_servicio_c.get()) ++fallos;
    auto t2 = steady_clock::now();
    t_hub += t1 - t0;
    t_curl += t2 - t1;
  }
  const double hub_s = LLAMADAS / t_hub.count(), curl_s = LLAMADAS / t_curl.count();
  std::printf("GET /api/timbrado/pdf/x de 1 MiB, %d llamadas en %d rondas, una conexión por lado\n", LLAMADAS, RONDAS);
  std::printf("  por el hub              %8.1f llamadas/s\n", hub_s);
  std::printf("  libcurl al servicio     %8.1f llamadas/s\n", curl_s);
  std::printf("  razón                   %s\n", banco::razon(1 / hub_s, 1 / curl_s, COTA).c_str());
  // A side that reconnected was not measuring what the line above says.
  if (al_hub_c.conexiones() != 1 || al_servicio_c.conexiones() != 1) {
    std::printf("  (conexiones abiertas: al hub %ld, al servicio %ld; se esperaba una por lado)\n",
                al_hub_c.conexiones(), al_servicio_c.conexiones());
    ++fallos;
  }
  if (fallos) std::printf("  (%d llamadas fallaron)\n", fallos);
  return fallos ? 1 : 0;
}
