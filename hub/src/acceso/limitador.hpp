// The rate limiter: attempts counted per bucket and client address; too many within the window
// block that address in that bucket for a fixed number of minutes. Memory only.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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
