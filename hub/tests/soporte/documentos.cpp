#include "soporte/documentos.hpp"

#include <string>

#include "bd/almacen.hpp"

namespace velantro::pruebas {

Hecho sembrar_documento(bd::Conexion& c, std::string_view tabla, std::string_view id, const Json& datos,
                        std::int64_t hora) {
  auto s = bd::preparar_de_tabla(c, bd::SQL_GUARDAR_DOCUMENTO, tabla);
  if (!s) return std::unexpected(s.error());
  s->texto(1, id).texto(2, texto_canonico(datos)).entero(3, hora);
  return s->ejecutar();
}

}  // namespace velantro::pruebas
