// GET and POST /api/panel: the owner's panel as the main register's settings screen sees it.
#pragma once
#include "estado/estado.hpp"
#include "http/http.hpp"

namespace velantro {

Respuesta api_panel_get(const Hub& hub, Peticion& p);
Respuesta api_panel_post(const Hub& hub, Peticion& p);

}  // namespace velantro
