// Old stored codes (a bare SHA-256 of a short code, or the code in clear) are as good as clear
// text: after a successful check against one, the hub stores the code in the secret form.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "estado/estado.hpp"

namespace velantro {

// A non-empty stored value not in the secret form ("pbkdf2$...").
bool es_forma_antigua(std::string_view guardado);

// Rewrites, after the answer, the employee's `codigo` (still `viejo`) as hash_secreto(codigo),
// through the operations path with the hub's own rights, broadcast as "ops" from "caja". A
// failure is logged; the login stands.
void reescribir_codigo_empleado(const Hub& hub, std::string id, std::string viejo, std::string codigo);
// The same for the settings code at `ruta` of `ajustes`.
void reescribir_codigo_ajustes(const Hub& hub, std::vector<std::string> ruta, std::string viejo, std::string codigo);

}  // namespace velantro
