#include "http/http.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace velantro {
namespace {

struct CasoError {
  const char* nombre;
  Error error;
  unsigned estado;
  const char* cuerpo;
};

class ErrorDeLote : public ::testing::TestWithParam<CasoError> {};

TEST_P(ErrorDeLote, EstadoYCuerpo) {
  const auto& c = GetParam();
  const Respuesta r = error_lote(c.error);
  EXPECT_EQ(r.estado, c.estado);
  EXPECT_EQ(r.cuerpo, c.cuerpo);
  ASSERT_TRUE(r.tiene_cabecera("content-type"));
  EXPECT_EQ(*r.cabecera("content-type"), "application/json");
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ErrorDeLote,
    ::testing::Values(
        CasoError{"rechazo", Rechazo("Tu sesión terminó: vuelve a entrar con tu código"), 409,
                  R"({"error":"Tu sesión terminó: vuelve a entrar con tu código","rechazo":true})"},
        CasoError{"almacen", ErrorAlmacen("database is locked"), 500, R"({"error":"database is locked"})"},
        // A clash with what was already applied is no rule's refusal: the device must not drop it.
        CasoError{"lote_repetido", Conflicto("Ese idLote ya se usó para otros cambios"), 409,
                  R"({"error":"Ese idLote ya se usó para otros cambios"})"},
        CasoError{"general", Error("tabla desconocida: x"), 400, R"({"error":"tabla desconocida: x"})"},
        // Only the outermost message reaches the answer.
        CasoError{"envuelto", Error("fila sin id", Error("detalle interno")), 400, R"({"error":"fila sin id"})"},
        // Every other kind through the same mapping.
        CasoError{"sin_credencial", Error("Código no reconocido", ClaseError::sin_credencial), 401,
                  R"({"error":"Código no reconocido"})"},
        CasoError{"prohibido", Error("Solo Administración", ClaseError::prohibido), 403,
                  R"({"error":"Solo Administración"})"},
        CasoError{"conflicto", Error("No hay turno abierto", ClaseError::conflicto), 409,
                  R"({"error":"No hay turno abierto"})"},
        CasoError{"bloqueado", Error("Demasiados intentos", ClaseError::bloqueado), 429,
                  R"({"error":"Demasiados intentos"})"},
        CasoError{"otra_maquina", Error("Connection refused", ClaseError::otra_maquina), 502,
                  R"({"error":"Connection refused"})"},
        CasoError{"no_disponible", Error("No disponible todavía", ClaseError::no_disponible), 503,
                  R"({"error":"No disponible todavía"})"},
        CasoError{"no_encontrado", Error("No hay dueño registrado", ClaseError::no_encontrado), 404,
                  R"({"error":"No hay dueño registrado"})"},
        CasoError{"ocupado", Error("El hub está ocupado", ClaseError::ocupado), 503,
                  R"({"error":"El hub está ocupado"})"},
        // A fault of the hub: the client never reads its detail.
        CasoError{"interno", Error("vector::at /api/x?token=1", ClaseError::interno), 500,
                  R"({"error":"Error interno del hub"})"}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST(Respuestas, ErrorDeUnaClaseYSusMiembrosDeMas) {
  // Answered as another kind, the message is kept (and escaped).
  Respuesta r = respuesta_error(ClaseError::prohibido, Error("Sin permiso \"admin\"", ClaseError::rechazo));
  EXPECT_EQ(r.estado, 403u);
  EXPECT_EQ(r.cuerpo, R"({"error":"Sin permiso \"admin\""})");

  // Members beside "error" never replace it nor the refusal's mark.
  r = respuesta_error(ClaseError::prohibido, "Falta aprobar", Json{{"pendiente", true}, {"error", "otro"}});
  EXPECT_EQ(r.estado, 403u);
  EXPECT_EQ(r.cuerpo, R"({"error":"Falta aprobar","pendiente":true})");
  r = respuesta_error(ClaseError::rechazo, "No", Json{{"rechazo", false}});
  EXPECT_EQ(r.cuerpo, R"({"error":"No","rechazo":true})");

  r = respuesta_json(200, Json{{"z", 1}, {"a", 1.0}});
  EXPECT_EQ(r.cuerpo, R"({"a":1.0,"z":1})");
}

TEST(Respuestas, UnaRespuestaDiferidaQueLanzaEs500JsonConLasCabecerasDeLasCapas) {
  Respuesta r = diferir([](Entregar) { throw std::runtime_error("impresora /api/imprimir?token=x"); });
  r.poner_cabecera("x-capa", "si");
  Respuesta final;
  completar(std::move(r), [&](Respuesta f) { final = std::move(f); });
  EXPECT_EQ(final.estado, 500u);
  EXPECT_EQ(final.cuerpo, R"({"error":"Error interno del hub"})");
  EXPECT_EQ(*final.cabecera("content-type"), "application/json");
  ASSERT_TRUE(final.tiene_cabecera("x-capa"));
}

TEST(Respuestas, TextoPlano) {
  const Respuesta r = texto_plano(415, "Expected request with `Content-Type: application/json`");
  EXPECT_EQ(r.estado, 415u);
  EXPECT_EQ(r.cuerpo, "Expected request with `Content-Type: application/json`");
  EXPECT_EQ(*r.cabecera("Content-Type"), "text/plain; charset=utf-8");
}

TEST(Cabeceras, PonerReemplazaYBuscarIgnoraMayusculas) {
  Respuesta r;
  r.poner_cabecera("Cache-Control", "no-store");
  r.poner_cabecera("cache-control", "max-age=60");
  ASSERT_EQ(r.cabeceras.size(), 1u);
  EXPECT_EQ(r.cabeceras[0].first, "cache-control");
  EXPECT_EQ(*r.cabecera("CACHE-CONTROL"), "max-age=60");
  EXPECT_EQ(r.cabecera("etag"), nullptr);

  Peticion p;
  p.cabeceras = {{"x-sesion", "uno"}, {"x-sesion", "dos"}};
  ASSERT_NE(p.cabecera("x-sesion"), nullptr);
  EXPECT_EQ(*p.cabecera("x-sesion"), "uno");
  EXPECT_EQ(p.cabecera("x-permiso"), nullptr);
}

}  // namespace
}  // namespace velantro
