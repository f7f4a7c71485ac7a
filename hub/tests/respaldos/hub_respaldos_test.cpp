// A real hub on the loopback: the restore's vendor check on the request head, its larger body
// limit, and the backup scheduler's period from VELANTRO_RESPALDO_REVISAR_SEG.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "bd/almacen.hpp"
#include "comun/cripto.hpp"
#include "soporte/carga.hpp"
#include "soporte/documentos.hpp"
#include "soporte/hub_prueba.hpp"

namespace velantro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view TOKEN_SUPER = "token-del-tecnico";
constexpr std::size_t TRES_MIB = 3u * 1024 * 1024;

// {"registro": {"productos": [...]}} of a little over three MiB.
std::string restauracion_grande() {
  Json productos = Json::array();
  for (int i = 0; TRES_MIB > productos.size() * 1024; ++i)
    productos.push_back(Json{{"id", fmt::format("p{}", i)}, {"nombre", std::string(1000, 'x')}});
  return Json{{"registro", {{"productos", std::move(productos)}}}}.dump();
}

std::string cabeza(std::size_t largo, const std::string& extra = {}) {
  return "POST /api/restaurar HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(largo) + "\r\nExpect: 100-continue\r\n" + extra + "\r\n";
}

TEST(RestaurarEnRed, SinTokenDelProveedorNoSeLeeNiUnByteDelCuerpo) {
  pruebas::HubPrueba h;
  auto c = pruebas::ConexionHttp::abrir("127.0.0.1", h.puerto());
  ASSERT_TRUE(c);
  // Only the head is sent: the answer comes without the body, and without a 100 Continue.
  ASSERT_TRUE(c->enviar(cabeza(TRES_MIB)));
  auto r = c->leer_respuesta();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->estado, 403u);
  EXPECT_EQ(r->cuerpo, R"({"error":"Restaurar un respaldo lo hace el proveedor desde el Súper Admin"})");
  EXPECT_TRUE(c->cerrada_por_el_par());
}

TEST(RestaurarEnRed, ConElTokenAceptaMasDeDosMiB) {
  pruebas::HubPrueba h;
  h.estado().tokens_proveedor.con([&](auto& t) { t[sha256_hex(TOKEN_SUPER)] = h.estado().ahora() + 3'600'000; });
  const std::string cuerpo = restauracion_grande();
  ASSERT_GT(cuerpo.size(), 2u * 1024 * 1024);
  // Restoring 3 MiB is not what is timed here: on a loaded machine under ASan it outlasts 10 s.
  auto c = pruebas::ConexionHttp::abrir("127.0.0.1", h.puerto(), pruebas::con_carga(10s));
  ASSERT_TRUE(c);
  ASSERT_TRUE(c->enviar(cabeza(cuerpo.size(), "X-Super: " + std::string(TOKEN_SUPER) + "\r\n")));
  auto cont = c->leer_respuesta(true);
  ASSERT_TRUE(cont);
  EXPECT_EQ(cont->estado, 100u);
  ASSERT_TRUE(c->enviar(cuerpo));
  auto r = c->leer_respuesta();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->estado, 200u) << r->cuerpo;
  EXPECT_TRUE(r->cuerpo.starts_with(R"({"ok":true,"repuestas":)")) << r->cuerpo;

  // Every other route keeps its 2 MiB.
  auto o = h.pedir("POST", "/api/ops", cuerpo, {{"Content-Type", "application/json"}});
  ASSERT_TRUE(o);
  EXPECT_EQ(o->estado, 413u);
}

std::string meta(pruebas::HubPrueba& h, std::string_view k) {
  return h.estado().bd.con([&](bd::Conexion& c) { return bd::leer_meta(c, k).value_or(""); });
}

TEST(Programador, RevisaCadaPeriodoYSeDetieneAlMomento) {
  // Through the hub's own variables: no setenv while hub threads run.
  pruebas::HubPrueba h(
      [](OpcionesHub& o) { o.servicios.entorno->insert_or_assign("VELANTRO_RESPALDO_REVISAR_SEG", "1"); });
  h.estado().bd.con([&](bd::Conexion& c) {
    ASSERT_TRUE(pruebas::sembrar_documento(
                    c, "ajustes", "unico",
                    Json{{"funciones", {{"respaldoProgramado", true}}}, {"respaldoProg", {{"cadaHoras", 0}}}}, 1)
                    .has_value());
  });
  auto esperar_cambio = [&](const std::string& antes) {
    for (int i = 0; i < 40 && meta(h, "ultimo_respaldo") == antes; ++i) std::this_thread::sleep_for(100ms);
    return meta(h, "ultimo_respaldo");
  };
  const std::string primero = esperar_cambio("");
  ASSERT_FALSE(primero.empty());
  const std::string segundo = esperar_cambio(primero);
  EXPECT_NE(segundo, primero);
  EXPECT_FALSE(fs::is_empty(h.datos() / "respaldos"));
  h.detener();  // the task reads the variable once, when it starts

  // The default period is ten minutes; the stop still comes at once.
  pruebas::HubPrueba otro;
  const auto t0 = std::chrono::steady_clock::now();
  otro.detener();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, pruebas::con_carga(2s));
}

}  // namespace
}  // namespace velantro
