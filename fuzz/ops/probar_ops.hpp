// The batch reader over the strict reader's value. A batch it takes is written back in the list
// form of answers and read again, as an object and as a sequence, to the same batch; each
// operation's cloud-queue text is strict JSON that reads back to the same text.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "../veredicto.hpp"
#include "bd/operaciones.hpp"
#include "comun/json.hpp"

namespace velantro::fuzz {

namespace detalle {

inline bool mismo_lote(const std::optional<Json>& a, const std::optional<Json>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || json_iguales(*a, *b);
}

}  // namespace detalle

inline Veredicto probar_ops(std::string_view entrada) {
  const auto valor = leer_json_estricto(entrada);
  if (!valor) return rechazado();
  const auto ops = ops_de_json(*valor);
  if (!ops) return ops.error().mensaje.empty() ? roto("refused without a message") : rechazado();

  const Json lista = ops_a_json(ops->ops);
  Json como_objeto = {{"ops", lista}, {"de", ops->de}};
  Json como_secuencia = Json::array({lista, ops->de});
  if (ops->id_lote) {
    como_objeto["idLote"] = *ops->id_lote;
    como_secuencia.push_back(*ops->id_lote);
  }
  for (const Json* forma : {&como_objeto, &como_secuencia}) {
    const auto otra = ops_de_json(*forma);
    if (!otra) return roto("refused its own list form (" + otra.error().mensaje + "): " + texto_canonico(*forma));
    if (!json_iguales(ops_a_json(otra->ops), lista) || otra->de != ops->de ||
        !detalle::mismo_lote(otra->id_lote, ops->id_lote)) {
      return roto("the list form reads back as another batch: " + texto_canonico(*forma));
    }
  }

  for (const Operacion& op : ops->ops) {
    const std::string texto = op_nube_a_json(op);
    const auto leido = leer_json_estricto(texto);
    if (!leido) return roto("cloud-queue text is not JSON (" + leido.error().mensaje + "): " + texto);
    const auto otra = operacion_de_json(*leido);
    if (!otra) return roto("cloud-queue text is not an operation (" + otra.error().mensaje + "): " + texto);
    if (op_nube_a_json(*otra) != texto) return roto("cloud-queue text not stable: " + texto);
  }
  return aceptado();
}

}  // namespace velantro::fuzz
