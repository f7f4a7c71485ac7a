// Shift close: the cut a device computed is checked against the register, sealed into the hash
// chain of the cuts, stored, and the shift's working documents are archived and emptied, all
// in one transaction. Also the check of the seal chain.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bd/operaciones.hpp"
#include "bd/sqlite.hpp"
#include "comun/error.hpp"
#include "comun/json.hpp"

namespace velantro {

// How far ahead of the hub's clock a cut's `fecha` may be (a tablet's clock a little fast).
inline constexpr std::int64_t ADELANTO_MAXIMO_CORTE_MS = 5 * 60 * 1000;

// Closes the open shift with the cut. The caller holds the database lock for the whole call;
// `ahora` is the close time of every row written; `encolar`: queue the close for the cloud.
// Result: the "cortes" upsert holding the sealed cut, then the "mesas" upsert and delete when
// tables were freed or removed. Errors carry the message for the device (store errors keep
// SQLite's); nothing of a failed close remains.
Resultado<std::vector<Operacion>> cerrar_turno_local(bd::Conexion& c, const Json& corte, bool encolar,
                                                     std::int64_t ahora);

// Refuses the close while a merged account of the shift still holds a line that is not
// cancelled; then checks the cut's count, total and amount per method against the paid
// accounts of the shift, and sets `diferenciaEfectivo` when the cut declares the counted cash.
Hecho revisar_totales(bd::Conexion& c, std::string_view turno_id, Json& corte);

// The `hash` of the sealed cut with the greatest `fecha`, or none.
Resultado<std::optional<std::string>> ultimo_sello(bd::Conexion& c);

// Sets `hashAnterior` and the seal `hash` of the cut in place.
void sellar_corte(Json& corte, std::string_view hash_anterior);

struct VerificacionSellos {
  std::vector<std::string> rotos;  // `fecha` of each sealed cut whose seal or link fails
  std::int64_t sellados = 0;       // sealed cuts that hold
};
// Walks the cuts in the order given (ascending `fecha`); unsealed cuts are skipped.
VerificacionSellos verificar_sellos(const std::vector<Json>& cortes);

}  // namespace velantro
