// Small text checks shared by the access layer and its handlers.
#pragma once

#include "comun/texto.hpp"  // primeros_caracteres
#include <string>
#include <string_view>

#include "comun/json.hpp"

namespace velantro {

// Header values are read only when every byte is a tab or visible ASCII (0x20-0x7E).
bool ascii_visible(std::string_view v);

// The text without Unicode white space at either end (UTF-8).
std::string_view recortar(std::string_view t);

// Characters (code points) of a UTF-8 text: "ñ" counts one.
std::size_t caracteres(std::string_view t);

// ASCII case-insensitive equality; other bytes must be equal.
bool iguales_sin_mayusculas(std::string_view a, std::string_view b);

// The member at the path of a document when it is a text, else "" (a missing code never matches).
std::string texto_en(const Json& documento, std::initializer_list<std::string_view> ruta);

}  // namespace velantro
