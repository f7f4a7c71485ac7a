// POST /api/correo: a device sends a mail through the hub, which holds the mail settings.
// Administración, the vendor's technician and the main register send any mail; a dining-room
// device only a reservation's confirmation to the one address a stored reservation has.
#pragma once
#include <cstddef>
#include <optional>

#include "estado/estado.hpp"
#include "http/http.hpp"

namespace velantro {

// Six attachments of up to 12,000,000 base64 bytes each, with their JSON around them.
inline constexpr std::size_t LIMITE_CUERPO_CORREO = 80u * 1024 * 1024;

Respuesta api_correo(const Hub& hub, Peticion& p);
// On the request head: a caller who is not privileged gets the ordinary 2 MiB body limit, so
// only the register, an administrator or the vendor make the hub hold a large body.
std::optional<Respuesta> revisar_cabeza_correo(const Hub& hub, Peticion& p);

}  // namespace velantro
