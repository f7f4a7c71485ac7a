// POST /api/ops, the one write path of every device, and POST /api/sembrar, which seeds an empty
// register. Only the batch itself can fail a request; what follows a commit is best effort.
#pragma once
#include <cstddef>
#include <functional>
#include <vector>

#include "bd/operaciones.hpp"
#include "estado/estado.hpp"
#include "http/http.hpp"

namespace velantro {

inline constexpr std::size_t LARGO_MAXIMO_ID_LOTE = 64;

// After a committed batch, in this order: the live sessions of edited employees; when the batch
// wrote anything, the "ops" broadcast. Returns what follows, for the worker pool so the answer
// waits for none of them: the kitchen tickets, "estado" (only with a saved cloud) and the
// antifraud follow-up; empty when the batch wrote nothing.
std::function<void()> despues_del_lote(const Hub& hub, const std::vector<Operacion>& aplicadas, std::string_view de,
                                       bool encolar);

Respuesta api_ops(const Hub& hub, Peticion& p);
Respuesta api_sembrar(const Hub& hub, Peticion& p);

}  // namespace velantro
