// The mailbox poller: reservation cancellations that customers make from the link in their mail
// wait at the vendor's web service; the hub fetches them while some confirmed reservation
// carries cancel keys, cancels the reservations whose key matches, logs and announces it, and
// acknowledges every entry it received.
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "comun/json.hpp"
#include "estado/estado.hpp"

namespace velantro {

// VELANTRO_BUZON_CADA_SEG: an unsigned 64-bit decimal with an optional leading "+" and nothing
// else; 0 is no pause. Missing or anything else: 120.
std::uint64_t periodo_buzon(const std::optional<std::string>& valor);

// The parsed `datos` that are objects with a non-empty array `clavesCancelar`, in order; texts
// that do not parse are passed over.
std::vector<Json> con_claves_cancelar(const std::vector<std::string>& filas);

// How one poll ended, for the tests and the log of the loop.
enum class FinBuzon {
  sin_candidatos,  // no confirmed reservation with keys: no request made
  sin_respuesta,   // reading the candidates or the request failed, or the answer is not JSON
  sin_entradas,    // no array `pendientes` (any status): nothing applied, no acknowledgement
  sin_aplicar,     // the batch failed: no notice, no acknowledgement
  confirmada,      // applied (or nothing to apply) and acknowledged
};

// One poll. The candidates are read under the database lock; the lock is released while the
// service answers (up to 12 s); each matched reservation is read again under the lock when the
// batch is applied, and only one still "confirmada" is cancelled, on that fresh document. The
// "📅" notices go out only after the batch was applied.
FinBuzon revisar_buzon_una_vez(EstadoHub& hub);

// The task: reads the period once, then sleeps a period and polls, until `alto`.
void revisar_buzon(Hub hub, std::stop_token alto);

}  // namespace velantro
