// Error values of the hub: results, not exceptions.
#pragma once
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace velantro {

// What kind of failure an error is. Each kind has one HTTP status (estado_http); an answer's
// text is the error's message, but for `interno`, whose detail only the log sees.
enum class ClaseError {
  general,         // 400: an ordinary failure (invalid value, malformed operation)
  rechazo,         // 409 with "rechazo": true: a business rule refused the change
  almacen,         // 500: the store or a file of the hub failed (SQLite's or the OS's own message)
  sin_credencial,  // 401: a code, token or pairing that opens nothing
  prohibido,       // 403: the caller may not do this
  conflicto,       // 409: the hub's state does not allow it now (no open shift, not the hour yet)
  bloqueado,       // 429: too many attempts
  otra_maquina,    // 502: another machine the request needed (a printer) failed
  no_disponible,   // 503: not built yet
  ocupado,         // 503: an outside service's queue is full; try again in a moment
  interno,         // 500: a fault of the hub itself (a handler threw)
  puerto,          // 500: the listening port could not be taken (start-up only)
};

// The one mapping from kind to HTTP status.
constexpr unsigned estado_http(ClaseError c) {
  switch (c) {
    case ClaseError::general: return 400;
    case ClaseError::sin_credencial: return 401;
    case ClaseError::prohibido: return 403;
    case ClaseError::rechazo:
    case ClaseError::conflicto: return 409;
    case ClaseError::bloqueado: return 429;
    case ClaseError::otra_maquina: return 502;
    case ClaseError::no_disponible:
    case ClaseError::ocupado: return 503;
    case ClaseError::almacen:
    case ClaseError::puerto:
    case ClaseError::interno: return 500;
  }
  return 500;
}

// What the client reads of an `interno` error.
inline constexpr std::string_view TEXTO_INTERNO = "Error interno del hub";

struct Error {
  std::string mensaje;
  ClaseError clase = ClaseError::general;
  std::shared_ptr<const Error> causa;  // the lower error this one wraps, if any

  Error() = default;
  explicit Error(std::string m, ClaseError c = ClaseError::general) : mensaje(std::move(m)), clase(c) {}
  Error(std::string m, Error causa_, ClaseError c = ClaseError::general)
      : mensaje(std::move(m)), clase(c), causa(std::make_shared<const Error>(std::move(causa_))) {}

  bool es_rechazo() const { return clase == ClaseError::rechazo; }
};

// A rule's refusal: exactly one text, its message.
inline Error Rechazo(std::string mensaje) { return Error(std::move(mensaje), ClaseError::rechazo); }
inline Error ErrorAlmacen(std::string mensaje) { return Error(std::move(mensaje), ClaseError::almacen); }
inline Error Conflicto(std::string mensaje) { return Error(std::move(mensaje), ClaseError::conflicto); }

template <class T>
using Resultado = std::expected<T, Error>;
using Hecho = std::expected<void, Error>;

inline std::unexpected<Error> fallo(std::string mensaje, ClaseError c = ClaseError::general) {
  return std::unexpected<Error>(Error(std::move(mensaje), c));
}
inline std::unexpected<Error> fallo(Error e) { return std::unexpected<Error>(std::move(e)); }

}  // namespace velantro
