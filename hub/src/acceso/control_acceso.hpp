// The access layer in front of every route and the static files: Host and Origin checks, the
// device token, the main-register-only paths, `Acceso` for the handlers, and the policy header
// on HTML pages.
#pragma once
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.hpp"
#include "estado/estado.hpp"
#include "http/router.hpp"

namespace velantro {

// The host under which the desktop shell's web view serves its own pages.
inline constexpr std::string_view HOST_VISTA = "velantro.localhost";

inline constexpr std::string_view CSP_HTML =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob: https:; "
    "font-src 'self' data:; connect-src 'self' ws: wss: http: https:; worker-src 'self' blob:; frame-ancestors "
    "'none'; base-uri 'self'; form-action 'self'";

inline constexpr std::string_view MENSAJE_HOST = "Dirección no permitida";
inline constexpr std::string_view MENSAJE_ORIGEN = "Origen no permitido";
inline constexpr std::string_view MENSAJE_SIN_ENLACE = "Este aparato no está enlazado con la caja";
inline constexpr std::string_view MENSAJE_SOLO_CAJA = "Solo desde la caja principal";

// The layer, holding its own handle of the hub state.
Capa control_acceso(Hub hub);

// Replaces the devices the layer reads. Call it with the configuration lock held, after every
// change of Config.aparatos, with the list as changed. Every websocket is woken to look at the
// new list (one whose device is no longer approved closes). Gives the devices that were in the
// list before and are not approved now, for retirar_aparatos once the lock is released.
std::vector<std::string> publicar_aparatos(EstadoHub& hub, const std::vector<Aparato>& aparatos);

// Ends the staff sessions that logged in through these devices and saves the table. Takes the
// sessions and the database lock: never called with the configuration lock held.
void retirar_aparatos(EstadoHub& hub, const std::vector<std::string>& ids);

// The device is in the current list and approved.
bool aparato_aprobado(const std::vector<Aparato>& lista, std::string_view id);

// The current list; before the first publication it is published from the configuration.
std::shared_ptr<const std::vector<Aparato>> aparatos_vigentes(EstadoHub& hub);

}  // namespace velantro
