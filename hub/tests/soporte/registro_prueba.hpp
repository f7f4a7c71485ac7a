// A real registro.db in a private folder, with short ways to seed rows, read them back and
// build batches.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bd/almacen.hpp"
#include "bd/operaciones.hpp"
#include "reglas/aplicar.hpp"
#include "reglas/credenciales.hpp"
#include "soporte/carpeta_temporal.hpp"
#include "soporte/documentos.hpp"
#include "soporte/peticiones.hpp"

namespace velantro::pruebas {

// Fixed clock for batches: aplicar hands this instant to the rules, and cola expects it in the
// hora of each queued row.
inline constexpr std::int64_t HORA_LOTE = 1700000000000;  // 2023-11-14T22:13:20.000Z

inline Fila fila(std::string id, std::string_view datos) { return fila_nueva(std::move(id), J(datos)); }
// Same row with `antes` also filled in, for a batch that states which document it started from.
inline Fila fila(std::string id, std::string_view datos, std::string_view antes) {
  Fila f = fila_nueva(std::move(id), J(datos));
  f.antes = J(antes);
  return f;
}
// An upsert carries rows and leaves the id list empty; borrar does the reverse.
inline Operacion upsert(std::string tabla, std::vector<Fila> filas) {
  return Operacion{std::move(tabla), std::string(TIPO_UPSERT), std::move(filas), std::nullopt};
}
inline Operacion borrar(std::string tabla, std::vector<std::string> ids) {
  return Operacion{std::move(tabla), std::string(TIPO_DELETE), std::nullopt, std::move(ids)};
}

// Device rights as the LAN server would resolve them.
inline Credenciales con_zonas(std::initializer_list<std::string> zonas, bool admin = false) {
  Credenciales c;
  c.zonas = zonas;
  c.admin = admin;
  return c;
}
// Carries both the "admin" zone and the admin flag, since con_zonas leaves the flag false unless
// told otherwise.
inline Credenciales administrador() { return con_zonas({"admin"}, true); }
inline Credenciales comedor() { return con_zonas({"comedor"}); }
// Zones and the admin flag keep their defaults; only desde_caja varies.
inline Credenciales sin_sesion(bool desde_caja = false) {
  Credenciales c;
  c.desde_caja = desde_caja;
  return c;
}

class RegistroPrueba : public ::testing::Test {
 protected:
  void SetUp() override {
    auto r = bd::abrir_registro(carpeta.ruta());
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on an unopened
    // connection.
    ASSERT_TRUE(r.has_value()) << r.error().mensaje;
    c = std::move(*r);
  }

  // Seeds a row as a restore would, around the rules.
  void guardar(std::string_view tabla, std::string_view id, std::string_view datos, std::int64_t actualizado = 1) {
    // Writes straight through the connection without going through aplicar_ops, so a test can
    // start from rows that the rules might refuse. ASSERT here leaves only this helper, not the
    // calling test.
    auto r = sembrar_documento(c, tabla, id, J(datos), actualizado);
    ASSERT_TRUE(r.has_value()) << r.error().mensaje;
  }
  void ejecutar(std::string_view sql) {
    auto r = c.ejecutar(sql);
    ASSERT_TRUE(r.has_value()) << r.error().mensaje;
  }

  // None means the document is absent or the read failed; the failed read also marks the test as
  // failed.
  std::optional<Json> leer(std::string_view tabla, std::string_view id) {
    auto r = bd::leer_documento(c, tabla, id);
    EXPECT_TRUE(r.has_value()) << r.error().mensaje;
    return r ? *r : std::nullopt;
  }
  // First column of the first row, or -1 when the statement cannot be prepared or gives no row.
  std::int64_t entero(std::string_view sql) {
    auto s = c.preparar(sql);
    EXPECT_TRUE(s.has_value()) << s.error().mensaje;
    if (!s) return -1;
    auto f = s->paso();
    return f && *f ? s->columna_entero(0) : -1;
  }
  // Row total over bd::TABLAS; equal totals before and after a batch show that it added or removed
  // no rows on balance.
  std::int64_t filas_de_todo() {
    std::int64_t n = 0;
    for (auto t : bd::TABLAS) n += entero("select count(*) from " + std::string(t));
    return n;
  }
  std::vector<std::string> cola() {
    std::vector<std::string> v;
    auto s = c.preparar("select op, hora from cola_nube order by n");
    EXPECT_TRUE(s.has_value());
    // `s` does not change inside the loop, so the exit is the break, taken on the end of the rows
    // or a failed step.
    while (s) {
      auto f = s->paso();
      if (!f || !*f) break;
      EXPECT_EQ(s->columna_entero(1), HORA_LOTE);
      v.push_back(s->columna_texto(0).value_or("?"));
    }
    return v;
  }

  Resultado<ResultadoLote> aplicar(const std::vector<Operacion>& ops, const Credenciales& cred, bool encolar = false) {
    EntornoLote entorno;
    entorno.reloj = [] { return HORA_LOTE; };
    // Copied at call time, so a test must set the hook before calling aplicar.
    entorno.antes_de_descartable = antes_de_descartable;
    return aplicar_ops(c, ops, encolar, cred, entorno);
  }

  // Declared before the connection: members are destroyed in reverse order, so `c` goes away while
  // its folder still exists.
  CarpetaTemporal carpeta;
  bd::Conexion c;
  std::function<void(bd::Conexion&)> antes_de_descartable;
};

// Canonical text of a list of operations, to compare results in one line.
inline std::string texto_ops(const std::vector<Operacion>& ops) { return texto_canonico(ops_a_json(ops)); }

}  // namespace velantro::pruebas
