// Small text checks shared by the access layer and its handlers.
#pragma once

#include "comun/texto.hpp"  // primeros_caracteres
#include <string>
#include <string_view>

#include "comun/json.hpp"
#include "comun/texto.hpp"

namespace velantro {

// Header values are read only when every byte is a tab or visible ASCII (0x20-0x7E).
bool ascii_visible(std::string_view v);

// The member at the path of a document when it is a text, else "" (a missing code never matches).
std::string texto_en(const Json& documento, std::initializer_list<std::string_view> ruta);

}  // namespace velantro
