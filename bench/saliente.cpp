// The outbound client's cost: 500 enviar_correo calls to the fake mail service beside 500 bare
// libcurl POSTs of the same bytes to it (a new handle each, as the client makes one per call),
// interleaved in rounds in the same run. Prints calls/s of both and the ratio (bound 1.3).
#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "extras/correo.hpp"
#include "fakes/falsos.hpp"
#include "razon.hpp"

namespace {

using namespace velantro;
using namespace std::chrono;

// Both sides send to the same fake service in blocks, first the client's and then bare libcurl's,
// and each side adds up its own elapsed time over the rounds. The bare side posts a body built
// once before timing, while enviar_correo receives the separate parts, so whatever it does to
// assemble them counts as its cost. Any failed call makes the exit status 1; the ratio does not
// affect it.
constexpr int LLAMADAS = 500;
// Must divide LLAMADAS exactly, here 50 calls per side and round, because the rates divide the
// full LLAMADAS by the time.
constexpr int RONDAS = 10;
constexpr const char* LLAVE = "re_bench";

// Returning the full count tells libcurl the data was taken; any other value would abort the
// transfer. Without a callback the answers would go to stdout.
std::size_t descartar(char*, std::size_t, std::size_t n, void*) { return n; }

bool post_crudo(const std::string& url, const std::string& cuerpo) {
  CURL* h = curl_easy_init();
  if (!h) return false;
  curl_slist* c = nullptr;
  c = curl_slist_append(c, (std::string("Authorization: Bearer ") + LLAVE).c_str());
  c = curl_slist_append(c, "Content-Type: application/json");
  // An empty Expect removes the header, so libcurl never pauses for a 100 Continue before sending
  // the body.
  c = curl_slist_append(c, "Expect:");
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, c);
  // libcurl keeps this pointer without copying, so cuerpo must outlive the transfer. Setting it
  // also makes the request a POST.
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, cuerpo.data());
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(cuerpo.size()));
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // An empty string disables proxies, including those named in environment variables.
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 30000L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, descartar);
  const CURLcode rc = curl_easy_perform(h);
  long estado = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &estado);
  // The header list is not copied either, so it is freed only after the transfer.
  curl_slist_free_all(c);
  curl_easy_cleanup(h);
  return rc == CURLE_OK && estado >= 200 && estado < 300;
}

}  // namespace

int main() {
  const pruebas::Espacio e = pruebas::Espacio::nuevo();
  Config config;
  config.correo = ConfigCorreo{LLAVE, "caja@local.mx"};
  const std::vector<std::string> para{"gerente@local.mx"};
  const std::string html = "<h1>Corte</h1><p>" + std::string(2000, 'x') + "</p>";
  const std::string cuerpo = texto_canonico(cuerpo_correo(*config.correo, para, "Corte del día", html, {}));
  // The 30-second limit matches the bare side's 30000 ms.
  const Destino destino{e.base(), saliente::Opciones{.limite = seconds(30)}};
  const std::string url = e.base() + "/emails";

  duration<double> t_hub{}, t_curl{};
  int fallos = 0;
  for (int r = 0; r < RONDAS; ++r) {
    auto t0 = steady_clock::now();
    for (int i = 0; i < LLAMADAS / RONDAS; ++i)
      if (!enviar_correo(config, para, "Corte del día", html, {}, destino)) ++fallos;
    auto t1 = steady_clock::now();
    for (int i = 0; i < LLAMADAS / RONDAS; ++i)
      if (!post_crudo(url, cuerpo)) ++fallos;
    auto t2 = steady_clock::now();
    t_hub += t1 - t0;
    t_curl += t2 - t1;
  }
  const double hub_s = LLAMADAS / t_hub.count(), curl_s = LLAMADAS / t_curl.count();
  std::printf("enviar_correo contra el correo falso, %d llamadas en %d rondas\n", LLAMADAS, RONDAS);
  std::printf("  enviar_correo           %8.1f llamadas/s\n", hub_s);
  std::printf("  libcurl sin más         %8.1f llamadas/s\n", curl_s);
  // Rates are inverse to times, so curl over hub equals the client's time over libcurl's: 2500
  // against 2000 calls/s gives 1.25, within the bound, while 2800 against 2000 gives 1.40, outside
  // it.
  std::printf("  razón                   %s\n", velantro::banco::razon(curl_s, hub_s, 1.3).c_str());
  if (fallos) std::printf("  (%d llamadas fallaron)\n", fallos);
  return fallos ? 1 : 0;
}
