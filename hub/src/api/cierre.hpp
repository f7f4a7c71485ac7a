// POST /api/cerrar-turno: an administrator closes the shift with the cut the device computed.
#pragma once
#include <string>

#include "comun/error.hpp"
#include "comun/json.hpp"
#include "estado/estado.hpp"
#include "http/http.hpp"

namespace velantro {

// The body of both closing routes.
struct Cierre {
  Json corte;      // required, any JSON value (the close checks it)
  std::string de;  // the sending device, "" when absent
};
Resultado<Cierre> cierre_de_json(const Json& v);

// Under the database lock the close with the hub's clock; then, outside the lock, "ops",
// "recargar" and "estado", and the answer {"corte": the sealed cut, "ok": true}.
Respuesta cerrar_y_avisar(const Hub& hub, const Cierre& cierre);

Respuesta api_cerrar_turno(const Hub& hub, Peticion& p);

}  // namespace velantro
