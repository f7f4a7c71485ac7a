/*
 * Converts between millisecond instants since 1970 UTC and date-time texts with integer calendar
 * arithmetic, without the C library's time zone functions. Parsing walks the text once with a
 * Lector, checks the ranges, turns the date into a day count and subtracts the offset. Formatting
 * runs the other way: floor division splits the instant into days and second of the day, and
 * fecha_de_dias rebuilds the date. No state is kept between calls.
 */
#include "comun/tiempo.hpp"

#include <chrono>
#include <cstdio>
#include <optional>

namespace velantro {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
std::int64_t dias_de_fecha(std::int64_t y, unsigned m, unsigned d) {
  // The year runs from March, so the leap day comes last: 2024-02-29 is counted in year 2023.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // The constant moves day 0 from 0000-03-01 to 1970-01-01: that date gives era 4 and doe 135080,
  // and 584388 + 135080 - 719468 is 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
  std::int64_t anio;
  unsigned mes, dia;
};

Civil fecha_de_dias(std::int64_t z) {
  z += 719468;
  // Division truncates toward zero, so negative days are shifted first; doe then stays within
  // 0..146096.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

bool bisiesto(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned dias_del_mes(std::int64_t y, unsigned m) {
  static constexpr unsigned DIAS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // m must be 1..12, since it indexes the table.
  return m == 2 && bisiesto(y) ? 29 : DIAS[m - 1];
}

std::int64_t div_piso(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  // Rounds down where C++ truncates: -500 / 1000 gives -1, not 0, so remainders are never
  // negative.
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Reads a fixed run of decimal digits; false when any of them is not a digit.
class Lector {
 public:
  explicit Lector(std::string_view t) : t_(t) {}

  bool digitos(std::size_t n, unsigned& valor) {
    // i_ never passes the end, so the subtraction cannot wrap. On failure the position stays put,
    // though valor may have changed.
    if (t_.size() - i_ < n) return false;
    valor = 0;
    for (std::size_t k = 0; k < n; ++k) {
      const char c = t_[i_ + k];
      if (c < '0' || c > '9') return false;
      valor = valor * 10 + static_cast<unsigned>(c - '0');
    }
    i_ += n;
    return true;
  }
  bool es_digito() const { return i_ < t_.size() && t_[i_] >= '0' && t_[i_] <= '9'; }
  bool literal(char c) {
    if (i_ >= t_.size() || t_[i_] != c) return false;
    ++i_;
    return true;
  }
  bool literal(std::string_view s) {
    if (t_.substr(i_).starts_with(s)) {
      i_ += s.size();
      return true;
    }
    return false;
  }
  bool fin() const { return i_ == t_.size(); }

 private:
  std::string_view t_;
  std::size_t i_ = 0;
};

std::string dos(unsigned v) {
  char b[4];
  std::snprintf(b, sizeof b, "%02u", v % 100);
  return b;
}

// "YYYY-MM-DDTHH:MM:SS" of a second since 1970 in UTC.
std::string fecha_hora(std::int64_t segundos) {
  const std::int64_t dias = div_piso(segundos, 86400);
  const auto resto = static_cast<unsigned>(segundos - dias * 86400);
  const Civil c = fecha_de_dias(dias);
  char b[32];
  std::snprintf(b, sizeof b, "%04lld-%02u-%02uT", static_cast<long long>(c.anio), c.mes, c.dia);
  return b + dos(resto / 3600) + ":" + dos(resto / 60 % 60) + ":" + dos(resto % 60);
}

}  // namespace

std::int64_t ahora_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::optional<std::int64_t> ms_de_rfc3339(std::string_view texto) {
  Lector l(texto);
  unsigned anio, mes, dia, hora, minuto, segundo;
  if (!l.digitos(4, anio) || !l.literal('-') || !l.digitos(2, mes) || !l.literal('-') || !l.digitos(2, dia))
    return std::nullopt;
  if (!l.literal('T') && !l.literal('t') && !l.literal(' ')) return std::nullopt;
  if (!l.digitos(2, hora) || !l.literal(':') || !l.digitos(2, minuto) || !l.literal(':') || !l.digitos(2, segundo)) {
    return std::nullopt;
  }
  // The month is tested before dias_del_mes uses it as an index.
  if (mes < 1 || mes > 12 || dia < 1 || dia > dias_del_mes(anio, mes)) return std::nullopt;
  // Second 60 admits leap seconds; the sum below carries it into the next minute.
  if (hora > 23 || minuto > 59 || segundo > 60) return std::nullopt;

  unsigned milis = 0;
  if (l.literal('.')) {
    if (!l.es_digito()) return std::nullopt;
    unsigned leidos = 0;
    unsigned d;
    while (l.es_digito()) {
      l.digitos(1, d);
      // Further digits are consumed but not used: ".1239" gives 123, while ".5" is padded to 500.
      if (leidos < 3) milis = milis * 10 + d;
      ++leidos;
    }
    for (; leidos < 3; ++leidos) milis *= 10;
  }

  std::int64_t desfase = 0;  // seconds east of UTC
  if (!l.literal('Z') && !l.literal('z')) {
    int signo;
    if (l.literal('+')) {
      signo = 1;
    } else if (l.literal('-') || l.literal("\u2212")) {
      signo = -1;
    } else {
      return std::nullopt;
    }
    unsigned oh, om;
    if (!l.digitos(2, oh) || !l.literal(':') || !l.digitos(2, om)) return std::nullopt;
    if (oh > 23 || om > 59) return std::nullopt;
    desfase = signo * static_cast<std::int64_t>(oh * 3600 + om * 60);
  }
  if (!l.fin()) return std::nullopt;

  // Local time minus the offset is UTC: 12:00 at -06:00 has desfase -21600 and becomes 18:00.
  const std::int64_t segundos = dias_de_fecha(anio, mes, dia) * 86400 + hora * 3600 + minuto * 60 + segundo - desfase;
  return segundos * 1000 + milis;
}

std::int64_t ms_de_fecha(std::string_view texto) { return ms_de_rfc3339(texto).value_or(0); }

std::string fecha_rfc3339_ms(std::int64_t ms) {
  // Before 1970 the milliseconds still count forward: -500 is second -1 plus 500 ms.
  const std::int64_t segundos = div_piso(ms, 1000);
  const auto milis = static_cast<unsigned>(ms - segundos * 1000);
  char b[8];
  std::snprintf(b, sizeof b, ".%03uZ", milis);
  return fecha_hora(segundos) + b;
}

std::string fecha_rfc3339_offset(std::int64_t segundos, std::uint32_t nanos) {
  // Whole seconds inside nanos are carried, so 1,500,000,000 adds one second and leaves ".500".
  segundos += nanos / 1'000'000'000;
  nanos %= 1'000'000'000;
  std::string salida = fecha_hora(segundos);
  char b[16];
  if (nanos == 0) {
    b[0] = '\0';
  } else if (nanos % 1'000'000 == 0) {
    std::snprintf(b, sizeof b, ".%03u", nanos / 1'000'000);
  } else if (nanos % 1000 == 0) {
    std::snprintf(b, sizeof b, ".%06u", nanos / 1000);
  } else {
    std::snprintf(b, sizeof b, ".%09u", nanos);
  }
  return salida + b + "+00:00";
}

}  // namespace velantro
