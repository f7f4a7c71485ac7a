// The strict reader against the library's own DOM reader, and the canonical writer's round
// trip: what the strict reader takes, the DOM reader reads as the same value; what it refuses
// and the DOM reader takes holds a repeated member or is too deep; canonical text reads back
// to the same value and writes to the same text.
#pragma once
#include <string>
#include <string_view>

#include "../veredicto.hpp"
#include "comun/json.hpp"

namespace velantro::fuzz {

inline Veredicto probar_json(std::string_view entrada) {
  const auto estricto = leer_json_estricto(entrada);
  const auto dom = leer_json(entrada);
  if (!estricto) {
    const Error& e = estricto.error();
    if (e.mensaje.empty()) return roto("refused without a message");
    if (dom && !es_miembro_repetido(e) && e.mensaje != "recursion limit exceeded") {
      return roto("refused a document the DOM reader takes: " + e.mensaje);
    }
    return rechazado();
  }
  if (!dom) return roto("took a text the DOM reader refuses");
  if (!json_iguales(*estricto, *dom))
    return roto("read a value other than the DOM reader's: " + texto_canonico(*estricto));

  const std::string primero = texto_canonico(*estricto);
  const auto releido = leer_json_estricto(primero);
  if (!releido) return roto("refused its own canonical text (" + releido.error().mensaje + "): " + primero);
  if (!json_iguales(*estricto, *releido)) return roto("the canonical text reads back as another value: " + primero);
  const std::string segundo = texto_canonico(*releido);
  if (segundo != primero) return roto("canonical text not stable: " + primero + " then " + segundo);
  return aceptado();
}

}  // namespace velantro::fuzz
