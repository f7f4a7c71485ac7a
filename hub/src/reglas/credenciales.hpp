// The rights a batch runs with: read from a device request's headers (and its peer address), or
// the hub's own.
#pragma once
#include <set>
#include <string>

namespace velantro {

struct Credenciales {
  std::set<std::string> zonas;      // zones of the request's live sessions ("comedor", "admin", station ids...)
  std::set<std::string> empleados;  // employee ids of the request's live sessions
  bool sistema = false;             // the hub itself writes; never set for a device request
  bool admin = false;               // an administrator's live session, or a vendor token
  bool proveedor = false;           // a live vendor technician's token
  bool permiso = false;             // a live authorisation token
  bool desde_caja = false;          // the request comes from the main register's own machine
};

// The rights of the hub's own batches (repairs, first run, seeding, cloud pull, vendor actions...).
inline Credenciales credenciales_sistema() {
  Credenciales c;
  c.sistema = true;
  c.admin = true;
  c.proveedor = true;
  c.permiso = true;
  return c;
}

}  // namespace velantro
