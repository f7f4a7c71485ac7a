// The loopback stand-ins of the outside services (hub/tests/fakes/servicios, one Node process)
// as a test sees them. Under ./scripts/test the process is shared: VELANTRO_FALSOS names its
// control address. A test binary run alone starts its own on first use and ends it when the
// binary ends (the process also ends by itself when its parent dies). Control calls use plain
// libcurl, never the hub's client.
#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "comun/json.hpp"

namespace velantro::pruebas {

// One request as the fake received it.
struct Grabada {
  std::string servicio;  // "correo", "whatsapp", "banxico", "nube" (/rest/v1), "nube_entrada" (/auth/v1), "timbrado",
                         // "proveedor", "desconocido"
  std::string metodo;
  std::string destino;                                         // the raw request target
  std::vector<std::pair<std::string, std::string>> cabeceras;  // in order, names as sent
  std::string cuerpo;
  std::optional<unsigned> estado;  // the status answered; none for a reset or a close
  unsigned conexion = 0;           // the harness's number of the connection it came on

  // The first header of that name (ASCII case ignored), or none.
  const std::string* cabecera(std::string_view nombre) const;
};

// One test's space in the fakes: its requests, its rules and its trap are its own.
class Espacio {
 public:
  static Espacio nuevo();
  // With the members of the harness's POST /_control/espacios ({"nube": {...}}: a cloud project).
  static Espacio nuevo(const Json& pedido);
  // The harness's answer: id, urls, and for a cloud its keys and user.
  const Json& respuesta() const { return respuesta_; }

  const std::string& id() const { return id_; }
  const std::string& base() const { return base_; }          // http://127.0.0.1:<port>/e/<id>
  const std::string& base_tls() const { return base_tls_; }  // https, signed by ca_falsos()

  // Adds a rule {servicio, metodo, ruta (regex), llamada (k-th call), veces, respuesta {estado,
  // cabeceras, cuerpo, demora_ms, goteo_ms, goteo_cuerpo_ms, sin_fin, content_length, rst,
  // cerrar (no answer), luego_cerrar (the answer, then the connection ends unannounced),
  // informativa, redirigir, terminar_pg (the cloud's own handling with its database backend ended
  // mid-request), real (the service's own handling, then the rule's faults)}}; the first rule
  // that applies answers, else the service.
  void guion(const Json& regla) const;
  std::vector<Grabada> peticiones(std::string_view servicio = {}) const;
  // Waits (long poll, no sleep) until `cuenta` requests arrived; false when the time passed.
  bool esperar(std::size_t cuenta, int hasta_ms = 5000, std::string_view servicio = {}) const;
  // The vendor service of this space: pins {llave, clave} (the hub's public key, the owner's
  // panel key) and scripts {mirando}; the report gives what it recorded: {colas, acks, envios,
  // sondeos, rechazos}.
  void proveedor(const Json& ajuste) const;
  Json informe_proveedor() const;
  // Requests that reached the redirect trap.
  unsigned trampa() const;
  // The stamping service's base in this space (http, and https signed by ca_falsos()).
  std::string base_timbrado() const { return base_ + "/timbrado"; }
  std::string base_timbrado_tls() const { return base_tls_ + "/timbrado"; }
  // Requests carrying an `x-token` that reached a path outside the stamping service's base.
  unsigned canario() const;
  // The base of a new listener in that mode: "rechaza", "no-acepta", "acepta-y-calla",
  // "tls-autofirmado".
  std::string oyente(std::string_view modo) const;

 private:
  std::string id_, base_, base_tls_;
  Json respuesta_;
};

// One control call ("GET", "POST", "DELETE"); throws when the harness does not answer 200.
Json llamar_control(std::string_view metodo, const std::string& ruta, const std::optional<Json>& cuerpo = {},
                    long limite_ms = 15000);

// The CA file that signed the fakes' certificate.
std::filesystem::path ca_falsos();
// The control address ("http://127.0.0.1:<port>"), starting the fakes when needed.
const std::string& control_falsos();

}  // namespace velantro::pruebas
