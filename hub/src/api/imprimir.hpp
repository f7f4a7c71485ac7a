// POST /api/imprimir: relays a device's finished printer bytes, untouched, to a printer that is
// registered in the settings, and answers once the printer has taken them.
#pragma once
#include "estado/estado.hpp"
#include "http/http.hpp"
#include "impresion/tcp.hpp"

namespace velantro {

inline constexpr std::size_t MAX_BYTES_TICKET = 512 * 1024;

// Body {"ip", "puerto"?, "datos" (standard base64)}. The answer is deferred until the whole
// delivery (up to the printer's 4 s + 6 s, after the tickets queued before it for that printer).
Respuesta api_imprimir(const Hub& hub, Peticion& p);
// The same on other print queues than the hub's (tests).
Respuesta api_imprimir(const Hub& hub, Peticion& p, EnviarTcp enviar);

}  // namespace velantro
