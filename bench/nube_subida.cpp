// The cloud loop draining a queue of 2,000 one-row upserts into the fake project, against a bare
// libcurl client that sends the same 2,000 POSTs on one kept-alive connection to the same fake in
// the same run. The register's store on tmpfs; the pull after the drain is cut short by a
// scripted answer so the figure is the push alone. Changes per second of both and their ratio.
#include <curl/curl.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bd/operaciones.hpp"
#include "comun/json.hpp"
#include "nube/nube_prueba.hpp"
#include "nube/subida.hpp"
#include "nube_curl.hpp"
#include "razon.hpp"
#include "soporte/hub_prueba.hpp"

namespace {

using namespace velantro;
using namespace std::chrono;
using pruebas::HubPrueba;
using pruebas::NubeFalsa;

constexpr int CAMBIOS = 2000;
constexpr double RAZON_MAXIMA = 1.5;

std::string fila(int i) {
  const std::string id = "p-" + std::to_string(i);
  return op_nube_a_json(Operacion{
      "productos",
      std::string(TIPO_UPSERT),
      std::vector<Fila>{Fila{id, Json{{"id", id}, {"nombre", "Taco " + std::to_string(i)}, {"precio", 25}}, {}}},
      {}});
}

std::string cuerpo_de(int i) {
  const std::string id = "p-" + std::to_string(i);
  return texto_canonico(Json::array(
      {Json{{"datos", {{"id", id}, {"nombre", "Taco " + std::to_string(i)}, {"precio", 25}}}, {"id", id}}}));
}

// One easy handle kept alive: a sign-in, then the same POSTs, one after another.
double medir_referencia(const NubeFalsa& nube) {
  std::string respuesta;
  CURL* h = banco::asa_curl(respuesta);
  const ConfigNube conf = nube.config();
  const auto inicio = steady_clock::now();
  const std::string token = banco::entrar_con_curl(h, respuesta, conf);
  curl_slist* cl = curl_slist_append(nullptr, ("apikey: " + conf.llave).c_str());
  cl = curl_slist_append(cl, ("Authorization: Bearer " + token).c_str());
  cl = curl_slist_append(cl, "Prefer: resolution=merge-duplicates,return=minimal");
  cl = curl_slist_append(cl, "Content-Type: application/json");
  cl = curl_slist_append(cl, "Expect:");
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, cl);
  curl_easy_setopt(h, CURLOPT_URL, (conf.url + "/rest/v1/productos").c_str());
  int aceptados = 0;
  for (int i = 0; i < CAMBIOS; ++i) {
    const std::string cuerpo = cuerpo_de(i);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, cuerpo.c_str());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(cuerpo.size()));
    long estado = 0;
    if (curl_easy_perform(h) == CURLE_OK && curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &estado) == CURLE_OK &&
        estado == 201)
      ++aceptados;
  }
  const double segundos = duration<double>(steady_clock::now() - inicio).count();
  curl_slist_free_all(cl);
  curl_easy_cleanup(h);
  return aceptados == CAMBIOS ? CAMBIOS / segundos : 0;
}

struct MedidaHub {
  double cambios_s = 0;
  bool ok = false;
};

MedidaHub medir_hub(const NubeFalsa& nube) {
  // The hub's own task finds no cloud and sleeps: the bench drives the one cycle itself.
  HubPrueba caja([](OpcionesHub& o) { o.servicios.esperas_nube = EsperasNube{hours(1), hours(1), hours(1)}; });
  caja.estado().bd.con([](bd::Conexion& c) {
    auto s = c.preparar(bd::SQL_ENCOLAR_NUBE);
    (void)c.ejecutar("begin");
    for (int i = 0; i < CAMBIOS && s; ++i) {
      s->reiniciar();
      s->texto(1, fila(i)).entero(2, 1);
      (void)s->ejecutar();
    }
    (void)c.ejecutar("commit");
  });
  nube.espacio().guion(Json{{"servicio", "nube"}, {"metodo", "GET"}, {"respuesta", {{"estado", 503}}}});
  caja.estado().config.con([&](Config& c) { c.nube = nube.config(); });
  CicloNube ciclo;
  const auto inicio = steady_clock::now();
  (void)ciclo_nube(caja.estado(), ciclo);
  const double segundos = duration<double>(steady_clock::now() - inicio).count();
  const auto quedan = caja.estado().bd.con([](bd::Conexion& c) {
    auto s = c.preparar("select count(*) from cola_nube");
    return s && s->paso().value_or(false) ? s->columna_entero(0) : -1;
  });
  const auto en_nube = nube.sql("select count(*) as n from productos");
  MedidaHub m;
  m.ok = quedan == 0 && !en_nube.empty() && en_nube[0]["n"] == std::to_string(CAMBIOS);
  if (!m.ok) std::printf("  la subida no terminó: quedan %lld en la cola\n", static_cast<long long>(quedan));
  m.cambios_s = CAMBIOS / segundos;
  return m;
}

}  // namespace

int main() {
  if (std::filesystem::is_directory("/dev/shm")) setenv("TMPDIR", "/dev/shm", 1);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  NubeFalsa para_hub, para_referencia;
  const double referencia = medir_referencia(para_referencia);
  const MedidaHub hub = medir_hub(para_hub);
  std::printf("Subida a la nube: %d cambios de una fila, el almacén en tmpfs\n", CAMBIOS);
  std::printf("  referencia: libcurl, una conexión           %8.0f cambios/s\n", referencia);
  std::printf("  hub: ciclo_nube vaciando cola_nube          %8.0f cambios/s%s\n", hub.cambios_s,
              hub.ok ? "" : "  (incompleta)");
  std::printf("  razón (referencia / hub) %s\n", banco::razon(referencia, hub.cambios_s, RAZON_MAXIMA).c_str());
  return hub.ok ? 0 : 1;
}
