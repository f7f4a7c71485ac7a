// A write while a device loads a 64 MB register: the snapshot is read off the write path, so the
// write is answered in about its usual time. Real-time limits: plain tree only.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "comun/cripto.hpp"
#include "soporte/caja_prueba.hpp"
#include "soporte/hub_prueba.hpp"

namespace velantro {
namespace {

using namespace pruebas;
using namespace std::chrono_literals;
using Reloj = std::chrono::steady_clock;

constexpr std::string_view TOKEN_CARGA = "sesion-de-carga";

// Takes the median of 15 writes on a quiet hub, then writes while another thread downloads the
// register, and compares the slowest of those with the median.
TEST(InstantaneaGrande, UnaEscrituraNoEsperaAQueSeLeaElRegistro) {
#ifdef VELANTRO_SANITIZE
  GTEST_SKIP() << "a 64 MB snapshot against wall-time limits needs the plain build";
#endif
  const std::int64_t ahora = AHORA_PRUEBA;
  HubPrueba caja([&](OpcionesHub& o) { o.reloj = [ahora] { return ahora; }; });
  caja.estado().sesiones.con([&](auto& t) {
    // Sessions are stored under the hash of the token, while the request sends the token itself.
    // The hub's clock is fixed, so the expiry an hour ahead is never reached.
    t[sha256_hex(TOKEN_CARGA)] = SesionEmp{"e-ana", "Ana", {"admin"}, true, ahora + 3'600'000};
  });
  caja.guardar("ajustes", "unico", Json{{"negocio", {{"nombre", "La Fonda"}}}});
  // 16,000 closed accounts of 4 KB: a year's register is of this size.
  caja.estado().bd.con([](bd::Conexion& c) {
    // One transaction for all the rows: a commit for each of the 16,000 would make the setup very
    // slow.
    auto t = bd::Transaccion::iniciar(c, bd::ModoTransaccion::inmediata);
    ASSERT_TRUE(t.has_value());
    auto s = c.preparar("insert into cuentas (id, datos, actualizado) values (?1, ?2, 0)");
    ASSERT_TRUE(s.has_value());
    const std::string relleno(4000, 'x');
    for (int i = 0; i < 16'000; ++i) {
      const std::string id = fmt::format("c{}", i);
      s->texto(1, id).texto(2, texto_canonico(Json{{"id", id}, {"estado", "cerrada"}, {"nota", relleno}}));
      ASSERT_TRUE(s->ejecutar().has_value());
      // The statement is reused, and SQLite wants it reset before new values are bound.
      s->reiniciar();
    }
    ASSERT_TRUE(t->confirmar().has_value());
  });

  int n = 0;
  auto escribir = [&] {
    const std::string id = fmt::format("i{}", n++);
    const Json cuerpo{
        {"ops", Json::array({Json{{"tabla", "insumos"},
                                  {"tipo", "upsert"},
                                  {"filas", Json::array({Json{{"id", id}, {"datos", {{"existencia", 1}}}}})}}})},
        {"de", "tableta-1"}};
    // The time covers the whole request, from sending it to having the answer. Each call writes a
    // new id, so no write touches an earlier row.
    const auto t0 = Reloj::now();
    auto r = caja.pedir("POST", "/api/ops", cuerpo.dump(),
                        {{"content-type", "application/json"}, {"x-sesion", std::string(TOKEN_CARGA)}});
    EXPECT_TRUE(r && r->estado == 200u) << (r ? r->cuerpo : "sin respuesta");
    return std::chrono::duration<double, std::milli>(Reloj::now() - t0).count();
  };
  std::vector<double> quietas;
  for (int i = 0; i < 15; ++i) quietas.push_back(escribir());
  std::ranges::sort(quietas);
  // Element 7 of the 15 sorted times; a single slow write does not move it.
  const double mediana = quietas[quietas.size() / 2];

  std::atomic<bool> leyendo = true;
  std::size_t bytes = 0;
  std::thread dispositivo([&] {
    auto r = caja.pedir("GET", "/api/registro");
    // bytes needs no atomic: it is written before the thread ends and read after the join.
    if (r && r->estado == 200u) bytes = r->cuerpo.size();
    leyendo = false;
  });
  // Gives the download time to start, so the first measured write falls within it.
  std::this_thread::sleep_for(20ms);
  std::vector<double> durante;
  while (leyendo || durante.size() < 3) {
    // Read before the write, so that a write begun during the download counts even if the download
    // ends meanwhile.
    const bool antes = leyendo;
    const double ms = escribir();
    if (antes) durante.push_back(ms);
    // Once the download is over no more samples can be added, and without this exit the loop would
    // wait for a third one forever.
    if (!leyendo && durante.size() < 3) break;
  }
  dispositivo.join();
  // The filler alone is 16,000 × 4,000 = 64,000,000 bytes, so a larger body shows that the
  // accounts were really sent.
  ASSERT_GT(bytes, 64'000'000u);
  ASSERT_FALSE(durante.empty()) << "the snapshot ended before any write";
  const double peor = *std::ranges::max_element(durante);
  std::printf("escritura: mediana quieta %.1f ms, peor durante la carga %.1f ms (%zu escrituras), registro %zu bytes\n",
              mediana, peor, durante.size(), bytes);
  // The floor of 400 ms absorbs noise on a fast machine: a median of 10 ms gives 80 and the limit
  // stays at 400, while 60 ms raises it to 480.
  EXPECT_LT(peor, std::max(8 * mediana, 400.0));
}

}  // namespace
}  // namespace velantro
