// The owner's panel's pure pieces: the sales goals of the day, week and month, and the entry of
// one kitchen or bar station. No lock, no clock (the caller passes the time), no failure:
// missing or mistyped members count as absent.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "comun/json.hpp"

namespace date {
class time_zone;
}

namespace velantro {

// An amount as the panel writes it: a JSON float, null when it is not finite.
Json numero_panel(double x);
// x × 100 rounded half away from zero, then ÷ 100.
double a_centavos(double x);

// {"avance", "meta", "venta"}: the percentage with one decimal (from the unrounded values), the
// goal and the sales rounded to cents; null unless meta > 0.
Json avance_meta(double meta, double venta);

// Null unless ajustes.funciones.metas is true and some goal is > 0; else {"dia", "mes",
// "semana"}, each an avance_meta. The open shift's sales count in every period; each cut adds
// its ventaTotal to the periods its local date (in `zona`; none: UTC) falls in, the week
// beginning on Monday.
Json calcular_metas(const Json& registro, std::int64_t ahora, double venta_turno, const date::time_zone* zona);

struct ContadoresEstacion {
  std::int64_t pendientes = 0;
  std::int64_t preparando = 0;
  std::int64_t listos = 0;
  std::optional<std::int64_t> mas_viejo;  // oldest capture time of the items not ready, ms
};

// One {"estacion", "listos", "masViejoMin", "pendientes", "preparando"} per station key, in the
// order given. The name is "Estación" for a key `nombres` does not hold; masViejoMin is the
// whole minutes since the oldest capture (0 when it lies ahead), null without one.
Json resumen_estaciones(const std::vector<std::pair<std::string, ContadoresEstacion>>& contadores,
                        const std::unordered_map<std::string, std::string>& nombres, std::int64_t ahora);

}  // namespace velantro
