// The owner's panel push loop: while the panel is on and has a key, the summary of the register
// is rebuilt now and then and pushed, signed, to the vendor's web service when it changed or a
// while has passed; each outcome lands in EstadoPanel, which GET /api/panel shows.
#pragma once
#include <chrono>
#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>

#include "comun/json.hpp"
#include "estado/estado.hpp"

namespace velantro {

inline constexpr std::string_view PANEL_RECHAZADO = "el servicio del panel rechazó el envío";

struct PeriodosPanel {
  std::chrono::milliseconds tick;
  std::chrono::milliseconds mirando;    // rebuild interval while the owner watches
  std::chrono::milliseconds sin_mirar;  // rebuild interval otherwise
  std::chrono::milliseconds reenvio;    // an unchanged summary is sent again after this
  std::chrono::milliseconds espera_falla;
};
// Normal: 3 s, 10 s, 45 s, 90 s, 30 s; fast (VELANTRO_PANEL_RAPIDO set): 100, 300, 600, 2000, 500 ms.
PeriodosPanel periodos_panel(bool rapido);

// The loop's own memory, never saved.
struct CicloPanel {
  std::string huella_enviada;     // sha256_hex of the summary text last accepted
  std::int64_t marca_armado = 0;  // the rebuild interval counts from here
  std::int64_t marca_envio = 0;   // the last accepted push
};

enum class PasoPanel { apagado, esperando, sin_registro, sin_cambios, aceptado, fallido };

// The signed text: compact {"codigoHash", "generado", "id", "resumen"}.
std::string cuerpo_panel(std::string_view codigo_hash, std::int64_t generado, std::string_view id, const Json& resumen);
// The push body {"cuerpo", "firma", "llave"}: the signature over the exact bytes of `cuerpo`.
std::string envio_panel(const EstadoHub& hub, const std::string& cuerpo);

// The summary of the register now: the snapshot under the database lock (released before the
// summary is built); none for an empty register or a failed read.
std::optional<Json> resumen_actual(EstadoHub& hub, std::int64_t ahora);

// One pass after the tick's sleep. Holds no lock across the request.
PasoPanel pasada_panel(EstadoHub& hub, CicloPanel& ciclo, const PeriodosPanel& periodos);

// The task: periods fixed at its start, a tick's sleep before every pass, until `alto`.
void enviar_panel(Hub hub, std::stop_token alto);

}  // namespace velantro
