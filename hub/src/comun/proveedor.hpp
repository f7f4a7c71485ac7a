// Release-supplied vendor values (config/proveedor.json, read at build time). The repository's
// copy holds test or placeholder values.
#pragma once
#include <array>
#include <string>

namespace velantro {

struct ValoresProveedor {
  // The service-ticket keys "k1", "k2", "k3" as hex texts; "" verifies nothing.
  std::array<std::string, 3> llaves_boleto;
};

const ValoresProveedor& proveedor();

}  // namespace velantro
