// A real velantro-hub process under clients that try to fill its memory: a websocket page that
// floods 64 KiB messages, and unpaired tablets that send 2 MiB bodies. The hub's resident
// memory is sampled all along; afterwards SIGTERM must stop it at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "soporte/carga.hpp"
#include "soporte/carpeta_temporal.hpp"
#include "soporte/cliente_http.hpp"
#include "soporte/cliente_ws.hpp"
#include "soporte/proceso.hpp"
#include "soporte/red_aislada.hpp"

namespace velantro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using pruebas::Proceso;
using Reloj = std::chrono::steady_clock;

constexpr std::size_t MIB = 1024 * 1024;

// The highest resident memory seen while `carga` runs, sampled every 100 ms.
template <class F>
std::size_t pico_durante(const Proceso& p, F&& carga) {
  std::atomic<bool> corriendo{true};
  std::size_t pico = p.memoria().value_or(0);
  std::thread muestras([&] {
    while (corriendo) {
      pico = std::max(pico, p.memoria().value_or(0));
      std::this_thread::sleep_for(100ms);
    }
  });
  carga();
  corriendo = false;
  muestras.join();
  return std::max(pico, p.memoria().value_or(0));
}

class Memoria : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(pruebas::programa_hub())) << "falta construir " << pruebas::programa_hub();
    auto p = pruebas::lanzar_hub(hub, tmp.ruta());
    ASSERT_TRUE(p) << pruebas::Proceso::leer_todo(hub.errores);
    puerto = *p;
    ASSERT_TRUE(pruebas::pedir_http("127.0.0.1", puerto, "GET", "/api/info"));
    inicio = hub.memoria().value_or(0);
    ASSERT_GT(inicio, 0u);
  }

  // SIGTERM stops the hub within 2 s, cleanly.
  void detener_pronto() {
    ASSERT_EQ(::kill(hub.pid, SIGTERM), 0);
    const auto antes = Reloj::now();
    const int estado = hub.esperar_fin(30s);
    ASSERT_NE(estado, -1) << "no terminó";
    EXPECT_LT(Reloj::now() - antes, pruebas::con_carga(2s));
    EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << estado;
  }

  pruebas::CarpetaTemporal tmp;
  Proceso hub;
  std::uint16_t puerto = 0;
  std::size_t inicio = 0;
};

// 20 s of 64 KiB zone messages as fast as the socket takes them. The hub reads the next message
// only once it handled the last; a flood it closes (1008, when the hub handles more than 50 a
// second) is opened again at once.
TEST_F(Memoria, UnaPaginaQueInundaElWebsocketNoLlenaLaMemoria) {
#ifdef VELANTRO_SANITIZE
  GTEST_SKIP() << "AddressSanitizer holds freed memory in its quarantine: the resident size says nothing here";
#endif
  const std::string mensaje = [] {
    std::string m = R"({"t":"zona","zona":")";
    m += std::string(64 * 1024 - m.size() - 2, 'z');
    return m + "\"}";
  }();
  ASSERT_EQ(mensaje.size(), 64u * 1024);
  unsigned enviados = 0;
  const std::size_t pico = pico_durante(hub, [&] {
    const auto fin = Reloj::now() + 20s;
    while (Reloj::now() < fin) {
      auto c = pruebas::ClienteWs::abrir("127.0.0.1", puerto, "/ws");
      ASSERT_TRUE(c);

      bool abierta = true;
      while (abierta && Reloj::now() < fin) {
        for (int i = 0; i < 16 && abierta; ++i) abierta = c->enviar_texto(mensaje) && ++enviados;
        // Frames from the hub (greeting, pings, its close) while sending.
        while (auto m = c->leer_marco(5ms)) {
          if (m->tipo != pruebas::MarcoWs::Tipo::cierre) continue;
          c->enviar_cierre();
          abierta = false;
          break;
        }
      }
    }
  });
  EXPECT_GT(enviados, 100u);
  EXPECT_LT(pico, inicio + 50 * MIB) << "from " << inicio / MIB << " MiB to " << pico / MIB << " MiB";
  detener_pronto();
}

// 300 tablets that were never paired, each announcing and sending 2 MiB: every one is answered
// 401 on its head alone, and no body is held.
TEST_F(Memoria, TabletasSinEnlazarNoHacenQueElHubGuardeSusCuerpos) {
#ifdef VELANTRO_SANITIZE
  GTEST_SKIP() << "AddressSanitizer holds freed memory in its quarantine: the resident size says nothing here";
#endif
  auto red = pruebas::RedAislada::crear();
  if (!red) GTEST_SKIP() << "network namespaces unavailable here (needs root and ip)";
  constexpr int TABLETAS = 300;
  constexpr std::size_t CUERPO = 2 * MIB;
  auto conexiones = red->en_la_tableta([&] {
    std::vector<pruebas::ConexionHttp> v;
    for (int i = 0; i < TABLETAS; ++i)
      if (auto c = pruebas::ConexionHttp::abrir(red->ip_caja(), puerto)) v.push_back(std::move(*c));
    return v;
  });
  ASSERT_EQ(conexiones.size(), static_cast<std::size_t>(TABLETAS));

  const std::string cabeza = "POST /api/ops HTTP/1.1\r\nHost: " + red->ip_caja() + ":" + std::to_string(puerto) +
                             "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(CUERPO) +
                             "\r\n\r\n";
  const std::string cuerpo(CUERPO, ' ');
  std::atomic<int> con_401{0};
  const std::size_t pico = pico_durante(hub, [&] {
    std::vector<std::thread> hilos;
    for (auto& c : conexiones)
      hilos.emplace_back([&] {
        if (!c.enviar(cabeza)) return;
        // The answer comes before any byte of the body was sent.
        auto r = c.leer_respuesta();
        if (r && r->estado == 401 && r->cuerpo == R"({"error":"Este aparato no está enlazado con la caja"})") ++con_401;
        (void)c.enviar(cuerpo);  // sent anyway, as a client that does not wait would
      });
    for (auto& h : hilos) h.join();
  });
  EXPECT_EQ(con_401, TABLETAS);
  EXPECT_LT(pico, inicio + 50 * MIB) << "from " << inicio / MIB << " MiB to " << pico / MIB << " MiB";
  conexiones.clear();
  detener_pronto();
}

}  // namespace
}  // namespace velantro
