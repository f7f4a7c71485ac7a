// Seeding the store for tests and benchmarks: a document written straight into its table,
// around the rules, as a restore would.
#pragma once
#include <cstdint>
#include <string_view>

#include "bd/sqlite.hpp"
#include "comun/error.hpp"
#include "comun/json.hpp"

namespace velantro::pruebas {

// Inserts or replaces document `id` of `tabla` with `datos` in its canonical text and `hora`
// as its update time.
Hecho sembrar_documento(bd::Conexion& c, std::string_view tabla, std::string_view id, const Json& datos,
                        std::int64_t hora);

}  // namespace velantro::pruebas
