#include "api/registro.hpp"

#include "bd/registro.hpp"
#include "reglas/secretos.hpp"

namespace velantro {

Respuesta api_registro(const Hub& hub, Peticion&) {
  auto r = registro_con_candado(hub->bd.bloquear());
  if (!r) return respuesta_error(ClaseError::almacen, r.error());
  if (!*r) return respuesta_json(200, nullptr);
  Json& registro = **r;
  registro["ajustes"] = ocultar_secretos("ajustes", registro["ajustes"]);
  if (auto& empleados = registro["empleados"]; empleados.is_array()) {
    for (auto& e : empleados) e = ocultar_secretos("empleados", e);
  }
  return respuesta_json(200, registro);
}

}  // namespace velantro
