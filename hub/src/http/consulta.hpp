// Query strings of the GET routes, read as browsers' forms write them: "a=b&c=d", "+" a space,
// "%hh" a byte.
#pragma once
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "comun/error.hpp"
#include "http/http.hpp"

namespace velantro {

// A 400 for a query that does not read starts with this, then the reader's detail.
inline constexpr std::string_view PREFIJO_CONSULTA_INVALIDA = "Failed to deserialize query string: ";
// That 400, as plain text: the prefix, then the reader's detail.
Respuesta consulta_invalida(std::string_view detalle);

// What becomes of decoded bytes that are not well-formed UTF-8.
enum class Utf8Invalido {
  conservar,   // kept as they are
  reemplazar,  // each such byte becomes U+FFFD, so the text is always valid
};

// One key or value decoded; a "%" not followed by two hex digits stays as it is.
std::string decodificar_formulario(std::string_view t, Utf8Invalido invalido);

// Reads the query field by field, in the order of its pairs: for a pair whose decoded key is
// claves[i], `campo(i, value)` ("a" with no "=" has the value ""). Other keys and empty pairs
// are passed over; a listed key given twice is "duplicate field `a`". The first failure, a
// field's own or a repeat, ends the reading.
Hecho leer_consulta(std::string_view consulta, std::span<const std::string_view> claves, Utf8Invalido invalido,
                    const std::function<Hecho(std::size_t, std::string)>& campo);

}  // namespace velantro
