/*
 * Decides whether an open shift may be closed automatically at a given instant. The final check
 * goes through the shift, the switch, the opening time, the hour text, the due moment and the form
 * of the cut in that order, and the first one that fails gives the refusal. The due moment is
 * found by reading the hour text and looking for the first time the local clock shows that hour,
 * counted from one hour after the opening. Nothing is kept between calls, and a null zone is read
 * as UTC throughout.
 */
#include "extras/hora_corte.hpp"

#include <date/tz.h>
#include <fmt/format.h>

#include <array>
#include <charconv>
#include <chrono>
#include <exception>

#include "bd/almacen.hpp"
#include "comun/texto.hpp"
#include "comun/tiempo.hpp"

namespace velantro {
namespace {

using namespace std::chrono;

constexpr std::int64_t UNA_HORA_MS = 3'600'000;
constexpr std::string_view SIN_TURNO = "No hay turno abierto";
constexpr std::string_view APAGADO = "El corte automático está apagado";
constexpr std::string_view HORA_INVALIDA = "Hora de corte no válida";
constexpr std::string_view CON_DECLARACION = "El corte automático va sin declaración";
constexpr std::string_view HORA_PREDETERMINADA = "04:00";
// The sign is removed by hand because from_chars takes no "+" for an unsigned number. "+4" gives
// 4, "++4" fails in the digit loop, and 4294967296 fails as out of range instead of wrapping.
std::optional<std::uint32_t> numero(std::string_view t) {
  t = recortar(t);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  for (char c : t)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint32_t v = 0;
  auto [fin, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || fin != t.data() + t.size()) return std::nullopt;
  return v;
}

// Without a zone the UTC count is only relabelled as local time, so the later date arithmetic is
// the same for both cases.
date::local_seconds a_local(sys_seconds s, const date::time_zone* zona) {
  if (!zona) return date::local_seconds(s.time_since_epoch());
  return zona->to_local(s);
}

}  // namespace

std::optional<HoraDelDia> leer_hora_corte(std::string_view texto) {
  const auto p1 = texto.find(':');
  // With no ":" p1 is npos and substr takes the whole text: "4" means 4:00, while "04:30:15" gives
  // 4 and 30.
  const std::string_view h = texto.substr(0, p1);
  std::string_view m = "0";
  if (p1 != std::string_view::npos) {
    const std::string_view resto = texto.substr(p1 + 1);
    m = resto.substr(0, resto.find(':'));
  }
  auto horas = numero(h);
  auto minutos = numero(m);
  if (!horas || !minutos || *horas >= 24 || *minutos >= 60) return std::nullopt;
  return HoraDelDia{*horas, *minutos};
}

std::optional<std::int64_t> momento_del_corte(std::int64_t apertura_ms, HoraDelDia hora, const date::time_zone* zona) {
  // The extra hour keeps a shift opened just before the cut from falling due at once. With a cut
  // at 04:00, an opening at 02:00 is due at 04:00 that day; one at 03:30 has its base at 04:30 and
  // is due the next day.
  const sys_time<milliseconds> base{milliseconds(apertura_ms + UNA_HORA_MS)};
  // The date is taken after the change to local time. Six hours behind UTC, 02:00 UTC still
  // belongs to the previous local date.
  const auto dia = floor<date::days>(a_local(floor<seconds>(base), zona));
  const seconds en_el_dia = hours(hora.horas) + minutes(hora.minutos);
  // The hour on the date of the base moment, or else on the next date; two tries always do.
  for (int i = 0; i < 3; ++i) {
    const date::local_seconds local = dia + date::days(i) + en_el_dia;
    sys_seconds instante;
    if (!zona) {
      instante = sys_seconds(local.time_since_epoch());
    } else {
      // get_info reports missing and repeated local times as a result, where a direct to_sys would
      // throw on them.
      const date::local_info info = zona->get_info(local);
      if (info.result == date::local_info::nonexistent) return std::nullopt;
      // Unique and ambiguous alike: `first` is the earlier of two readings of the clock.
      instante = sys_seconds(local.time_since_epoch() - info.first.offset);
    }
    // The base keeps its milliseconds, so a base of 04:00:00.500 already misses that day's
    // 04:00:00. An equal instant counts.
    if (instante >= base) return duration_cast<milliseconds>(instante.time_since_epoch()).count();
  }
  return std::nullopt;
}

std::string dia_y_hora_local(std::int64_t ms, const date::time_zone* zona) {
  const auto s = floor<seconds>(sys_time<milliseconds>(milliseconds(ms)));
  return date::format("%d/%m %H:%M", a_local(s, zona));
}

const date::time_zone* zona_del_sistema() {
  try {
    return date::current_zone();
  } catch (const std::exception&) {
    return nullptr;
  }
}

Hecho revisar_corte_automatico(const Json& ajustes, const Json& turno, const Json& corte, std::int64_t ahora,
                               const date::time_zone* zona) {
  if (turno.is_null()) return fallo(std::string(SIN_TURNO), ClaseError::conflicto);
  // Anything but the boolean true counts as switched off, a text "true" included.
  const Json& encendido = bd::valor_en_ruta(ajustes, {"funciones", "corteAutomatico"});
  if (!encendido.is_boolean() || !encendido.get<bool>()) return fallo(std::string(APAGADO), ClaseError::conflicto);
  const Json& hora = bd::valor_en_ruta(ajustes, {"corteAuto", "hora"});
  // Only an hour that is not a string falls back to 04:00; a string that cannot be read is refused
  // below.
  const std::string texto_hora = hora.is_string() ? hora.get<std::string>() : std::string(HORA_PREDETERMINADA);

  const Json& apertura = bd::valor_en_ruta(turno, {"horaApertura"});
  if (!apertura.is_string()) return fallo(std::string(SIN_TURNO), ClaseError::conflicto);
  // ms_de_fecha gives 0 for a text it cannot read; no shift opens at the first instant of 1970.
  const std::int64_t apertura_ms = ms_de_fecha(apertura.get_ref<const std::string&>());
  if (apertura_ms == 0) return fallo(std::string(HORA_INVALIDA), ClaseError::conflicto);
  const auto hora_del_dia = leer_hora_corte(texto_hora);
  if (!hora_del_dia) return fallo(std::string(HORA_INVALIDA), ClaseError::conflicto);
  const auto vence = momento_del_corte(apertura_ms, *hora_del_dia, zona);
  if (!vence) return fallo(std::string(HORA_INVALIDA), ClaseError::conflicto);
  // The due moment itself already passes. The message carries the date because the hour may fall
  // on the day after the opening.
  if (ahora < *vence)
    return fallo(fmt::format("Todavía no es la hora del corte automático ({})", dia_y_hora_local(*vence, zona)),
                 ClaseError::conflicto);

  const Json& automatico = bd::valor_en_ruta(corte, {"automatico"});
  // A missing key and a null both mean no declaration. The contains test must come first, since
  // reading a missing key of a const object is undefined.
  const bool sin_declarar = corte.is_object() && (!corte.contains("declarado") || corte["declarado"].is_null());
  if (!corte.is_object() || !automatico.is_boolean() || !automatico.get<bool>() || !sin_declarar)
    return fallo(std::string(CON_DECLARACION));
  return {};
}

}  // namespace velantro
