// Operation records of a batch and their JSON forms: the record reader of request bodies, the
// list form of answers and broadcasts, and the cloud-queue text of one operation.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comun/error.hpp"
#include "comun/json.hpp"

namespace velantro {

inline constexpr std::string_view TIPO_UPSERT = "upsert";
inline constexpr std::string_view TIPO_DELETE = "delete";

// One row of an upsert. `antes` is the document as the sender last saw it.
struct Fila {
  std::string id;
  Json datos;
  std::optional<Json> antes;
};

// One operation. A list that is absent differs from an empty one.
struct Operacion {
  std::string tabla;
  std::string tipo;
  std::optional<std::vector<Fila>> filas;
  std::optional<std::vector<std::string>> ids;
};

// The body of a batch; `de` is the sending device ("" when not given). `id_lote` names the
// batch so that a resend applies once; it is kept as sent (none for absent or null) and the
// endpoint checks it, so a bad one is the endpoint's 400 and not the body rule's 422.
struct Ops {
  std::vector<Operacion> ops;
  std::string de;
  std::optional<Json> id_lote;
};

// A row the hub builds on its own account: never with `antes`.
Fila fila_nueva(std::string id, Json datos);

// Record readers over an already parsed value (the strict text reader refuses members given
// twice). An object or an array holding every member in declaration order (`Ops` takes 2 or 3
// elements, `idLote` being the optional last one); members not defined are ignored; `filas`, `ids` and `antes` given as
// null are absent. Messages: "missing field `x`", "invalid type: <found>, expected <what>", "invalid length <n>,
// expected <what>".
Resultado<Ops> ops_de_json(const Json& v);
Resultado<Operacion> operacion_de_json(const Json& v);
Resultado<Fila> fila_de_json(const Json& v);

// The list form of answers and broadcasts (written canonically by whoever writes it).
Json ops_a_json(const std::vector<Operacion>& ops);

// The `op` text of cola_nube: members in declaration order around canonical documents.
std::string op_nube_a_json(const Operacion& op);

}  // namespace velantro
