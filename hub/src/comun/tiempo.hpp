// Clock and date texts. Instants are int64 milliseconds since 1970 UTC.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velantro {

std::int64_t ahora_ms();

// The hub's one clock: the instant now. Empty means the system clock; tests put a fixed or
// stepping one in.
using Reloj = std::function<std::int64_t()>;
inline std::int64_t leer_reloj(const Reloj& r) { return r ? r() : ahora_ms(); }

// The instant of an RFC 3339 date-time text (fraction digits past the third dropped); none for
// anything else, so "not a date" is told apart from 1970.
std::optional<std::int64_t> ms_de_rfc3339(std::string_view texto);
// The same with 0 for anything that is not a date.
std::int64_t ms_de_fecha(std::string_view texto);

// RFC 3339 in UTC with three fraction digits and "Z" (form a: the log's `hora`).
std::string fecha_rfc3339_ms(std::int64_t ms);

// RFC 3339 in UTC with offset +00:00 and none, 3, 6 or 9 fraction digits (form b);
// `nanos` is the sub-second part in nanoseconds.
std::string fecha_rfc3339_offset(std::int64_t segundos, std::uint32_t nanos);

}  // namespace velantro
