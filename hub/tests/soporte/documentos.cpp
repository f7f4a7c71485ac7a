/*
 * Writes and reads test documents straight through the hub's database connection, turning database
 * errors into test failures.
 */
#include "soporte/documentos.hpp"

#include <gtest/gtest.h>

#include <string>

#include "bd/almacen.hpp"

namespace velantro::pruebas {

Hecho sembrar_documento(bd::Conexion& c, std::string_view tabla, std::string_view id, const Json& datos,
                        std::int64_t hora) {
  auto s = bd::preparar_de_tabla(c, bd::SQL_GUARDAR_DOCUMENTO, tabla);
  // A failed preparation is returned as the error, before anything is bound or run.
  if (!s) return std::unexpected(s.error());
  s->texto(1, id).texto(2, texto_canonico(datos)).entero(3, hora);
  return s->ejecutar();
}

void guardar_en(EstadoHub& hub, std::string_view tabla, std::string_view id, const Json& datos, std::int64_t hora) {
  auto r = hub.bd.con([&](bd::Conexion& c) { return sembrar_documento(c, tabla, id, datos, hora); });
  // Marks the test as failed but lets it continue.
  EXPECT_TRUE(r.has_value()) << tabla << " " << id << ": " << (r ? "" : r.error().mensaje);
}

std::optional<Json> leer_de(EstadoHub& hub, std::string_view tabla, std::string_view id) {
  auto d = hub.bd.con([&](bd::Conexion& c) { return bd::leer_documento(c, tabla, id); });
  EXPECT_TRUE(d.has_value()) << tabla << " " << id << ": " << (d ? "" : d.error().mensaje);
  // None stands for an absent document and for a failed read; only the failed read also fails the
  // test.
  return d ? *d : std::nullopt;
}

}  // namespace velantro::pruebas
