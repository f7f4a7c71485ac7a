// JSON values and the hub's two text forms: the canonical compact writer (stored and hashed
// documents) and the strict reader (duplicate members refused, nothing after the value).
#pragma once
#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "comun/error.hpp"

namespace velantro {

using Json = nlohmann::json;

// Canonical compact text: no whitespace, members sorted by UTF-8 bytes, integers in decimal,
// doubles in the shortest round-trip form (plain for 1e-5 <= |x| < 1e16, a whole double keeps
// ".0", exponent form "1e16"/"1.5e-7" outside), non-finite as null, only the JSON escapes
// \" \\ \b \f \n \r \t and \u00xx (lower-case hex) below U+0020; everything else raw UTF-8.
std::string texto_canonico(const Json& valor);

// Appends one string in the canonical escaping (with its quotes).
void escribir_texto_json(std::string& salida, std::string_view texto);

// Shortest round-trip text of a double as the canonical form writes it.
std::string texto_de_double(double d);

// Strict reader: one JSON value, white space around it allowed, anything else after it refused;
// a member given twice is refused ("duplicate field `x`"). Integers that fit int64/uint64 stay
// integers; every other number becomes a double. The message describes the fault.
Resultado<Json> leer_json_estricto(std::string_view texto);

// True when the strict reader refused the text for a member given twice: the text is JSON, but
// it does not fit a record (the body rule answers that with 422, not 400).
bool es_miembro_repetido(const Error& e);

// Lenient reader for stored `datos` texts: none when the text is not valid JSON.
std::optional<Json> leer_json(std::string_view texto);

// A JSON integer that fits a signed 64-bit integer; none for anything else (a double, even a
// whole one such as 1.0 or 1e3, and an unsigned past INT64_MAX).
std::optional<std::int64_t> entero_con_signo(const Json& v);

// Document equality as the store defines it: objects by members, numbers by kind and value
// (the integer 5 and the double 5.0 differ; int64 and uint64 of the same value are equal).
bool json_iguales(const Json& a, const Json& b);

// How a value is named in a type message: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"x\"" (canonical escaping), "sequence", "map".
std::string describir_valor(const Json& v);

// "invalid type: <describir_valor>, expected <esperado>", the detail of a value of the wrong kind.
std::unexpected<Error> tipo_invalido(const Json& v, std::string_view esperado);

// The member of an object, or null (a missing member, or a value that is no object).
const Json& miembro(const Json& doc, std::string_view nombre);
// The member of an object, or nullptr when it has none (or the value is no object).
const Json* buscar_miembro(const Json& doc, std::string_view nombre);
// The member when it is a text, else "".
std::string texto_de(const Json& doc, std::string_view nombre);

using Ruta = std::span<const std::string_view>;
// The value at the path, or null.
const Json& valor_en_ruta(const Json& v, Ruta ruta);
inline const Json& valor_en_ruta(const Json& v, std::initializer_list<std::string_view> ruta) {
  return valor_en_ruta(v, Ruta(ruta.begin(), ruta.size()));
}
// The value at the path when it is a text, else "" (a missing code never matches).
std::string texto_en(const Json& documento, std::initializer_list<std::string_view> ruta);
// Sets the member at a non-empty path, creating (or replacing non-object) intermediates; a
// null root becomes an object; any other non-object root is left unchanged.
void poner_en_ruta(Json& v, Ruta ruta, Json nuevo);
inline void poner_en_ruta(Json& v, std::initializer_list<std::string_view> ruta, Json nuevo) {
  poner_en_ruta(v, Ruta(ruta.begin(), ruta.size()), std::move(nuevo));
}

}  // namespace velantro
