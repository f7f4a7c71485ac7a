/*
 * Reads the two vendor requests and hands them to the vendor access code. Signing in passes on a
 * key, a service ticket and the caller's address; an action passes its name, a key and whether the
 * caller already holds vendor credentials. Both parse the body first, so a malformed one is
 * answered before any credential is looked at.
 */
#include "api/super.hpp"

#include "acceso/proveedor.hpp"
#include "acceso/sesiones.hpp"
#include "http/cuerpo_json.hpp"

namespace velantro {
namespace {

struct Super {
  std::string clave, boleto;
};

Resultado<Super> super_de_json(const Json& j) {
  auto c = Campos::de(j, "Super");
  if (!c) return fallo(std::move(c.error()));
  auto clave = c->texto_opcional("clave");
  if (!clave) return fallo(std::move(clave.error()));
  auto boleto = c->texto_opcional("boletoServicio");
  if (!boleto) return fallo(std::move(boleto.error()));
  // An absent key or ticket becomes empty text, so the sign-in cannot tell it from one sent empty.
  return Super{clave->value_or(""), boleto->value_or("")};
}

struct SuperAccion {
  std::string accion, clave;
};

Resultado<SuperAccion> accion_de_json(const Json& j) {
  auto c = Campos::de(j, "SuperAccion");
  if (!c) return fallo(std::move(c.error()));
  auto accion = c->texto("accion");
  if (!accion) return fallo(std::move(accion.error()));
  auto clave = c->texto_opcional("clave");
  if (!clave) return fallo(std::move(clave.error()));
  return SuperAccion{std::move(*accion), clave->value_or("")};
}

}  // namespace

Respuesta api_super(const Hub& hub, Peticion& p) {
  auto cuerpo = leer_cuerpo<Super>(p, super_de_json);
  if (!cuerpo) return std::move(cuerpo.error());
  // The address found by the access layer is preferred; without one, the connection's peer address
  // is used.
  const std::string ip = p.acceso ? p.acceso->ip : p.ip_par;
  return entrar_proveedor(*hub, cuerpo->clave, cuerpo->boleto, ip);
}

Respuesta api_super_accion(const Hub& hub, Peticion& p) {
  auto cuerpo = leer_cuerpo<SuperAccion>(p, accion_de_json);
  if (!cuerpo) return std::move(cuerpo.error());
  const bool proveedor = leer_credenciales(*hub, p).proveedor;
  return accion_proveedor(*hub, proveedor, cuerpo->accion, cuerpo->clave);
}

}  // namespace velantro
