// POST /api/corte-automatico (the main register closes the shift at the set hour) and
// GET /api/cortes/verificar (the seal chain of every cut, checked again).
#pragma once
#include "estado/estado.hpp"
#include "http/http.hpp"

namespace velantro {

Respuesta api_corte_automatico(const Hub& hub, Peticion& p);
Respuesta api_cortes_verificar(const Hub& hub, Peticion& p);

}  // namespace velantro
