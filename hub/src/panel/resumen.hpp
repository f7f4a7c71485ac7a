// The owner's panel summary (ResumenPanel): how the open shift stands, computed from the
// register snapshot alone. Pure: no database, no shared state, no failure; malformed members read
// as absent. Every list of the snapshot is walked once, through hash look-ups built beforehand.
#pragma once
#include <cstdint>

#include "comun/json.hpp"

namespace date {
class time_zone;
}

namespace velantro {

// Without an open shift: {negocio, version, ultimoCorte, turno: null, metas}. With one, also
// ventas, mesasAbiertas, ultimosTickets, pedidos, topProductos, meseros and stockBajo. `zona` is
// the calendar of the goals (none: UTC).
Json armar_resumen_panel(const Json& registro, std::int64_t ahora, const date::time_zone* zona);

}  // namespace velantro
