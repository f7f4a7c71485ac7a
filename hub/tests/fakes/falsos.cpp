/*
 * Links a test binary to the process that plays the outside services and turns its JSON control
 * answers into C++ values. The first request for the control address either takes it from the
 * environment or spawns a Node child and reads the address from the child's first output line;
 * later requests reuse that string. An Espacio holds the id and base addresses the harness gave
 * it, and its methods build control paths from that id and send them through llamar_control, which
 * throws on failure. The child's pid lives in one process-wide object, from which both the test
 * environment and the exit handler can end it.
 */
#include "fakes/falsos.hpp"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

extern char** environ;

namespace velantro::pruebas {

namespace {

// An unset or empty variable falls back to the directory compiled in.
std::string fuentes() {
  if (const char* f = std::getenv("VELANTRO_FUENTES"); f && *f) return f;
  return VELANTRO_FUENTES_DIR;
}

// The harness this binary started (none when VELANTRO_FALSOS named a shared one).
struct Proceso {
  pid_t pid = -1;
  std::string control;

  void terminar() {
    // The guard matters because kill() gives 0 and negative pids a wider meaning: 0 signals the
    // caller's whole process group and -1 every process it may signal.
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int st = 0;
    ::waitpid(pid, &st, 0);
    // Both the gtest teardown and the exit handler call this; resetting the pid makes the second
    // call do nothing instead of signalling a number the system may have reused.
    pid = -1;
  }
};

Proceso& proceso() {
  static Proceso p;
  return p;
}

class EntornoFalsos : public ::testing::Environment {
 public:
  void TearDown() override { proceso().terminar(); }
};

// Returns the control address. With VELANTRO_FALSOS set nothing is spawned and no pid is stored,
// so terminar() never touches a shared harness.
std::string arrancar() {
  if (const char* c = std::getenv("VELANTRO_FALSOS"); c && *c) return c;
  int tubo[2];
  if (::pipe(tubo) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t acciones;
  posix_spawn_file_actions_init(&acciones);
  // The child's standard output becomes the write end of the pipe, which is how its address line
  // reaches this process.
  posix_spawn_file_actions_adddup2(&acciones, tubo[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&acciones, tubo[0]);
  const std::string guion = fuentes() + "/hub/tests/fakes/servicios/principal.mjs";
  std::string node = "node";
  char* argv[] = {node.data(), const_cast<char*>(guion.c_str()), nullptr};
  pid_t pid = -1;
  // posix_spawnp looks node up in PATH and returns the error number itself, hence the test on r.
  // The parent then closes its write end; while that stayed open, the read loop would never see
  // end of file if the child died without printing.
  const int r = posix_spawnp(&pid, "node", &acciones, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&acciones);
  ::close(tubo[1]);
  if (r != 0) {
    ::close(tubo[0]);
    throw std::runtime_error("no se pudo iniciar node para los servicios falsos");
  }
  // Stored before the address is read, so that the failure branch below can end the child through
  // terminar().
  proceso().pid = pid;
  std::string linea;
  char c;
  while (::read(tubo[0], &c, 1) == 1 && c != '\n') linea.push_back(c);
  ::close(tubo[0]);
  // A child that exits early leaves an empty or partial line, which fails here too.
  if (!linea.starts_with("http://")) {
    proceso().terminar();
    throw std::runtime_error("los servicios falsos no dieron su dirección");
  }
  ::testing::AddGlobalTestEnvironment(new EntornoFalsos);
  // proceso() was already called above, so its static was built before this registration and is
  // destroyed only after the handler has run.
  std::atexit([] { proceso().terminar(); });
  return linea;
}

// libcurl's write callback. The ignored second parameter is the item size, which libcurl documents
// as always 1; returning anything but n would abort the transfer.
std::size_t juntar(char* d, std::size_t, std::size_t n, void* s) {
  static_cast<std::string*>(s)->append(d, n);
  return n;
}

// The trailing & lets a caller append more parameters: "correo" gives "servicio=correo&", and an
// empty name gives nothing, meaning no filter. The name is not URL-escaped.
std::string consulta(std::string_view servicio) {
  return servicio.empty() ? std::string() : "servicio=" + std::string(servicio) + "&";
}

}  // namespace

// The body is sent only with POST; for other methods cuerpo is ignored. Besides transport errors
// and statuses other than 200, an answer that is not valid JSON also throws, from the parse at the
// end.
Json llamar_control(std::string_view metodo, const std::string& ruta, const std::optional<Json>& cuerpo,
                    long limite_ms) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> h(curl_easy_init(), curl_easy_cleanup);
  if (!h) throw std::runtime_error("curl_easy_init");
  const std::string url = control_falsos() + ruta;
  std::string respuesta, texto = cuerpo ? cuerpo->dump() : std::string();
  curl_easy_setopt(h.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(h.get(), CURLOPT_NOSIGNAL, 1L);
  // An empty proxy string turns off proxies, including those named in environment variables, so
  // loopback calls go direct.
  curl_easy_setopt(h.get(), CURLOPT_PROXY, "");
  curl_easy_setopt(h.get(), CURLOPT_TIMEOUT_MS, limite_ms);
  curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, juntar);
  curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &respuesta);
  if (metodo == "POST") {
    // libcurl keeps this pointer without copying the data, so texto has to live until the transfer
    // ends. A POST without a body sends zero bytes.
    curl_easy_setopt(h.get(), CURLOPT_POSTFIELDS, texto.c_str());
    curl_easy_setopt(h.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(texto.size()));
  } else if (metodo != "GET") {
    curl_easy_setopt(h.get(), CURLOPT_CUSTOMREQUEST, std::string(metodo).c_str());
  }
  const CURLcode rc = curl_easy_perform(h.get());
  long estado = 0;
  curl_easy_getinfo(h.get(), CURLINFO_RESPONSE_CODE, &estado);
  // When no response arrived, estado is still 0 and the curl text explains the failure; for a
  // wrong status the body does.
  if (rc != CURLE_OK || estado != 200)
    throw std::runtime_error("control de los falsos " + ruta + ": " + curl_easy_strerror(rc) + " " + respuesta);
  return Json::parse(respuesta);
}

// The result points into cabeceras, so it is valid only while this Grabada lives and its headers
// are unchanged.
const std::string* Grabada::cabecera(std::string_view nombre) const {
  auto baja = [](std::string_view t) {
    std::string s(t);
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  };
  for (auto& [k, v] : cabeceras)
    if (baja(k) == baja(nombre)) return &v;
  return nullptr;
}

const std::string& control_falsos() {
  static std::once_flag una;
  static std::string control;
  // If arrancar() throws, the flag stays unset and the next call tries again from the start.
  std::call_once(una, [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    control = arrancar();
  });
  return control;
}

std::filesystem::path ca_falsos() {
  // Asked once per process; if the call throws, the static stays uninitialised and the next use
  // asks again.
  static const std::filesystem::path ca = llamar_control("GET", "/_control/ca")["ca"].get<std::string>();
  return ca;
}

Espacio Espacio::nuevo() { return nuevo(Json::object()); }

Espacio Espacio::nuevo(const Json& pedido) {
  // Creating a space gets 60 s instead of the default 15 s.
  Json j = llamar_control("POST", "/_control/espacios", pedido, 60000);
  Espacio e;
  e.respuesta_ = j;
  e.id_ = j["id"].get<std::string>();
  e.base_ = j["urls"]["correo"].get<std::string>();
  e.base_tls_ = j["urls_tls"]["correo"].get<std::string>();
  return e;
}

void Espacio::guion(const Json& regla) const { llamar_control("POST", "/_control/espacios/" + id_ + "/guion", regla); }

std::vector<Grabada> Espacio::peticiones(std::string_view servicio) const {
  std::vector<Grabada> v;
  for (const Json& p : llamar_control("GET", "/_control/espacios/" + id_ + "/peticiones?" + consulta(servicio))) {
    Grabada g{p["servicio"].get<std::string>(), p["metodo"].get<std::string>(),
              p["destino"].get<std::string>(),  {},
              p["cuerpo"].get<std::string>(),   std::nullopt};
    for (const Json& c : p["cabeceras"]) g.cabeceras.emplace_back(c[0].get<std::string>(), c[1].get<std::string>());
    // Without a numeric status the optional stays empty, which is how a reset or close is told
    // apart from an answer.
    if (p["respuesta"]["estado"].is_number()) g.estado = p["respuesta"]["estado"].get<unsigned>();
    g.conexion = p.value("conexion", 0u);
    v.push_back(std::move(g));
  }
  return v;
}

// The harness does the waiting. The client's own limit is 15 s longer, so hasta_ms = 5000 gives
// curl 20000 ms and an expired wait comes back as listo = false rather than as a thrown timeout.
bool Espacio::esperar(std::size_t cuenta, int hasta_ms, std::string_view servicio) const {
  Json j = llamar_control("GET",
                          "/_control/espacios/" + id_ + "/esperar?" + consulta(servicio) +
                              "cuenta=" + std::to_string(cuenta) + "&hasta_ms=" + std::to_string(hasta_ms),
                          std::nullopt, hasta_ms + 15000L);
  return j["listo"].get<bool>();
}

void Espacio::proveedor(const Json& ajuste) const {
  llamar_control("POST", "/_control/espacios/" + id_ + "/proveedor", ajuste);
}

Json Espacio::informe_proveedor() const { return llamar_control("GET", "/_control/espacios/" + id_ + "/proveedor"); }

unsigned Espacio::trampa() const {
  return llamar_control("GET", "/_control/espacios/" + id_ + "/trampa")["cuenta"].get<unsigned>();
}
unsigned Espacio::canario() const {
  return llamar_control("GET", "/_control/espacios/" + id_ + "/canario")["cuenta"].get<unsigned>();
}

std::string Espacio::oyente(std::string_view modo) const {
  // Listeners are created under a common path, so the space travels in the body instead of the
  // URL.
  return llamar_control("POST", "/_control/oyentes", Json{{"modo", modo}, {"espacio", id_}})["base"].get<std::string>();
}

}  // namespace velantro::pruebas
