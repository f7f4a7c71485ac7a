/*
 * Talks to the cloud project over HTTP on behalf of the push and the pull. Data calls go through
 * llamar_nube, which checks the address, signs in when the session has no token, and repeats the
 * request once after a 401. The session carries the token and the open connection between calls,
 * so a sign-in serves the calls that follow it. clasificar_falla_nube then turns a failed status
 * into "try later" or "refused".
 */
#include "nube/cliente.hpp"

#include <fmt/format.h>

#include "comun/json.hpp"
#include "nube/url_nube.hpp"

namespace velantro {

namespace {

// Checked before every call: a refused address means the password and the key never leave.
Hecho direccion_permitida(const SesionNube& s) {
  if (!url_nube_permitida(s.url)) return fallo(std::string(NUBE_SIN_HTTPS));
  return {};
}

// The request is built afresh on each call so that a repeat carries the new token. `completar` may
// therefore run twice for one data call and must add the same things both times.
Resultado<saliente::Contestacion> enviar(SesionNube& sesion, std::string_view metodo, std::string_view ruta,
                                         const std::function<void(saliente::Pedido&)>& completar) {
  saliente::Pedido p = pedir_nube(sesion, metodo, ruta);
  if (completar) completar(p);
  return saliente::pedir(p, sesion.opciones, sesion.conexion);
}

}  // namespace

SesionNube nueva_sesion_nube(const ConfigNube& nube, const ServiciosHub& servicios) {
  // The fields are filled by position and the first four are all strings, so swapping two of them
  // would still compile. The empty token makes the first data call sign in.
  return SesionNube{nube.url,   nube.llave,   nube.correo,
                    nube.clave, std::nullopt, opciones_salientes(servicios, servicios.nube, TOPE_RESPUESTA_NUBE)};
}

Hecho entrar_nube(SesionNube& sesion) {
  // Checked here as well as in llamar_nube, because this function can be called directly and its
  // request carries the password.
  if (auto r = direccion_permitida(sesion); !r) return r;
  saliente::Pedido p{.metodo = "POST",
                     .url = sin_diagonal_final(sesion.url) + "/auth/v1/token?grant_type=password",
                     .cabeceras = {{"apikey", sesion.llave}, {"Content-Type", "application/json"}},
                     .cuerpo = texto_canonico(Json{{"email", sesion.correo}, {"password", sesion.clave}})};
  auto r = saliente::pedir(p, sesion.opciones, sesion.conexion);
  if (!r) return fallo(std::move(r.error()));
  if (!saliente::exitoso(r->estado))
    return fallo(fmt::format("La nube no aceptó la clave del local ({})", saliente::estado_con_frase(r->estado)));
  auto j = saliente::cuerpo_json(*r);
  if (!j) return fallo(std::move(j.error()));
  auto token = j->is_object() ? j->find("access_token") : j->end();
  if (!j->is_object() || token == j->end() || !token->is_string()) {
    // Dropping the old token makes the next data call sign in before sending. The earlier error
    // returns keep it, and a stale one is then found out by its 401.
    sesion.token.reset();
    return fallo(std::string(NUBE_SIN_SESION));
  }
  sesion.token = token->get<std::string>();
  return {};
}

// A session without a token gives an empty bearer value; llamar_nube makes sure there is one
// before it gets here.
saliente::Pedido pedir_nube(const SesionNube& sesion, std::string_view metodo, std::string_view ruta) {
  return saliente::Pedido{
      .metodo = std::string(metodo),
      .url = sin_diagonal_final(sesion.url) + "/rest/v1/" + std::string(ruta),
      .cabeceras = {{"apikey", sesion.llave}, {"Authorization", "Bearer " + sesion.token.value_or("")}},
      .cuerpo = {}};
}

Resultado<saliente::Contestacion> llamar_nube(SesionNube& sesion, std::string_view metodo, std::string_view ruta,
                                              const std::function<void(saliente::Pedido&)>& completar) {
  if (auto r = direccion_permitida(sesion); !r) return fallo(std::move(r.error()));
  if (!sesion.token) {
    if (auto r = entrar_nube(sesion); !r) return fallo(std::move(r.error()));
  }
  auto r = enviar(sesion, metodo, ruta, completar);
  // Both a missing answer and any status other than 401 go straight back to the caller, which
  // judges the status itself.
  if (!r || r->estado != 401) return r;
  if (auto e = entrar_nube(sesion); !e) return fallo(std::move(e.error()));
  return enviar(sesion, metodo, ruta, completar);
}

FallaNube clasificar_falla_nube(unsigned estado, std::string_view texto) {
  // Never followed: a mistyped address that redirects would otherwise set the whole queue aside.
  if (estado >= 300 && estado <= 399)
    return FallaNube{ClaseFalla::transitoria, fmt::format("{}: {}", estado, REDIRECCION_NO_SEGUIDA)};
  // A 401 seen here has normally survived llamar_nube's second sign-in. By this rule 429 and 503
  // are retried later, while 400 and 409 count as refused. Successful statuses must be filtered
  // out before calling.
  const bool transitoria = estado >= 500 || estado == 401 || estado == 408 || estado == 429;
  return FallaNube{transitoria ? ClaseFalla::transitoria : ClaseFalla::rechazada, fmt::format("{}: {}", estado, texto)};
}

}  // namespace velantro
