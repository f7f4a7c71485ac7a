/*
 * Relays an invoice-stamping request to the outside service named in the settings. The handler
 * checks the session, then the stored address and token, then the path after the prefix, and
 * refuses at the first failure. What passes is packed into one shared order and handed to the
 * outside-services queue, so the slow call does not run inside the handler.
 */
#include "api/timbrado.hpp"

#include <memory>
#include <string>
#include <utility>

#include "acceso/sesiones.hpp"
#include "bd/almacen.hpp"
#include "estado/colas_servicios.hpp"
#include "estado/compartido.hpp"
#include "extras/timbrado.hpp"
#include "http/saliente.hpp"
#include "http/servir_carpeta.hpp"

namespace velantro {
namespace {

constexpr std::string_view FACTURACION_EN_ADMINISTRACION = "La facturación se hace en Administración";

// A missing or non-text value gives the empty text, which the handler treats as not configured.
std::string texto_en_servicio(const Json& ajustes, std::string_view nombre) {
  const Json& v = bd::valor_en_ruta(ajustes, {"facturacion", "servicio", nombre});
  return v.is_string() ? v.get<std::string>() : std::string();
}

}  // namespace

Respuesta api_timbrado(const Hub& hub, Peticion& p) {
  EstadoHub& h = *hub;
  if (!leer_credenciales(h, p).admin) return respuesta_error(ClaseError::prohibido, FACTURACION_EN_ADMINISTRACION);

  const Json ajustes = leer_ajustes(h);
  // Trailing slashes go before the emptiness check, so an address made of slashes alone counts as
  // no service.
  std::string url = texto_en_servicio(ajustes, "url");
  while (!url.empty() && url.back() == '/') url.pop_back();
  std::string token = texto_en_servicio(ajustes, "token");
  if (url.empty() || token.empty()) return respuesta_error(ClaseError::conflicto, SIN_SERVICIO_TIMBRADO);
  const bool local = variable_entorno(h.servicios, VARIABLE_TIMBRADO_LOCAL).has_value();
  // Parsed first for one case: an address that carries a user gets its own message. Other parsing
  // errors fall through to the permission check below.
  if (auto d = saliente::analizar_direccion(url); !d && d.error().mensaje == saliente::DIRECCION_CON_USUARIO)
    return respuesta_error(ClaseError::general, d.error());
  if (!direccion_timbrado_permitida(url, local))
    return respuesta_error(ClaseError::general, std::string(TIMBRADO_NO_HTTPS));

  // "/api/timbrado/a/b" leaves "a/b"; a path without the prefix leaves the empty text.
  const std::string_view cola =
      p.ruta.starts_with(PREFIJO_TIMBRADO) ? std::string_view(p.ruta).substr(PREFIJO_TIMBRADO.size()) : "";
  auto ruta = ruta_de_servicio(cola);
  if (!ruta) return respuesta_error(ClaseError::general, RUTA_TIMBRADO_INVALIDA);

  // Address, token and body are moved out of the request, so p.cuerpo must not be read after this.
  auto pedido = std::make_shared<PedidoTimbrado>(
      PedidoTimbrado{p.metodo == "POST", std::move(url), std::move(*ruta), std::move(token), std::move(p.cuerpo)});
  return diferir_a_servicio(hub, ServicioExterno::timbrado, [hub, pedido] {
    return llamar_timbrado(*pedido, hub->servicios, hub->conexiones_timbrado);
  });
}

}  // namespace velantro
