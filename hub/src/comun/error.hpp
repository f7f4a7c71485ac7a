// Error values of the hub: results, not exceptions.
#pragma once
#include <expected>
#include <memory>
#include <string>
#include <utility>

namespace velantro {

// What kind of failure an error is; the HTTP layer maps kinds to statuses in one place.
enum class ClaseError {
  general,  // an ordinary failure (invalid value, malformed operation)
  rechazo,  // a business rule refused the change (409 with "rechazo": true)
  almacen,  // the store or a file of the hub failed (SQLite's or the OS's own message)
  conflicto,  // the request clashes with one already done (409, no "rechazo": the device must not drop it as refused)
  puerto,   // the listening port could not be taken (start-up only)
};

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
