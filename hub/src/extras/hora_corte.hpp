// The hour rule of the automatic cut: when, in local time, a shift falls due for its close.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "comun/error.hpp"
#include "comun/json.hpp"

namespace date {
class time_zone;
}

namespace velantro {

struct HoraDelDia {
  std::uint32_t horas = 0;
  std::uint32_t minutos = 0;
  bool operator==(const HoraDelDia&) const = default;
};

// "HH:MM": hours before the first ':', minutes up to the next ':' or the end ("0" without any
// ':'), the rest ignored; each part trimmed of Unicode white space, then ASCII digits with at
// most one leading '+', fitting 32 bits. None unless hours < 24 and minutes < 60.
std::optional<HoraDelDia> leer_hora_corte(std::string_view texto);

// The first moment, not before one hour after the opening, at which the local clock of `zona`
// shows the hour (seconds 0). A local time given twice takes the earlier moment; none when the
// time does not exist on the date tried (clock set forward). A null zone is UTC.
std::optional<std::int64_t> momento_del_corte(std::int64_t apertura_ms, HoraDelDia hora, const date::time_zone* zona);

// "DD/MM HH:MM" of the instant on the local clock of `zona` (UTC for null).
std::string dia_y_hora_local(std::int64_t ms, const date::time_zone* zona);

// Whether the automatic cut may close the open shift now: the settings' switch and hour, the
// shift's opening, the due moment and the cut's own form (automatic, no declaration). The
// refusal the client reads, or nothing when it may. `turno` null: no open shift.
Hecho revisar_corte_automatico(const Json& ajustes, const Json& turno, const Json& corte, std::int64_t ahora,
                               const date::time_zone* zona);

// This computer's zone, or null when the system has no zone data.
const date::time_zone* zona_del_sistema();

}  // namespace velantro
