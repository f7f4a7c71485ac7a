// The backup routes: GET /api/respaldo (the download), POST /api/respaldo-ahora (a backup now,
// main register only) and POST /api/restaurar (the vendor's technician puts one back).
#pragma once
#include <cstddef>
#include <optional>

#include "estado/estado.hpp"
#include "http/http.hpp"

namespace velantro {

// A year of a busy register is far above the 2 MiB of other routes.
inline constexpr std::size_t LIMITE_CUERPO_RESTAURAR = 256u * 1024 * 1024;

Respuesta api_respaldo(const Hub& hub, Peticion& p);
Respuesta api_respaldo_ahora(const Hub& hub, Peticion& p);
Respuesta api_restaurar(const Hub& hub, Peticion& p);
// The restore's check on the request head, before any byte of its large body is read: the
// 403 without a live vendor token, else none.
std::optional<Respuesta> revisar_cabeza_restaurar(const Hub& hub, Peticion& p);

}  // namespace velantro
