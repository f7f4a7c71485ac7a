// POST /api/imprimir: relays a device's finished printer bytes, untouched, to a printer that is
// registered in the settings, and answers once the printer has taken them.
#pragma once
#include "estado/estado.hpp"
#include "http/http.hpp"

namespace velantro {

inline constexpr std::size_t MAX_BYTES_TICKET = 512 * 1024;

// Body {"ip", "puerto"?, "datos" (standard base64)}. Waits for the whole delivery (up to the
// printer's 4 s + 6 s), so it runs on a worker thread like every handler.
Respuesta api_imprimir(const Hub& hub, Peticion& p);

}  // namespace velantro
