// POST /api/enlazar (pair a device by QR invitation or local key) and GET /api/sesion (is this
// device paired and approved).
#pragma once
#include "estado/estado.hpp"
#include "http/http.hpp"

namespace velantro {

Respuesta api_enlazar(const Hub& hub, Peticion& p);
Respuesta api_sesion(const Hub& hub, Peticion& p);

}  // namespace velantro
