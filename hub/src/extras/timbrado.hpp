// The invoice-stamping relay: a device's call below /api/timbrado/ goes to the configured
// stamping service with the service's token, and the service's status and bytes come back.
// The hub reads no invoice; it guards who calls, where the token may travel and for how long.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "estado/servicios.hpp"
#include "http/http.hpp"
#include "http/saliente.hpp"

namespace velantro {

inline constexpr std::string_view SIN_SERVICIO_TIMBRADO = "Falta el servicio de timbrado (lo configura el proveedor)";
inline constexpr std::string_view TIMBRADO_NO_HTTPS = "El servicio de timbrado debe ser https";
inline constexpr std::string_view RUTA_TIMBRADO_INVALIDA = "Ruta de timbrado no válida";
inline constexpr std::string_view SIN_TIMBRADO = "No se alcanzó el servicio de timbrado (¿hay internet?)";
inline constexpr std::string_view TIMBRADO_MUY_GRANDE = "La respuesta del servicio de timbrado pasa de 20 MiB";
inline constexpr std::size_t TOPE_RESPUESTA_TIMBRADO = 20u * 1024 * 1024;

// The path sent to the service from the raw request tail after /api/timbrado/: "timbrar", "csd"
// or "estado" alone, or "pdf", "xml", "correo" or "cancelar" and one segment, decoded once and
// sent percent-encoded once. Anything else (another name, more segments, an empty, "." or ".."
// id, a malformed escape) is none: it never leaves with the token.
std::optional<std::string> ruta_de_servicio(std::string_view cola);
// https, or (with `local`) plain http to a host that parses as this computer; never an address
// with a user or password part (saliente::direccion_segura).
bool direccion_timbrado_permitida(std::string_view url, bool local);

struct PedidoTimbrado {
  bool post = false;
  std::string url;   // the service's base, without trailing "/"
  std::string ruta;  // from ruta_de_servicio
  std::string token;
  std::string cuerpo;
};
// One call to the service; blocks up to the hub's stamping limit (run it on the
// outside-services pool). The answer carries the service's status, content-type
// application/json and its bytes, or the relay's own error.
Respuesta llamar_timbrado(const PedidoTimbrado& p, const ServiciosHub& servicios, saliente::Conexiones& conexiones);

}  // namespace velantro
