// Three-way merge of a row: the sender's change since `antes` applied over the stored document.
#pragma once
#include "comun/json.hpp"

namespace velantro {

// S stored, A what the sender last saw, I what it sends now.
Json fusionar_tres(const Json& guardado, const Json& antes, const Json& entrante);

// After a merge: stock levels and order counters move by the sender's difference from the
// stored value, so two devices that both moved one both count.
void ajustar_contadores(Json& fusionado, const Json& guardado, const Json& antes, const Json& entrante);

}  // namespace velantro
