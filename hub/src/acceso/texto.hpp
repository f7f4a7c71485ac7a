// Small text checks shared by the access layer and its handlers.
#pragma once

#include <string>
#include <string_view>

#include "comun/json.hpp"
#include "comun/texto.hpp"  // primeros_caracteres
#include "comun/texto.hpp"

namespace velantro {

// Header values are read only when every byte is a tab or visible ASCII (0x20-0x7E).
bool ascii_visible(std::string_view v);

}  // namespace velantro
