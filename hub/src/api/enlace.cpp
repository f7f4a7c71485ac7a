/*
 * Parses the pairing request and passes it, with the caller's address, to enlazar_aparato, and
 * answers the session query through estado_sesion.
 */
#include "api/enlace.hpp"

#include "acceso/aparatos.hpp"
#include "http/cuerpo_json.hpp"

namespace velantro {
namespace {

// All three fields are optional and become empty strings when absent; choosing between key and
// invitation is left to enlazar_aparato.
Resultado<Enlazar> enlazar_de_json(const Json& j) {
  auto c = Campos::de(j, "Enlazar");
  if (!c) return fallo(std::move(c.error()));
  Enlazar e;
  for (auto [nombre, destino] :
       {std::pair{"clave", &e.clave}, std::pair{"invitacion", &e.invitacion}, std::pair{"nombre", &e.nombre}}) {
    auto t = c->texto_opcional(nombre);
    if (!t) return fallo(std::move(t.error()));
    *destino = t->value_or("");
  }
  return e;
}

// Without an access record, the caller is described by the peer address and no device.
Acceso acceso_de(const Peticion& p) { return p.acceso.value_or(Acceso{std::nullopt, p.desde_caja(), p.ip_par}); }

}  // namespace

Respuesta api_enlazar(const Hub& hub, Peticion& p) {
  auto cuerpo = leer_cuerpo<Enlazar>(p, enlazar_de_json);
  if (!cuerpo) return std::move(cuerpo.error());
  return enlazar_aparato(*hub, *cuerpo, acceso_de(p).ip);
}

Respuesta api_sesion(const Hub& hub, Peticion& p) { return estado_sesion(*hub, acceso_de(p)); }

}  // namespace velantro
