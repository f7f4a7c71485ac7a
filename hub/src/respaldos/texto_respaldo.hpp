// A backup's text read one level at a time, without building its tree: the members of an object
// and the elements of an array as views into the text, so a restore holds one document at a
// time however large the backup. Each view is a value's exact text; what is inside a view is
// checked by whoever parses it.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "comun/error.hpp"

namespace velantro {

struct MiembroTexto {
  std::string nombre;      // decoded
  std::string_view valor;  // the value's text
};

// The members of the object `texto` (surrounding blanks allowed), in order. Fails on anything
// but an object, on a malformed one and on a member given twice (the strict reader's text).
Resultado<std::vector<MiembroTexto>> miembros_de_objeto(std::string_view texto);

// Whether `texto` is an array (surrounding blanks allowed).
bool es_arreglo(std::string_view texto);
// Calls `cada` with each element's text of the array `texto`, in order, and stops at its first
// failure. Fails on anything but a well-formed array.
Hecho por_cada_elemento(std::string_view texto, const std::function<Hecho(std::string_view)>& cada);

// The whole value is JSON (its tree is never built).
bool es_json_valido(std::string_view texto);

}  // namespace velantro
