// Release-supplied vendor values (config/proveedor.json, read at build time). The repository's
// copy holds test or placeholder values.
#pragma once
#include <array>
#include <string>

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

}  // namespace velantro
