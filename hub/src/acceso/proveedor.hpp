// The vendor's technician: login by the installation's vendor password or by a service ticket
// signed by the vendor, and the two vendor actions (the owner's new code, the vendor password).
#pragma once
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "comun/error.hpp"
#include "estado/estado.hpp"
#include "http/http.hpp"

namespace velantro {

inline constexpr std::int64_t DURACION_PROVEEDOR_MS = 3600000;
inline constexpr std::size_t LARGO_MIN_CLAVE_PROVEEDOR = 10;

inline constexpr std::string_view MENSAJE_SIN_CLAVE_PROVEEDOR =
    "Esta caja todavía no tiene contraseña del proveedor: entra con un boleto de servicio";
inline constexpr std::string_view MENSAJE_PROVEEDOR_INCORRECTO = "Contraseña o boleto de servicio incorrecto";
inline constexpr std::string_view MENSAJE_SOLO_PROVEEDOR = "Solo el proveedor";

// POST /api/super for the client address `ip`: {"super": token, "tieneClave"} or the refusal.
// The attempt is counted before anything is checked; a success clears the count.
Respuesta entrar_proveedor(EstadoHub& hub, std::string_view clave, std::string_view boleto, const std::string& ip);

// Sets super_hash (a secret text) under the configuration lock and saves caja.json; a failed
// save keeps the value in memory and is the error.
Hecho guardar_clave_proveedor(EstadoHub& hub, std::string secreto);

// The owner's temporary code from 20 random bits: 6 digits, zero-padded; none for a value past
// 999999 (drawn again, so every code is equally likely).
std::optional<std::string> codigo_de_azar(std::uint32_t veinte_bits);

// "dueno": a new 6-digit code for the first owner employee, written with the hub's own rights;
// the owner's sessions end and the applied rows are broadcast. The code, or the answer to give.
std::expected<std::string, Respuesta> nuevo_codigo_dueno(EstadoHub& hub);

// POST /api/super/accion once the caller's rights are known.
Respuesta accion_proveedor(EstadoHub& hub, bool proveedor, std::string_view accion, std::string_view clave);

}  // namespace velantro
