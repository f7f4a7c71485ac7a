// GET /api/bitacora: the audit log read by time range, kind and count, newest first.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bd/sqlite.hpp"
#include "comun/error.hpp"
#include "comun/json.hpp"
#include "estado/estado.hpp"
#include "http/http.hpp"

namespace velantro {

inline constexpr std::int64_t LIMITE_BITACORA_PREDETERMINADO = 5000;
inline constexpr std::int64_t LIMITE_BITACORA_MAXIMO = 20000;

struct FiltroBitacora {
  std::string desde;  // `hora` >= desde, as text
  std::string hasta;  // `hora` <= hasta, as text
  std::string tipo;
  std::optional<std::int64_t> limite;
};

// The query string (not decoded yet) as the record; other keys are ignored. The error is the
// reader's detail: a key given twice, or a `limite` that is not a whole number.
Resultado<FiltroBitacora> filtro_de_consulta(std::string_view consulta);

// The entries that pass the filter, newest first, at most the clamped limit. Unreadable rows
// are left out and a failed step ends the list; a statement that cannot be prepared fails.
Resultado<std::vector<Json>> leer_bitacora(bd::Conexion& c, const FiltroBitacora& f);

Respuesta api_bitacora(const Hub& hub, Peticion& p);

}  // namespace velantro
