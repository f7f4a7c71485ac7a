// The vendor's web service as the hub reaches it: its base address, the mark of the hub's
// requests, the installation's Ed25519 signature and the signed mailbox request.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "comun/error.hpp"
#include "comun/json.hpp"
#include "comun/proveedor.hpp"
#include "estado/estado.hpp"
#include "http/saliente.hpp"

namespace velantro {

// The service's base, read at every call, the same for the mailbox, the panel push and /api/info:
// url_panel (VELANTRO_PANEL_URL without its trailing "/" characters, only slashes giving an
// empty base that every request fails on; else the configured address; else
// URL_SERVICIO_PREDETERMINADA).
std::string url_servicio(EstadoHub& hub);

inline constexpr std::string_view AGENTE_SERVICIO = "velantro-caja";
// Marks a request as the hub's (User-Agent "velantro-caja"). The panel push uses it; the
// mailbox requests carry no user agent.
saliente::Pedido& cliente_servicio(saliente::Pedido& pedido);

// The Ed25519 signature of the bytes in padded standard base64: always 88 characters.
std::string firmar(const LlaveFirma& llave, std::string_view bytes);

// PREFIJO_FIRMA_BUZON, the id, ":", ts in decimal, ":", the ids joined by "," (nothing after the
// last ":" without ids).
std::string texto_firmado_buzon(std::string_view id_instalacion, std::int64_t ts, std::span<const std::string> ids);

struct PeticionBuzon {
  std::string firma;
  std::string id;
  std::vector<std::string> ids;
  std::string llave;
  std::int64_t ts = 0;
};
PeticionBuzon peticion_buzon(const EstadoHub& hub, std::string_view id_instalacion, std::int64_t ts,
                             std::vector<std::string> ids);
// {"firma", "id", "ids", "llave", "ts"}, compact and sorted.
std::string texto_peticion_buzon(const PeticionBuzon& p);

// One signed mailbox request: POST {url_servicio}{ruta} with the PeticionBuzon of now (the hub's
// clock) and those ids, through a client with those options and no user agent. Any status is an
// answer; only a transport failure is an error. Blocks up to the options' limit.
Resultado<saliente::Contestacion> pedir_firmado(EstadoHub& hub, std::string_view id_instalacion,
                                                const saliente::Opciones& cliente, std::string_view ruta,
                                                std::vector<std::string> ids);

}  // namespace velantro
