/*
 * Reads the device requests from JSON and passes them to the access layer, which produces both the
 * list and the outcome of an action.
 */
#include "api/aparatos.hpp"

#include "acceso/aparatos.hpp"
#include "http/cuerpo_json.hpp"

namespace velantro {
namespace {

struct AparatoAccion {
  std::string accion, id, nombre;
};

// Only `accion` is required. An absent `id` or `nombre` becomes "", so the access layer cannot
// tell it from an empty one; the action's name is not checked here.
Resultado<AparatoAccion> accion_de_json(const Json& j) {
  auto c = Campos::de(j, "AparatoAccion");
  if (!c) return fallo(std::move(c.error()));
  auto accion = c->texto("accion");
  if (!accion) return fallo(std::move(accion.error()));
  auto id = c->texto_opcional("id");
  if (!id) return fallo(std::move(id.error()));
  auto nombre = c->texto_opcional("nombre");
  if (!nombre) return fallo(std::move(nombre.error()));
  return AparatoAccion{std::move(*accion), id->value_or(""), nombre->value_or("")};
}

}  // namespace

Respuesta api_aparatos_get(const Hub& hub, Peticion&) { return respuesta_json(200, lista_aparatos(*hub)); }

Respuesta api_aparatos_post(const Hub& hub, Peticion& p) {
  auto cuerpo = leer_cuerpo<AparatoAccion>(p, accion_de_json);
  if (!cuerpo) return std::move(cuerpo.error());
  return accion_aparatos(*hub, cuerpo->accion, cuerpo->id, cuerpo->nombre);
}

}  // namespace velantro
