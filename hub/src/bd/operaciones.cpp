/*
 * Reads batch records out of parsed JSON and writes them back in two forms. ops_de_json hands each
 * element of its list to operacion_de_json, which hands each row to fila_de_json; the first
 * failure stops the reading and only its error comes back, never a half-filled record. The readers
 * look at members through pointers into the caller's value and copy what they keep. On the way
 * out, ops_a_json builds a JSON value and op_nube_a_json a text, both leaving out an absent list
 * and writing an empty one as [].
 */
#include "bd/operaciones.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace velantro {
namespace {

// The members of one record, whichever form it came in. `nullptr` marks a member not given.
template <std::size_t N>
Resultado<std::array<const Json*, N>> miembros(const Json& v, const std::array<std::string_view, N>& nombres,
                                               std::string_view registro) {
  // Starts with every pointer null, so a name not found stays null. A member given as JSON null
  // gets a real pointer instead, which lets callers tell the two apart. The pointers look into `v`
  // and are good only while it lives unchanged.
  std::array<const Json*, N> m{};
  if (v.is_object()) {
    for (std::size_t i = 0; i < N; ++i) {
      auto it = v.find(nombres[i]);
      if (it != v.end()) m[i] = &*it;
    }
    return m;
  }
  if (v.is_array()) {
    // The sequence form holds every member, the optional ones included.
    if (v.size() != N)
      return fallo("invalid length " + std::to_string(v.size()) + ", expected " + std::string(registro) + " with " +
                   std::to_string(N) + " elements");
    for (std::size_t i = 0; i < N; ++i) m[i] = &v[i];
    return m;
  }
  return tipo_invalido(v, registro);
}

std::unexpected<Error> falta(std::string_view nombre) { return fallo("missing field `" + std::string(nombre) + "`"); }

// A JSON null is present but not a string, so it fails as an invalid type and not as a missing
// field.
Resultado<std::string> texto_requerido(const Json* v, std::string_view nombre) {
  if (!v) return falta(nombre);
  if (!v->is_string()) return tipo_invalido(*v, "a string");
  return v->get<std::string>();
}

// Order counts in these lists: the array form is matched to the names by position, and the readers
// unpack the pointers in the same order. Moving a name means changing its reader's structured
// binding too.
constexpr std::array<std::string_view, 3> MIEMBROS_FILA{"id", "datos", "antes"};
constexpr std::array<std::string_view, 4> MIEMBROS_OPERACION{"tabla", "tipo", "filas", "ids"};
constexpr std::array<std::string_view, 3> MIEMBROS_OPS{"ops", "de", "idLote"};

Json fila_a_json(const Fila& f) {
  Json j = Json::object();
  j["id"] = f.id;
  j["datos"] = f.datos;
  if (f.antes) j["antes"] = *f.antes;
  return j;
}

}  // namespace

Fila fila_nueva(std::string id, Json datos) { return Fila{std::move(id), std::move(datos), std::nullopt}; }

Resultado<Fila> fila_de_json(const Json& v) {
  auto m = miembros(v, MIEMBROS_FILA, "struct Fila");
  if (!m) return fallo(std::move(m.error()));
  auto [id, datos, antes] = *m;
  Fila f;
  auto t = texto_requerido(id, "id");
  if (!t) return fallo(std::move(t.error()));
  f.id = std::move(*t);
  // Only absence fails: {"id":"7","datos":null} gives a row whose `datos` is null, while
  // {"id":"7"} is refused.
  if (!datos) return falta("datos");
  f.datos = *datos;
  if (antes && !antes->is_null()) f.antes = *antes;
  return f;
}

