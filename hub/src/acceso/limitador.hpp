// The rate limiter: attempts counted per bucket and client address; too many within the window
// block that address in that bucket for a fixed number of minutes. Memory only.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "estado/estado.hpp"
#include "http/http.hpp"

namespace velantro {

inline constexpr std::int64_t VENTANA_INTENTOS_MS = 900000;

struct Cubeta {
  std::string_view nombre;
  std::uint32_t limite;   // counted attempts within the window that start a block
  std::uint64_t minutos;  // length of the block
  std::string_view que;   // what the 429 message says there were too many of
};

inline constexpr Cubeta CUBETA_CODIGO{"codigo", 8, 5, "intentos"};
inline constexpr Cubeta CUBETA_ENLACE{"enlace", 5, 15, "intentos"};
inline constexpr Cubeta CUBETA_SUPER{"super", 5, 15, "intentos"};
inline constexpr Cubeta CUBETA_CORREO{"correo", 60, 10, "correos"};
inline constexpr Cubeta CUBETA_CORREO_COMEDOR{"correo-comedor", 60, 30, "correos"};
inline constexpr Cubeta CUBETA_WHATSAPP{"whatsapp", 60, 10, "mensajes"};
inline constexpr Cubeta CUBETA_WHATSAPP_COMEDOR{"whatsapp-comedor", 60, 30, "mensajes"};

// Beside each address: a request with an approved device token also counts on its device, one
// without (pairing, first run) on its IPv6 /64 with four times the limit, so neither a tablet that
// changes address nor a run of addresses of one network multiplies the attempts.
inline constexpr Cubeta CUBETA_CODIGO_RED{"codigo-red", 32, 5, "intentos"};
inline constexpr Cubeta CUBETA_ENLACE_RED{"enlace-red", 20, 15, "intentos"};

// One bucket a request counts in, and under which key (an address, "aparato:<id>", "red:<prefix>").
struct CuentaIntentos {
  Cubeta cubeta;
  std::string clave;
};
// "red:<first 8 bytes in hex>" for an IPv6 address (an IPv4-mapped one is IPv4); none otherwise.
std::optional<std::string> red_de(std::string_view ip);
// The buckets of `c` for a request from `ip`: the address; then the device when `aparato` is an
// approved device's id, else the /64 in `red`.
std::vector<CuentaIntentos> cuentas_de(const Cubeta& c, const Cubeta& red, std::string_view ip,
                                       const std::optional<std::string>& aparato_aprobado);
// The longest block left among them, rounded up to minutes; none when no bucket is blocked.
std::optional<std::int64_t> intentos_bloqueados(EstadoHub& hub, std::span<const CuentaIntentos> cuentas);
// One failed attempt in each.
void registrar_intento(EstadoHub& hub, std::span<const CuentaIntentos> cuentas);
// tomar_intento over several buckets at once: blocked in any, nothing is counted.
std::optional<std::int64_t> tomar_intento(EstadoHub& hub, std::span<const CuentaIntentos> cuentas);

// One code check over its buckets (cuentas_de: the address first). The address counts at once
// and a success clears it; the device or network bucket is reserved while the check runs, then
// a failure counts there and a success does not, and never clears it: a good code cannot reset
// what a tablet or a network has spent. Reservations count toward the limit, so parallel wrong
// codes never get past it. Unsettled (an early return) is a failure.
class IntentoCodigo {
 public:
  // The attempt, or the minutes of block left (nothing counted nor reserved).
  static std::variant<IntentoCodigo, std::int64_t> tomar(EstadoHub& hub, std::vector<CuentaIntentos> cuentas);
  IntentoCodigo(IntentoCodigo&& o) noexcept;
  IntentoCodigo& operator=(IntentoCodigo&&) = delete;
  ~IntentoCodigo();
  void exito();
  void fallo();

 private:
  IntentoCodigo(EstadoHub& hub, std::vector<CuentaIntentos> cuentas) : hub_(&hub), cuentas_(std::move(cuentas)) {}
  void cerrar(bool bien);
  EstadoHub* hub_;
  std::vector<CuentaIntentos> cuentas_;
};

// Minutes of block left, rounded up; none when not blocked.
std::optional<std::int64_t> intentos_bloqueados(EstadoHub& hub, std::string_view cubeta, std::string_view ip);
void registrar_intento(EstadoHub& hub, std::string_view cubeta, std::string_view ip, std::uint32_t limite,
                       std::uint64_t minutos);
void limpiar_intentos(EstadoHub& hub, std::string_view cubeta, std::string_view ip);

// The block check and the count of one attempt in one step, for handlers that count an attempt
// before examining the code (so parallel wrong codes never get past the limit): the minutes
// left when blocked (nothing counted), else none after counting. A success then clears.
std::optional<std::int64_t> tomar_intento(EstadoHub& hub, const Cubeta& c, std::string_view ip);

// "Demasiados <que>: espera <n> minuto(s)"
std::string mensaje_bloqueo(const Cubeta& c, std::int64_t minutos);
// 429 with that message.
Respuesta respuesta_bloqueo(const Cubeta& c, std::int64_t minutos);

}  // namespace velantro
