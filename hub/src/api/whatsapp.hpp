// POST /api/whatsapp: a device sends one WhatsApp notice through the hub. Administración and the
// main register send any kind; a dining-room device only a reservation's confirmation or
// reminder, to a phone that a stored reservation has.
#pragma once
#include "estado/estado.hpp"
#include "http/http.hpp"

namespace velantro {

Respuesta api_whatsapp(const Hub& hub, Peticion& p);

}  // namespace velantro
