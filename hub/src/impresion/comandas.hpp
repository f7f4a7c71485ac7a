// Kitchen tickets: after each applied batch, the new pending items of every preparation station
// go to that station's network printer, one ticket per station, each on that printer's queue.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bd/operaciones.hpp"
#include "comun/json.hpp"
#include "estado/estado.hpp"
#include "impresion/tcp.hpp"

namespace date {
class time_zone;
}

namespace velantro {

struct OpcionesComandas {
  EnviarTcp enviar;  // where the tickets go; none: the hub's print queues
  LimitesImpresion limites;
  const date::time_zone* zona = nullptr;  // the zone of the tickets' date; none: this computer's
};

// Called once per applied batch. Reads the settings and the stations (only when the batch has
// pending items), queues one ticket per station and returns without waiting for any of them.
// A failed print reaches every device as an "aviso"; nothing here can fail the batch.
void imprimir_comandas(const Hub& hub, std::span<const Operacion> operaciones);
void imprimir_comandas(const Hub& hub, std::span<const Operacion> operaciones, const OpcionesComandas& opciones);

// The steps, exposed for their tests.

// `estado` "pendiente", `cancelado` not true and `impreso` absent or null.
bool filtro_pendiente(const Json& datos);

struct CursorPendientes {
  std::size_t operacion = 0;
  std::size_t fila = 0;
};
// The next pending item of the upserts on `pedidos`, from the cursor on; null when none is left.
const Json* siguiente_pedido_pendiente(std::span<const Operacion> operaciones, CursorPendientes& cursor);

// The pending items whose `estacionId` is a text equal to the id, in their order.
std::vector<const Json*> pedidos_de_estacion(const std::vector<const Json*>& pendientes, std::string_view estacion_id);

// Stable sort by (`mesaNombre`, `cuentaNombre`), absent members as empty texts, bytewise.
void ordenar_comandas(std::vector<const Json*>& pedidos);

// 32 for an `ancho` text of 0 to 79, 48 for 80 to 255 and for anything else.
std::size_t columnas_de_ancho(const Json& impresora);

// "{dd}/{mm}/{yyyy} {HH}:{MM}" of the instant in the zone (this computer's when null).
std::string fecha_comanda(std::int64_t ms, const date::time_zone* zona);

// The ticket bytes of one station: header, date, items in ticket order, buzzer and cut.
std::vector<std::uint8_t> armar_comanda(const Json& estacion, std::size_t columnas,
                                        const std::vector<const Json*>& pedidos, std::string_view fecha);

// One ticket to send: the printer's address and the bytes.
// A registered printer's port: its `puerto` when a non-negative integer (low 16 bits), else 9100.
inline constexpr std::uint16_t PUERTO_IMPRESORA = 9100;
std::uint16_t puerto_de(const Json& impresora);

struct Comanda {
  std::string ip;
  std::uint16_t puerto = PUERTO_IMPRESORA;
  std::vector<std::uint8_t> bytes;
};

// The tickets of one batch, in station order: which stations print, on which printer and what.
// `zonas` are the zone texts of the open connections (a station is watched when one equals its id).
std::vector<Comanda> planear_comandas(const std::vector<const Json*>& pendientes, const Json& ajustes,
                                      const std::vector<Json>& estaciones, const std::vector<std::string>& zonas,
                                      std::string_view fecha);

// One ticket on its printer's queue: a single sending attempt; a failure becomes the "🖨️"
// notice (sent from the worker pool).
void imprimir_comanda(const Hub& hub, Comanda comanda, const LimitesImpresion& limites, const EnviarTcp& enviar);
// The hub's print queues (without a runtime every send ends at once as not answered).
EnviarTcp colas_de(const Hub& hub);

}  // namespace velantro
