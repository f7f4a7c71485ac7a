// The JSON body rule: a route with a JSON body reads it into its record before the handler
// runs, refusing with plain text a missing JSON content type (415), a body that is not JSON
// (400) and a body that does not fit the record (422). Members the record does not define are
// ignored.
#pragma once
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comun/error.hpp"
#include "comun/json.hpp"
#include "http/http.hpp"

namespace velantro {

inline constexpr std::string_view MENSAJE_SIN_JSON = "Expected request with `Content-Type: application/json`";
inline constexpr std::string_view PREFIJO_JSON_ILEGIBLE = "Failed to parse the request body as JSON: ";
inline constexpr std::string_view PREFIJO_JSON_NO_CABE = "Failed to deserialize the JSON body into the target type: ";

template <class T>
using Cuerpo = std::expected<T, Respuesta>;

// application/json or application/<x>+json, parameters ignored.
bool es_tipo_json(std::string_view content_type);

// The body as JSON, or the 415/400/422 answer.
Cuerpo<Json> cuerpo_json(const Peticion& p);

// The 422 answer for a record reader's detail.
Respuesta no_cabe(std::string_view detalle);

// Readers of one record's members, with the detail texts of the refusals: "missing field
// `x`", "invalid type: <found>, expected <what>".
class Campos {
 public:
  // Fails unless the value is an object (`registro` names the record in the message).
  static Resultado<Campos> de(const Json& v, std::string_view registro);

  Resultado<std::string> texto(std::string_view nombre) const;
  // Absent or null: none.
  Resultado<std::optional<std::string>> texto_opcional(std::string_view nombre) const;
  Resultado<std::optional<bool>> booleano_opcional(std::string_view nombre) const;
  // Absent or null: none; every element must be a text.
  Resultado<std::optional<std::vector<std::string>>> textos_opcional(std::string_view nombre) const;

 private:
  explicit Campos(const Json& v) : v_(&v) {}
  const Json* v_;
};

// Reads the body and then the record: `leer` maps the JSON to the record or to a detail.
template <class T, class Lector>
Cuerpo<T> leer_cuerpo(const Peticion& p, Lector&& leer) {
  auto j = cuerpo_json(p);
  if (!j) return std::unexpected(std::move(j.error()));
  Resultado<T> r = leer(*j);
  if (!r) return std::unexpected(no_cabe(r.error().mensaje));
  return std::move(*r);
}

}  // namespace velantro
