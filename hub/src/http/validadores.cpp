/*
 * Compares the tags a client already holds with the answer's own and, on a match, strips the
 * prepared answer down to a 304.
 */
#include "http/validadores.hpp"

#include <utility>

#include "comun/cripto.hpp"

namespace velantro {
namespace {

std::string_view recorte_etag(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  return v;
}

std::string_view sin_debil(std::string_view etiqueta) {
  if (etiqueta.starts_with("W/")) etiqueta.remove_prefix(2);
  return etiqueta;
}

}  // namespace

bool coincide_etag(std::string_view valor, std::string_view etag) {
  if (recorte_etag(valor) == "*") return true;
  // The weak mark is dropped on both sides: W/"b" in the list matches "b".
  const std::string_view buscada = sin_debil(etag);
  while (!valor.empty()) {
    auto fin = valor.find(',');
    auto etiqueta = recorte_etag(valor.substr(0, fin));
    // The last tag must empty the value explicitly: npos + 1 wraps to 0 and the loop would read
    // the same text forever.
    valor = fin == std::string_view::npos ? std::string_view{} : valor.substr(fin + 1);
    if (!etiqueta.empty() && sin_debil(etiqueta) == buscada) return true;
  }
  return false;
}

std::string etag_de_contenido(std::string_view bytes) { return "\"" + sha256_hex(bytes) + "\""; }

void validar(const Peticion& p, Respuesta& r, std::string etag) {
  const std::string* inm = p.cabecera("if-none-match");
  // Decided before the next line moves `etag` away. The header is set whether or not it matches.
  const bool vigente = inm && coincide_etag(*inm, etag);
  r.poner_cabecera("etag", std::move(etag));
  if (!vigente) return;
  r.estado = 304;
  r.cuerpo.clear();
  r.archivo.reset();
  r.flujo.reset();
}

}  // namespace velantro
