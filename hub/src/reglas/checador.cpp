// The time clock: who writes marks (`checadas`) and worked days (`jornadas`), and which of them
// the hub takes from a session without the administrator's right. A mark is taken as sent but
// only at the hub's time, and never changed afterwards; a worked day only as the stored marks
// make it, so hours cannot be written by hand from the time clock.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bd/almacen.hpp"
#include "comun/tiempo.hpp"
#include "reglas/ayudas.hpp"
#include "reglas/por_tabla.hpp"

namespace velantro {
namespace {

constexpr std::string_view EN_EL_CHECADOR = "La entrada y salida se registran en el checador";
constexpr std::string_view SOLO_LA_PROPIA = "Cada quien registra solo su entrada y salida";
constexpr std::string_view MARCA_FIJA = "Una marca del checador no se cambia";
constexpr std::string_view HORA_DISTINTA =
    "La hora de este aparato no coincide con la de la caja: revisa la fecha y hora";
constexpr std::string_view JORNADA_DISTINTA = "Las horas trabajadas no coinciden con las marcas del checador";

// How far a mark's `hora` may be from the hub's clock: a tablet's clock drifts a little, a
// forged check-in time is further off.
constexpr std::int64_t HOLGURA_MS = 5 * 60 * 1000;

constexpr std::string_view SQL_MARCAS_DE = "select datos from checadas where json_extract(datos, '$.empleadoId') = ?1";

struct Marca {
  std::string tipo;
  std::string hora;
  std::int64_t ms = 0;
};

Resultado<std::vector<Marca>> marcas_de(bd::Conexion& c, std::string_view empleado_id) {
  auto s = c.preparar(SQL_MARCAS_DE);
  if (!s) return fallo(std::move(s.error()));
  s->texto(1, empleado_id);
  std::vector<Marca> marcas;
  for (;;) {
    auto fila = s->paso();
    if (!fila) return fallo(std::move(fila.error()));
    if (!*fila) break;
    auto texto = s->columna_texto(0);
    if (!texto) continue;
    auto doc = bd::fila_de_consulta(std::move(*texto));
    if (!doc || !doc->is_object()) continue;
    Marca m{texto_de(*doc, "tipo"), texto_de(*doc, "hora"), 0};
    m.ms = ms_de_fecha(m.hora);
    if (m.ms != 0) marcas.push_back(std::move(m));
  }
  return marcas;
}

// The worked day must be the one the stored marks make: a check-out of this employee, the latest
// check-in before it, and the minutes between them, rounded.
Resultado<bool> jornada_de_las_marcas(bd::Conexion& c, const Json& d) {
  const Json& auto_ = miembro(d, "cerradaAuto");
  if (!auto_.is_boolean() || auto_.get<bool>()) return false;
  const std::string entrada = texto_de(d, "entrada");
  const std::string salida = texto_de(d, "salida");
  auto marcas = marcas_de(c, texto_de(d, "empleadoId"));
  if (!marcas) return fallo(std::move(marcas.error()));
  const Marca* fin = nullptr;
  for (const Marca& m : *marcas)
    if (m.tipo == "salida" && m.hora == salida) fin = &m;
  if (!fin) return false;
  const Marca* inicio = nullptr;
  for (const Marca& m : *marcas)
    if (m.tipo == "entrada" && m.ms < fin->ms && (!inicio || m.ms > inicio->ms)) inicio = &m;
  if (!inicio || inicio->hora != entrada) return false;
  const Json& minutos = miembro(d, "minutos");
  if (!minutos.is_number()) return false;
  const double esperados = std::max(0.0, std::round(static_cast<double>(fin->ms - inicio->ms) / 60000.0));
  return minutos.get<double>() == esperados;
}

}  // namespace

Resultado<Paso> reglas_checadas(bd::Conexion& c, ContextoLote& ctx, RevisionFila& r) {
  const Credenciales& cred = ctx.credenciales;
  if (cred.admin) return Paso::final_comun;
  if (!con_zona(ctx, "checador")) return rechazo(EN_EL_CHECADOR);
  // Both the entry as sent and the one it replaces must be the session employee's own.
  if (!cred.empleados.contains(texto_de(r.documento, "empleadoId"))) return rechazo(SOLO_LA_PROPIA);
  if (r.guardado && !cred.empleados.contains(texto_de(*r.guardado, "empleadoId"))) return rechazo(SOLO_LA_PROPIA);
  if (r.tabla == "checadas") {
    if (r.guardado) {
      if (!json_iguales(normalizar_documento(r.documento), normalizar_documento(*r.guardado)))
        return rechazo(MARCA_FIJA);
      return Paso::final_comun;
    }
    const std::int64_t hora = ms_de_fecha(texto_de(r.documento, "hora"));
    if (hora == 0 || std::llabs(hora - ctx.ahora()) > HOLGURA_MS) return rechazo(HORA_DISTINTA);
    return Paso::final_comun;
  }
  auto cuadra = jornada_de_las_marcas(c, r.documento);
  if (!cuadra) return fallo(std::move(cuadra.error()));
  if (!*cuadra) return rechazo(JORNADA_DISTINTA);
  return Paso::final_comun;
}

}  // namespace velantro
