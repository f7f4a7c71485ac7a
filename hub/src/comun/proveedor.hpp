// Release-supplied vendor values (config/proveedor.json, read at build time). The repository's
// copy holds test or placeholder values.
#pragma once
#include <array>
#include <string>
#include <string_view>

#include "proveedor_generado.hpp"

namespace velantro {

struct ValoresProveedor {
  // The service-ticket keys "k1", "k2", "k3" as hex texts; "" verifies nothing.
  std::array<std::string, 3> llaves_boleto;
  // The desktop program's update manifest and the Base64 text of the minisign public-key file
  // that signs its packages; an empty key means no update is ever installed.
  std::string actualizacion_url;
  std::string actualizacion_llave;
};

const ValoresProveedor& proveedor();

// The vendor web service (member `servicio`): its built-in base address, the domain a
// configured panel address must lie in, and the fixed prefixes of the mailbox's signed text and
// of the panel key's salt, which the service uses too.
inline constexpr std::string_view URL_SERVICIO_PREDETERMINADA = generado_proveedor::SERVICIO_URL;
inline constexpr std::string_view DOMINIO_SERVICIO = generado_proveedor::SERVICIO_DOMINIO;
inline constexpr std::string_view PREFIJO_FIRMA_BUZON = generado_proveedor::SERVICIO_PREFIJO_FIRMA_BUZON;
inline constexpr std::string_view PREFIJO_SAL_PANEL = generado_proveedor::SERVICIO_PREFIJO_SAL_PANEL;

static_assert(URL_SERVICIO_PREDETERMINADA.starts_with("https://") && !URL_SERVICIO_PREDETERMINADA.ends_with("/"));
static_assert(DOMINIO_SERVICIO.starts_with("."));
static_assert(PREFIJO_FIRMA_BUZON.size() == 15 && PREFIJO_FIRMA_BUZON.ends_with(":"));
static_assert(PREFIJO_SAL_PANEL.size() == 15 && PREFIJO_SAL_PANEL.ends_with(":"));

}  // namespace velantro
