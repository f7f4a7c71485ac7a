// Validators: a phone that already holds an answer asks with If-None-Match and gets 304 with no
// body instead of the same bytes again.
#pragma once
#include <string>
#include <string_view>

#include "http/http.hpp"

namespace velantro {

// Whether an If-None-Match value names `etag`: "*", or a listed tag equal to it (the weak
// comparison that header uses, so W/"x" names "x").
bool coincide_etag(std::string_view if_none_match, std::string_view etag);
// The strong validator of a content: its SHA-256, quoted.
std::string etag_de_contenido(std::string_view bytes);
// Puts `etag` on the answer and, when the request's If-None-Match names it, makes it a 304: the
// same headers (type, validator, the layers' defaults), no body.
void validar(const Peticion& p, Respuesta& r, std::string etag);

}  // namespace velantro
