/*
 * Walks the phones of the stored reservations row by row and stops at the first match; a database
 * failure comes back as an error, never as "no match".
 */
#include "extras/reservaciones.hpp"

#include <utility>

#include "extras/whatsapp.hpp"

namespace velantro {
namespace {

constexpr std::string_view SQL_TELEFONOS_RESERVACIONES = "select json_extract(datos, '$.telefono') from reservaciones";

}  // namespace

Resultado<bool> telefonos_reservaciones(bd::Conexion& c, std::string_view telefono) {
  auto s = c.preparar(SQL_TELEFONOS_RESERVACIONES);
  if (!s) return fallo(std::move(s.error()));
  while (true) {
    auto f = s->paso();
    if (!f) return fallo(std::move(f.error()));
    if (!*f) return false;
    auto t = s->columna_texto(0);  // null or a number: skipped
    if (!t) continue;
    const std::string d = solo_digitos(*t);
    // "+52 55 1234 5678" becomes 525512345678, which ends with 5512345678.
    if (d.size() >= 10 && d.ends_with(telefono)) return true;
  }
}

}  // namespace velantro
