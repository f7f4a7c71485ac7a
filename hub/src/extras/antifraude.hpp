// The antifraud rules: after each batch, the log entries it wrote are judged against four
// built-in rules (with the owner's overrides from the settings). A person who reaches a rule's
// threshold within its window gets one "alerta" entry per rule and window. The review writes
// nothing: seguir_antifraude (extras/avisos_antifraude.hpp) stores and reports its alerts.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bd/operaciones.hpp"
#include "bd/sqlite.hpp"
#include "comun/error.hpp"
#include "comun/json.hpp"

namespace velantro {

struct ReglaAntifraude {
  std::string_view clave;
  std::string_view nombre;
  std::string_view tipo;  // the log kind the rule watches
  std::int64_t umbral;
  std::int64_t minutos;  // 0 or less: the open shift
  std::optional<double> porcentaje_min;
  bool requiere_caja = true;  // only the hub's own entries (origen "caja") count
};

inline constexpr std::array<ReglaAntifraude, 4> REGLAS_ANTIFRAUDE{{
    {"cancelaciones", "Cancelaciones del mismo usuario", "cancelacion", 3, 30, std::nullopt, true},
    {"descuentos", "Descuentos grandes", "descuento", 2, 0, 20.0, true},
    {"reaperturas", "Cuentas reabiertas", "reapertura", 1, 0, std::nullopt, true},
    {"cambiosPago", "Cambios de método de pago", "cambio-pago", 2, 0, std::nullopt, false},
}};

// The rule as the settings leave it: none when its override switches it off. `reglas` is
// `antifraude`.`reglas` of the settings (anything but a list means no override).
std::optional<ReglaAntifraude> regla_efectiva(const ReglaAntifraude& base, const Json& reglas);

// Whether one log entry counts for an effective rule: its kind, its origin when the rule asks
// for the hub's own entries (a device's entry counts only with the `porId` the hub stamped on
// it), and its `datos`.`porcentaje` against the rule's minimum. Entries count per person: the
// `porId`, else the folded `por` (nombre_normalizado).
bool evento_para_regla(const ReglaAntifraude& regla, const Json& entrada);

// The window's start for a window in minutes: RFC 3339 of ahora - minutos, or "" (counting from
// the beginning) when that instant falls before the calendar.
std::string inicio_ventana(std::int64_t ahora_ms, std::int64_t minutos);

struct AlertaAntifraude {
  std::string texto;
  std::string correo;  // antifraude.correo of the settings, or ""
  Fila fila;           // the "alerta" entry, ready to store
};

// The caller holds the database lock for the whole call and keeps it until the alerts are
// stored. `entradas`: the batch's log entries in batch order, already stored. `ahora` gives the
// current time in ms (read once for the window, again for each alert's id and hour).
Resultado<std::vector<AlertaAntifraude>> revisar_antifraude(bd::Conexion& c, const std::vector<Json>& entradas,
                                                            const std::function<std::int64_t()>& ahora);

}  // namespace velantro
