/*
 * Answers the small questions the table rules ask: what is stored now, whether an amount or a
 * discount may be written, and who of the session stands behind an action. The plain document
 * reads hand a database failure back as an error, while the session lookup drops it and yields
 * fewer people. That lookup returns a sorted list, and the functions that pick an author or remove
 * repeated names rely on its order. The value tests touch no database.
 */
#include "reglas/ayudas.hpp"

#include <algorithm>
#include <cmath>

#include "bd/almacen.hpp"
#include "comun/texto.hpp"

namespace velantro {
namespace {

// No id is needed: closing a shift empties `turnos`, so the row found here is the open one.
constexpr std::string_view SQL_TURNO_ACTUAL = "select datos from turnos limit 1";
constexpr std::string_view SQL_TURNO_ARCHIVADO = "select count(*) from archivo_turnos where id = ?1";

}  // namespace

Resultado<std::optional<Json>> documento_por_id(bd::Conexion& c, std::string_view tabla, std::string_view id) {
  return bd::leer_documento(c, tabla, id);
}

Resultado<std::optional<Json>> turno_actual(bd::Conexion& c) {
  auto s = c.preparar(SQL_TURNO_ACTUAL);
  if (!s) return fallo(std::move(s.error()));
  auto fila = s->paso();
  if (!fila) return fallo(std::move(fila.error()));
  if (!*fila) return std::optional<Json>{};
  auto texto = s->columna_texto(0);
  if (!texto) return std::optional<Json>{};
  return bd::fila_de_consulta(std::move(*texto));
}

Resultado<bool> turno_archivado(bd::Conexion& c, std::string_view id) {
  auto s = c.preparar(SQL_TURNO_ARCHIVADO);
  if (!s) return fallo(std::move(s.error()));
  s->texto(1, id);
  auto fila = s->paso();
  if (!fila) return fallo(std::move(fila.error()));
  return *fila && s->columna_entero(0) > 0;
}

bool no_negativo(const Json& v) {
  if (v.is_null()) return true;
  if (!v.is_number()) return false;
  double d = v.get<double>();
  return std::isfinite(d) && (d >= 0.0);  // -0.0 >= 0.0 holds
}

// Text, null and negative numbers pass here; no_negativo is the test that refuses text and
// negatives.
bool importe_excesivo(const Json& v) { return v.is_number() && v.get<double>() > IMPORTE_MAXIMO; }

bool importe_admisible(const Json& v, const Json& guardado) {
  // With 2e12 stored, sending 2e12 again passes and 3e12 is refused.
  return !importe_excesivo(v) || json_iguales(v, guardado);
}

bool importes_admisibles(const Json& lista, const Json& guardada, std::string_view campo) {
  if (!lista.is_array()) return true;
  for (const Json& e : lista) {
    if (!importe_excesivo(miembro(e, campo))) continue;
    // The whole element must equal a stored one, not just its amount: an old element at 2e12 with
    // another member changed is refused. Its position in the list does not matter.
    if (!guardada.is_array() ||
        std::none_of(guardada.begin(), guardada.end(), [&](const Json& g) { return json_iguales(g, e); }))
      return false;
  }
  return true;
}

bool descuento_valido(const Json& v) {
  if (v.is_null()) return true;
  const Json& valor = miembro(v, "valor");
  double x = valor.is_number() ? valor.get<double>() : 0.0;
  if (!std::isfinite(x) || x < 0.0) return false;
  const Json& tipo = miembro(v, "tipo");
  if (tipo == "porcentaje") return x <= 100.0;
  return tipo == "monto";
}

bool pide_autorizacion(const Json& ajustes, std::string_view accion) {
  const Json& v = bd::valor_en_ruta(ajustes, {"seguridad", "pide", accion});
  return v.is_boolean() && v.get<bool>();
}

std::vector<EmpleadoEnSesion> empleados_en_sesion(bd::Conexion& c, ContextoLote& ctx) {
  std::vector<EmpleadoEnSesion> empleados;
  for (const auto& id : ctx.credenciales.empleados) {
    // False means the batch's transaction is gone. The list then comes back short, so a caller
    // must test `ctx.transaccion_perdida` before it trusts the result.
    if (!abrir_descartable(c, ctx)) break;
    auto d = documento_por_id(c, "empleados", id);
    if (!d) {
      if (!descartar_error(c, ctx, d.error())) break;
      continue;
    }
    if (!*d) continue;
    auto nombre = texto_de(**d, "nombre");
    if (!nombre.empty()) empleados.push_back({std::move(nombre), id});
  }
  // std::string compares as unsigned bytes.
  std::sort(empleados.begin(), empleados.end());
  return empleados;
}

std::vector<std::string> nombres_en_sesion(bd::Conexion& c, ContextoLote& ctx) {
  std::vector<std::string> nombres;
  for (auto& e : empleados_en_sesion(c, ctx)) nombres.push_back(std::move(e.nombre));
  // `unique` drops only equal neighbours, which is enough because the list comes sorted by name.
  nombres.erase(std::unique(nombres.begin(), nombres.end()), nombres.end());
  return nombres;
}

const EmpleadoEnSesion* empleado_nombrado(const std::vector<EmpleadoEnSesion>& sesion, std::string_view dicho) {
  const std::string buscado = nombre_normalizado(dicho);
  if (buscado.empty()) return nullptr;
  for (const auto& e : sesion)
    if (nombre_normalizado(e.nombre) == buscado) return &e;
  return nullptr;
}

// With Ana and Luis in the session, "Luis" gives Luis and his id, while "Pedro" gives Ana, her id
// and "Pedro" as `dijo`. With nobody in the session, "Pedro" is kept without an id.
Autor autor_de_sesion(const std::vector<EmpleadoEnSesion>& sesion, std::string_view dicho) {
  if (sesion.empty()) return {std::string(dicho), "", ""};
  if (const auto* e = empleado_nombrado(sesion, dicho)) return {e->nombre, e->id, ""};
  return {sesion.front().nombre, sesion.front().id, std::string(dicho)};
}

Json normalizar_documento(const Json& v) {
  if (!v.is_object()) return v;
  Json r = Json::object();
  for (const auto& [k, e] : v.items()) {
    // Members are normalised before they are tested, so {"a": {"b": null}} shrinks to {} and not
    // to {"a": {}}.
    Json n = normalizar_documento(e);
    if (n.is_null() || (n.is_object() && n.empty())) continue;
    r[k] = std::move(n);
  }
  return r;
}

}  // namespace velantro
