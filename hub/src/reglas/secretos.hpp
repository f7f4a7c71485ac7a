// Secret text ("pbkdf2$<iterations>$<salt hex>$<hash hex>"), code checks and the two document
// filters between the register and the devices.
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

namespace velantro {

inline constexpr std::uint32_t ITERACIONES_PBKDF2 = 60000;

std::string derivar_pbkdf2(std::string_view codigo, std::span<const std::uint8_t> sal, std::uint32_t iteraciones);
// 16 fresh random bytes of salt, 60000 iterations. Costly: never call under the config lock.
std::string hash_secreto(std::string_view codigo);
// Constant-time; accepts the secret text, a bare SHA-256 hex and plain text.
bool verificar_codigo(std::string_view guardado, std::string_view codigo);
// An old stored form: exactly 64 hexadecimal digits of either case, a bare SHA-256 of the code.
bool es_sha256_desnudo(std::string_view guardado);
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
