/*
 * Turns a request body into JSON and reads typed members out of it, with each refusal worded for
 * the client. The content type is checked before the body is parsed, and the member readers then
 * work on the parsed value, returning a detail that the caller wraps as a 422.
 */
#include "http/cuerpo_json.hpp"

#include "comun/texto.hpp"
#include "fmt/format.h"

namespace velantro {
namespace {

std::string_view sin_blancos(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}

}  // namespace

bool es_tipo_json(std::string_view content_type) {
  // Cuts the parameters and ignores case: "Application/JSON; charset=utf-8" becomes
  // "application/json".
  const std::string tipo = minusculas(sin_blancos(content_type.substr(0, content_type.find(';'))));
  auto barra = tipo.find('/');
  if (barra == std::string::npos || tipo.substr(0, barra) != "application") return false;
  std::string_view sub = std::string_view(tipo).substr(barra + 1);
  // The size check refuses a bare "+json" with no name before it; "vnd.api+json" passes.
  return sub == "json" || (sub.size() > 5 && sub.ends_with("+json"));
}

Cuerpo<Json> cuerpo_json(const Peticion& p) {
  const std::string* tipo = p.cabecera("content-type");
  if (!tipo || !es_tipo_json(*tipo)) return std::unexpected(texto_plano(415, std::string(MENSAJE_SIN_JSON)));
  auto j = leer_json_estricto(p.cuerpo);
  if (!j) {
    // A member given twice is valid JSON that fits no record.
    if (es_miembro_repetido(j.error())) return std::unexpected(no_cabe(j.error().mensaje));
    return std::unexpected(texto_plano(400, fmt::format("{}{}", PREFIJO_JSON_ILEGIBLE, j.error().mensaje)));
  }
  return std::move(*j);
}

Respuesta no_cabe(std::string_view detalle) {
  return texto_plano(422, fmt::format("{}{}", PREFIJO_JSON_NO_CABE, detalle));
}

Resultado<Campos> Campos::de(const Json& v, std::string_view registro) {
  if (!v.is_object()) return tipo_invalido(v, fmt::format("struct {}", registro));
  // Only a pointer to the value is kept, so the Json must outlive the Campos read from it.
  return Campos(v);
}

Resultado<std::string> Campos::texto(std::string_view nombre) const {
  auto it = v_->find(nombre);
  if (it == v_->end()) return fallo(fmt::format("missing field `{}`", nombre));
  // A null counts as present here, so it is refused as a wrong type and not as a missing field.
  if (!it->is_string()) return tipo_invalido(*it, "a string");
  return it->get<std::string>();
}

Resultado<std::optional<std::string>> Campos::texto_opcional(std::string_view nombre) const {
  auto it = v_->find(nombre);
  // The outer result tells failure from success and the inner optional tells absent from given, so
  // absence is a success.
  if (it == v_->end() || it->is_null()) return std::optional<std::string>{};
  if (!it->is_string()) return tipo_invalido(*it, "a string");
  return std::optional<std::string>(it->get<std::string>());
}

Resultado<std::optional<bool>> Campos::booleano_opcional(std::string_view nombre) const {
  auto it = v_->find(nombre);
  if (it == v_->end() || it->is_null()) return std::optional<bool>{};
  if (!it->is_boolean()) return tipo_invalido(*it, "a boolean");
  return std::optional<bool>(it->get<bool>());
}

Resultado<std::optional<std::vector<std::string>>> Campos::textos_opcional(std::string_view nombre) const {
  auto it = v_->find(nombre);
  if (it == v_->end() || it->is_null()) return std::optional<std::vector<std::string>>{};
  if (!it->is_array()) return tipo_invalido(*it, "a sequence");
  std::vector<std::string> r;
  // One element that is not a text refuses the whole list, and the message names that element's
  // type. An empty array gives an empty list, which is distinct from none.
  for (const auto& e : *it) {
    if (!e.is_string()) return tipo_invalido(e, "a string");
    r.push_back(e.get<std::string>());
  }
  return std::optional<std::vector<std::string>>(std::move(r));
}

}  // namespace velantro
