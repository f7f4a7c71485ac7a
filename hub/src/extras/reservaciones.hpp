// The checks that let a dining-room device send a notice: only to an address or a phone that a
// stored reservation has. The caller holds the database lock.
#pragma once
#include <cstdint>
#include <string_view>

#include "bd/sqlite.hpp"
#include "comun/error.hpp"

namespace velantro {

// Whether a reservation's phone, reduced to its digits, has at least 10 of them and ends with
// `telefono` (the last 10 digits the device sent).
Resultado<bool> telefonos_reservaciones(bd::Conexion& c, std::string_view telefono);

}  // namespace velantro
