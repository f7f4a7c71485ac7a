// Paired devices: pairing by QR invitation or by the local key, a device's own status, and the
// main register's list and actions. Every change of Config.aparatos is published to the access
// layer under the configuration lock and saved to caja.json.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "comun/error.hpp"
#include "comun/json.hpp"
#include "estado/estado.hpp"
#include "http/http.hpp"

namespace velantro {

inline constexpr std::size_t MAX_APARATOS = 200;
// Devices waiting for approval at a time: a local key shared with the staff must not be a way
// to fill the list.
inline constexpr std::size_t MAX_APARATOS_PENDIENTES = 20;
inline constexpr std::size_t LARGO_NOMBRE_APARATO = 40;

inline constexpr std::string_view MENSAJE_QR_VENCIDO = "Ese código QR ya se usó o venció: pide uno nuevo en la caja";
inline constexpr std::string_view MENSAJE_SIN_CLAVE_LOCAL =
    "La caja todavía no tiene clave del local: enlaza este aparato con el QR de la caja";
inline constexpr std::string_view MENSAJE_CLAVE_INCORRECTA = "Clave del local incorrecta";
inline constexpr std::string_view MENSAJE_MAXIMO_APARATOS =
    "La caja ya tiene el máximo de aparatos enlazados: quita alguno en la caja";
inline constexpr std::string_view MENSAJE_DEMASIADOS_PENDIENTES =
    "Hay demasiados aparatos esperando aprobación en la caja";
inline constexpr std::string_view MENSAJE_ENLACE_NO_GUARDADO = "No se pudo guardar el enlace: intenta de nuevo";
inline constexpr std::string_view MENSAJE_FALTA_APROBAR =
    "Falta que alguien apruebe este aparato en la pantalla de la caja";

struct Enlazar {
  std::string clave;
  std::string invitacion;
  std::string nombre;
};

// POST /api/enlazar for the client address `ip`: {"token", "pendiente"} or the refusal.
Respuesta enlazar_aparato(EstadoHub& hub, const Enlazar& e, const std::string& ip);

// GET /api/sesion: {"ok": true}, 403 with `pendiente`, or 401 "sin enlace".
Respuesta estado_sesion(EstadoHub& hub, const Acceso& acceso);

// {"aparatos": [...]}: the list in its order, `visto` and `ip` from `vistos` where it has them.
Json lista_aparatos(EstadoHub& hub);

// The configuration writers: each changes the list under the configuration lock, publishes it
// and saves caja.json; a failed save leaves the change in memory and is the error.
Hecho aprobar_aparato(EstadoHub& hub, std::string_view id);
Hecho quitar_aparato(EstadoHub& hub, std::string_view id);
Hecho renombrar_aparato(EstadoHub& hub, std::string_view id, std::string_view nombre);
Hecho olvidar_aparatos(EstadoHub& hub);

// POST /api/aparatos: one of "aprobar", "rechazar", "quitar", "renombrar", "olvidar-todos", then
// the list; 400 "acción desconocida" for anything else; 500 when the save failed.
Respuesta accion_aparatos(EstadoHub& hub, std::string_view accion, std::string_view id, std::string_view nombre);

// 500 {"error": "No se pudo guardar la configuración: <causa>"}.
Respuesta error_guardar_config(const Error& e);

}  // namespace velantro
