// Log entries the rules write themselves while they check a batch.
#pragma once
#include <string_view>

#include "bd/sqlite.hpp"
#include "comun/error.hpp"
#include "comun/json.hpp"
#include "reglas/contexto.hpp"

namespace velantro {

// Writes one entry of `tipo` about an account (`sujeto`) inside the batch's transaction, at most
// once per type and account in a batch, and lists it in `filas_extra`. A failed insert is
// dropped (the entry is lost, the batch goes on); the error result means only that the batch's
// transaction is gone, and then the batch must fail. `por` is what the device said: the entry
// names the session employee it matches (autor_de_sesion), and "—" when nothing names anyone.
// `extra`: members added to the entry's `datos` (they may replace `cuentaId`).
[[nodiscard]] Hecho anotar_bitacora(bd::Conexion& c, ContextoLote& ctx, std::string_view tipo, std::string_view sujeto,
                                    std::string_view por, std::string_view texto, std::string_view turno_id,
                                    const Json& extra);

}  // namespace velantro
