// Seeding the store for tests and benchmarks: a document written straight into its table,
// around the rules, as a restore would.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "bd/sqlite.hpp"
#include "comun/error.hpp"
#include "comun/json.hpp"
#include "estado/estado.hpp"

namespace velantro::pruebas {

// Inserts or replaces document `id` of `tabla` with `datos` in its canonical text and `hora`
// as its update time.
Hecho sembrar_documento(bd::Conexion& c, std::string_view tabla, std::string_view id, const Json& datos,
                        std::int64_t hora);

// The same on a hub's store; a failure fails the test.
void guardar_en(EstadoHub& hub, std::string_view tabla, std::string_view id, const Json& datos, std::int64_t hora);
// Document `id` of `tabla` in a hub's store, or none when there is no such row; a failed read
// fails the test.
std::optional<Json> leer_de(EstadoHub& hub, std::string_view tabla, std::string_view id);

}  // namespace velantro::pruebas
