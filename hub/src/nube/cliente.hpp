// The cloud project's REST client, shared by the push and the pull: the session (settings,
// bearer token, client options), the password sign-in, the data requests with the headers every
// call carries, the order of a data call (sign in first, once more after a 401) and the failure
// classes. It logs nothing: the loops decide what a failure means.
#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "comun/error.hpp"
#include "config/config.hpp"
#include "estado/servicios.hpp"
#include "http/saliente.hpp"

namespace velantro {

// A page of 500 rows whose documents are large still fits; past this the pull ends.
inline constexpr std::size_t TOPE_RESPUESTA_NUBE = 64 * 1024 * 1024;

inline constexpr std::string_view NUBE_SIN_HTTPS = "La dirección de la nube debe ser https";
inline constexpr std::string_view NUBE_SIN_SESION = "La nube no devolvió sesión";

// One cloud session: copies of the four settings it was made from, the token of the last
// sign-in, the client's options (one total limit per call) and the connection its calls keep
// open from one to the next (a drained queue or a pull is one connection, not one per row or
// page). Owned by the cloud loop, used by one thread at a time.
struct SesionNube {
  std::string url, llave, correo, clave;
  std::optional<std::string> token;
  saliente::Opciones opciones;
  saliente::Conexion conexion;

  bool de(const ConfigNube& c) const {
    return url == c.url && llave == c.llave && correo == c.correo && clave == c.clave;
  }
};

// A new session (no token) from the settings, with the hub's cloud limit and CA file.
SesionNube nueva_sesion_nube(const ConfigNube& nube, const ServiciosHub& servicios);

// The text without its trailing "/" characters (all of them).
inline std::string sin_diagonal_final(std::string_view texto) {
  return saliente::sin_barras_finales(std::string(texto));
}

// POST {base}/auth/v1/token?grant_type=password with `apikey` and {"email","password"}; keeps
// the answer's `access_token`. Errors: NUBE_SIN_HTTPS (nothing sent), the client's own text,
// "La nube no aceptó la clave del local (400 Bad Request)", NUBE_SIN_SESION (token cleared).
Hecho entrar_nube(SesionNube& sesion);

// A request, not yet sent, to "{base}/rest/v1/{ruta}" with `apikey` and "Bearer {token}".
saliente::Pedido pedir_nube(const SesionNube& sesion, std::string_view metodo, std::string_view ruta);

// One data call in its order: sign in when there is no token; send; after a 401 sign in again
// and send once more, that second answer being final. `completar` adds what the call needs
// (Prefer, a body) to the request. The error: no answer (the client's text, NUBE_SIN_HTTPS) or
// the sign-in's; any status is an answer.
Resultado<saliente::Contestacion> llamar_nube(SesionNube& sesion, std::string_view metodo, std::string_view ruta,
                                              const std::function<void(saliente::Pedido&)>& completar = {});

enum class ClaseFalla { transitoria, rechazada };
struct FallaNube {
  ClaseFalla clase;
  std::string mensaje;  // "{status}: {texto}"
};
inline constexpr std::string_view REDIRECCION_NO_SEGUIDA = "redirección no seguida";
// 3xx ("{status}: redirección no seguida", the text left out), 401, 408, 429 and 500 and above:
// try again later; any other status outside 200-299: refused.
FallaNube clasificar_falla_nube(unsigned estado, std::string_view texto);

}  // namespace velantro
