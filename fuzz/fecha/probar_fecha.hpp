// The date-time reader against the two writers: an instant it reads (0 is its "no date") is
// written in both RFC 3339 forms, and each reads back to the same millisecond.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "../veredicto.hpp"
#include "comun/tiempo.hpp"

namespace velantro::fuzz {

// The writers print four-digit years; an offset can carry a read date past either end.
inline constexpr std::int64_t MS_ANIO_0 = -62'167'219'200'000;      // 0000-01-01T00:00:00Z
inline constexpr std::int64_t MS_ANIO_10000 = 253'402'300'800'000;  // 10000-01-01T00:00:00Z

inline Veredicto probar_fecha(std::string_view entrada) {
  const std::int64_t ms = ms_de_fecha(entrada);
  if (ms == 0) return rechazado();
  if (ms < MS_ANIO_0 || ms >= MS_ANIO_10000) return aceptado();

  const std::string con_z = fecha_rfc3339_ms(ms);
  if (ms_de_fecha(con_z) != ms) return roto("reads " + std::to_string(ms) + " but not its own " + con_z);
  std::int64_t segundos = ms / 1000;
  std::int64_t milis = ms % 1000;
  if (milis < 0) {
    milis += 1000;
    --segundos;
  }
  const std::string con_desfase = fecha_rfc3339_offset(segundos, static_cast<std::uint32_t>(milis * 1'000'000));
  if (ms_de_fecha(con_desfase) != ms) return roto("reads " + std::to_string(ms) + " but not its own " + con_desfase);
  return aceptado();
}

}  // namespace velantro::fuzz
