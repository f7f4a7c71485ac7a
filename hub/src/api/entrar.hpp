// POST /api/entrar (employee login by code) and POST /api/salir (end the listed sessions).
#pragma once
#include "estado/estado.hpp"
#include "http/http.hpp"

namespace velantro {

Respuesta api_entrar(const Hub& hub, Peticion& p);
Respuesta api_salir(const Hub& hub, Peticion& p);

}  // namespace velantro
