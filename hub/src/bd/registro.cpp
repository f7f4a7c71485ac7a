/*
 * Gathers the document tables into one register object and reads the log by hour. armar_registro
 * takes `ajustes` first, since without it there is no register, then the lists, `turno` and
 * `cortes`; a failed read drops what was gathered. The functions that receive a lock keep it for
 * the whole read, so no other holder can write in between.
 */
#include "bd/registro.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "bd/almacen.hpp"

namespace velantro {
namespace {

// json_extract gives NULL for an entry without `hora`, and SQLite puts NULL first in ascending
// order.
constexpr std::string_view SQL_BITACORA_EN_ORDEN =
    "select datos from bitacora order by json_extract(datos, '$.hora') asc";

// Every document of the table in the store's read order; a snapshot missing rows would look like
// a complete one, so a failed step is an error.
Resultado<std::vector<Json>> leer_tabla(bd::Conexion& c, std::string_view tabla) {
  auto s = bd::preparar_de_tabla(c, bd::SQL_LEER_TABLA, tabla);
  if (!s) return fallo(std::move(s.error()));
  return bd::todos_los_documentos(*s);
}

std::int64_t clave_orden(const Json& mesa) {
  if (!mesa.is_object()) return 0;
  auto it = mesa.find("orden");
  if (it == mesa.end()) return 0;
  // is_number_integer also holds for unsigned values, so these are tested first:
  // 9223372036854775808 would turn negative if read as signed, and counts 0 instead.
  if (it->is_number_unsigned()) {
    const auto u = it->get<std::uint64_t>();
    return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ? 0 : static_cast<std::int64_t>(u);
  }
  if (it->is_number_integer()) return it->get<std::int64_t>();
  return 0;
}

// The view points into the document's own string, so it must not be kept once `corte` is moved or
// changed.
std::string_view clave_fecha(const Json& corte) {
  if (!corte.is_object()) return {};
  auto it = corte.find("fecha");
  if (it == corte.end() || !it->is_string()) return {};
  return it->get_ref<const std::string&>();
}

Json como_lista(std::vector<Json> docs) {
  Json lista = Json::array();
  for (auto& d : docs) lista.push_back(std::move(d));
  return lista;
}

}  // namespace

void ordenar_mesas(std::vector<Json>& mesas) {
  std::ranges::stable_sort(mesas, [](const Json& a, const Json& b) { return clave_orden(a) < clave_orden(b); });
}

void ordenar_cortes(std::vector<Json>& cortes) {
  // The > puts the greatest text first and documents without a text `fecha` last; equal dates keep
  // their read order.
  std::ranges::stable_sort(cortes, [](const Json& a, const Json& b) { return clave_fecha(a) > clave_fecha(b); });
}

Resultado<std::optional<Json>> armar_registro(bd::Conexion& c) {
  auto ajustes = leer_tabla(c, "ajustes");
  if (!ajustes) return fallo(std::move(ajustes.error()));
  if (ajustes->empty()) return std::optional<Json>{};

  Json r = Json::object();
  r["rev"] = 1;
  r["ajustes"] = std::move(ajustes->front());
  for (auto tabla : bd::TABLAS_REGISTRO) {
    auto docs = leer_tabla(c, tabla);
    if (!docs) return fallo(std::move(docs.error()));
    if (tabla == "mesas") ordenar_mesas(*docs);
    r[std::string(tabla)] = como_lista(std::move(*docs));
  }
  auto turnos = leer_tabla(c, "turnos");
  if (!turnos) return fallo(std::move(turnos.error()));
  // With no row the key is still written, as null.
  r["turno"] = turnos->empty() ? Json(nullptr) : std::move(turnos->front());
  auto cortes = leer_tabla(c, "cortes");
  if (!cortes) return fallo(std::move(cortes.error()));
  ordenar_cortes(*cortes);
  r["cortes"] = como_lista(std::move(*cortes));
  return std::optional<Json>(std::move(r));
}

Resultado<std::optional<Json>> registro_con_candado(CandadoBd candado) {
  CandadoBd propio = std::move(candado);  // released when this returns, whatever happens
  return armar_registro(*propio);
}

Resultado<std::vector<Json>> bitacora_completa(CandadoBd candado) {
  CandadoBd propio = std::move(candado);
  // Declared after the lock and so destroyed before it: the statement goes back to the
  // connection's cache while the lock is still held.
  auto s = propio->preparar(SQL_BITACORA_EN_ORDEN);
  if (!s) return fallo(std::move(s.error()));
  return bd::documentos_de_consulta(*s);
}

}  // namespace velantro
