// The document secrets step of the write path, and the two document filters between the
// register and the devices.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bd/operaciones.hpp"
#include "bd/sqlite.hpp"
#include "comun/json.hpp"
#include "comun/secreto.hpp"

namespace velantro {

// null, "" and "******".
bool vacio_u_oculto(const Json& v);
// A copy fit for devices (secrets of `ajustes` and `empleados` hidden; other tables unchanged).
Json ocultar_secretos(std::string_view tabla, const Json& documento);
// Hashes or keeps secret members of a document about to be written (inside the batch's
// transaction). Refusals are plain errors (400), storage errors keep SQLite's message.
Hecho proteger_secretos(bd::Conexion& c, std::string_view tabla, Json& nuevo, const std::optional<Json>& guardado,
                        bool sistema);
Resultado<bool> codigo_en_uso(bd::Conexion& c, std::string_view id, std::string_view codigo);
// A copy of a batch fit for devices: every row's `datos` through ocultar_secretos, no `antes`.
std::vector<Operacion> ocultar_secretos_ops(const std::vector<Operacion>& ops);

}  // namespace velantro