// Checks shapes only: `tabla` and `tipo` may be any text, and both lists, one or neither may be
// given.
Resultado<Operacion> operacion_de_json(const Json& v) {
  auto m = miembros(v, MIEMBROS_OPERACION, "struct Operacion");
  if (!m) return fallo(std::move(m.error()));
  auto [tabla, tipo, filas, ids] = *m;
  Operacion op;
  auto t = texto_requerido(tabla, "tabla");
  if (!t) return fallo(std::move(t.error()));
  op.tabla = std::move(*t);
  t = texto_requerido(tipo, "tipo");
  if (!t) return fallo(std::move(t.error()));
  op.tipo = std::move(*t);
  // An empty list still sets `filas`, to a vector of no rows; null leaves it unset.
  if (filas && !filas->is_null()) {
    if (!filas->is_array()) return tipo_invalido(*filas, "a sequence");
    std::vector<Fila> lista;
    lista.reserve(filas->size());
    for (const auto& e : *filas) {
      auto f = fila_de_json(e);
      if (!f) return fallo(std::move(f.error()));
      lista.push_back(std::move(*f));
    }
    op.filas = std::move(lista);
  }
  if (ids && !ids->is_null()) {
    if (!ids->is_array()) return tipo_invalido(*ids, "a sequence");
    std::vector<std::string> lista;
    lista.reserve(ids->size());
    for (const auto& e : *ids) {
      if (!e.is_string()) return tipo_invalido(e, "a string");
      lista.push_back(e.get<std::string>());
    }
    op.ids = std::move(lista);
  }
  return op;
}

Resultado<Ops> ops_de_json(const Json& v) {
  // miembros would insist on three elements, so the array form is unpacked here. With two, m[2]
  // stays null and the batch id ends up absent.
  std::array<const Json*, MIEMBROS_OPS.size()> m{};
  if (v.is_array()) {
    // The sequence form may leave out the batch id, which came later than the other two.
    if (v.size() != 2 && v.size() != 3)
      return fallo("invalid length " + std::to_string(v.size()) + ", expected struct Ops with 2 or 3 elements");
    for (std::size_t i = 0; i < v.size(); ++i) m[i] = &v[i];
  } else {
    // A value that is neither array nor object also comes this way, and gets its type error from
    // miembros.
    auto r = miembros(v, MIEMBROS_OPS, "struct Ops");
    if (!r) return fallo(std::move(r.error()));
    m = *r;
  }
  auto [lista, de, id_lote] = m;
  Ops ops;
  if (!lista) return falta("ops");
  if (!lista->is_array()) return tipo_invalido(*lista, "a sequence");
  ops.ops.reserve(lista->size());
  for (const auto& e : *lista) {
    auto op = operacion_de_json(e);
    if (!op) return fallo(std::move(op.error()));
    ops.ops.push_back(std::move(*op));
  }
  // Optional, but when given it must be a text: null is refused.
  if (de) {
    if (!de->is_string()) return tipo_invalido(*de, "a string");
    ops.de = de->get<std::string>();
  }
  if (id_lote && !id_lote->is_null()) ops.id_lote = *id_lote;
  return ops;
}

Json ops_a_json(const std::vector<Operacion>& ops) {
  Json lista = Json::array();
  for (const auto& op : ops) {
    Json j = Json::object();
    j["tabla"] = op.tabla;
    j["tipo"] = op.tipo;
    if (op.filas) {
      Json filas = Json::array();
      for (const auto& f : *op.filas) filas.push_back(fila_a_json(f));
      j["filas"] = std::move(filas);
    }
    if (op.ids) j["ids"] = *op.ids;
    lista.push_back(std::move(j));
  }
  return lista;
}

// A "delete" on "mesas" with ids 3 and 4 gives {"tabla":"mesas","tipo":"delete","ids":["3","4"]}.
std::string op_nube_a_json(const Operacion& op) {
  // Written by hand: the queue text keeps the record's member order, which a JSON value would sort.
  std::string t = "{\"tabla\":";
  escribir_texto_json(t, op.tabla);
  t += ",\"tipo\":";
  escribir_texto_json(t, op.tipo);
  if (op.filas) {
    t += ",\"filas\":[";
    bool primera = true;
    for (const auto& f : *op.filas) {
      if (!primera) t += ',';
      primera = false;
      t += "{\"id\":";
      escribir_texto_json(t, f.id);
      t += ",\"datos\":";
      t += texto_canonico(f.datos);
      if (f.antes) {
        t += ",\"antes\":";
        t += texto_canonico(*f.antes);
      }
      t += '}';
    }
    t += ']';
  }
  if (op.ids) {
    t += ",\"ids\":[";
    bool primero = true;
    for (const auto& id : *op.ids) {
      if (!primero) t += ',';
      primero = false;
      escribir_texto_json(t, id);
    }
    t += ']';
  }
  t += '}';
  return t;
}

}  // namespace velantro
