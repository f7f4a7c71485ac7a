// The crash storm: waiters send orders and payments to a velantro-hub process that is killed
// (SIGKILL) again and again while it also writes a backup every second, saves caja.json at each
// start and whenever the register's name is changed. Some kills come at random moments, some the
// instant the program opens a file it writes whole and then renames (caja.json's new text, the
// copy of its old one, a backup): random moments almost never hit those writes. A request that
// got no answer is sent again, the same, once the program is back. After every kill the data
// folder must hold every acknowledged batch whole and exactly once, no other batch in part, the
// last acknowledged name in caja.json, and whole backups only.
//
// VELANTRO_TORMENTA_MUERTES (30; 12 on disk) and VELANTRO_TORMENTA_CLIENTES (20) set the counts of
// a longer run; VELANTRO_TORMENTA_SEMILLA repeats the kill moments of an earlier one;
// VELANTRO_TORMENTA_DISCO names the folder of the run on disk (else the tests' own folder).
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/vfs.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "revision_tormenta.hpp"
#include "soporte/carpeta_temporal.hpp"
#include "soporte/cliente_http.hpp"
#include "soporte/hub_prueba.hpp"
#include "soporte/proceso_hub.hpp"
#include "soporte/vigia_archivos.hpp"

// Its own namespace: the unity build compiles this file beside the other one of the folder.
namespace velantro::tormenta {
namespace {

using namespace std::chrono_literals;
using pruebas::ProcesoHub;
using Reloj = std::chrono::steady_clock;

// Where the senders find the program: a port while it runs, none while it is down.
struct Tablero {
  std::mutex m;
  std::condition_variable cv;
  std::uint64_t vuelta = 0;  // moves on at every start
  std::uint16_t puerto = 0;  // 0: down
  bool ultima = false;       // the last start: resend what is pending, then stop
  bool alto = false;
  int reconocidos = 0;  // batches only
};

struct Figuras {
  std::atomic<int> reenviados{0}, ya_aplicados{0}, rechazados{0};
};

// What one sender sends: request k of its series, one after another.
struct Envio {
  std::string ruta;
  std::function<std::string(int k)> cuerpo;
  bool es_lote = true;
  std::chrono::milliseconds pausa{0};  // between two answered requests
};

// One sender: its requests one after another, each sent again after a restart until answered.
void atender(const Envio& envio, Mesero& yo, Tablero& t, Figuras& fig, Reloj::time_point limite) {
  std::uint64_t vuelta_fallida = 0;
  bool reenvio = false;
  int sin_respuesta_al_final = 0;
  while (Reloj::now() < limite) {
    std::uint16_t puerto;
    std::uint64_t vuelta;
    bool ultima;
    {
      std::unique_lock l(t.m);
      t.cv.wait_until(l, limite, [&] { return t.alto || (t.puerto != 0 && t.vuelta > vuelta_fallida); });
      if (t.alto || t.puerto == 0) return;
      if (t.ultima && !yo.pendiente) return;
      puerto = t.puerto;
      vuelta = t.vuelta;
      ultima = t.ultima;
    }
    const int k = yo.siguiente;
    {
      std::lock_guard l(t.m);
      yo.pendiente = true;  // from here on it may be stored
    }
    if (reenvio && envio.es_lote) ++fig.reenviados;
    auto r = pruebas::pedir_http("127.0.0.1", puerto, "POST", envio.ruta, envio.cuerpo(k), pruebas::cabeceras_mesera());
    if (!r) {
      reenvio = true;
      // Nobody kills the last start: a slow answer there is asked for again.
      if (ultima && ++sin_respuesta_al_final < 5) continue;
      vuelta_fallida = vuelta;  // the program died under it: wait for the next start
      continue;
    }
    if (r->estado != 200) {
      ++fig.rechazados;
      ADD_FAILURE() << envio.ruta << " " << k << ": " << r->estado << " " << r->cuerpo;
      return;
    }
    if (reenvio && leer_json(r->cuerpo).value_or(Json()).value("repetida", false)) ++fig.ya_aplicados;
    reenvio = false;
    {
      std::lock_guard l(t.m);
      yo.pendiente = false;
      ++yo.siguiente;
      if (envio.es_lote) ++t.reconocidos;
      t.cv.notify_all();
    }
    if (envio.pausa.count() > 0) std::this_thread::sleep_for(envio.pausa);
  }
}

struct OpcionesTormenta {
  int muertes = 30;
  int clientes = 20;
  unsigned semilla = 20260301;
  std::filesystem::path base;    // where the data folder goes
  int productos = 0;             // seeded besides, to make every backup larger
  int por_ciento_escritura = 0;  // kills that wait for a whole-then-rename write to begin
};

// Kills that found a whole-then-rename write half done, by the file.
struct EnEscritura {
  int muertes = 0;  // with either file half done
  int caja = 0, respaldo = 0;
};

bool en_tmpfs(const fs::path& carpeta) {
  struct statfs s {};
  return ::statfs(carpeta.c_str(), &s) == 0 && s.f_type == TMPFS_MAGIC;
}

Json productos_sembrados(int n) {
  Json filas = Json::object();
  const std::string descripcion(240, 'x');
  for (int i = 0; i < n; ++i) {
    const std::string id = fmt::format("p{}", i);
    filas[id] = Json{{"id", id},
                     {"nombre", "Platillo " + std::to_string(i)},
                     {"precio", 20 + i % 200},
                     {"descripcion", descripcion}};
  }
  return Json{{"productos", std::move(filas)}};
}

// What a kill waits for: caja.json's new text, the copy of its old one, a backup.
using Blanco = std::function<bool(std::string_view)>;
const Blanco TEMPORAL_CAJA = [](std::string_view n) { return n == "caja.json.tmp"; };
const Blanco TEMPORAL_COPIA = [](std::string_view n) { return n == "caja.json.bak.tmp"; };
const Blanco TEMPORAL_RESPALDO = [](std::string_view n) { return n.starts_with(PREFIJO_TEMPORAL_RESPALDO); };

// The storm over one data folder; asserts as it goes, prints its figures and returns the kills
// that found a whole-then-rename write half done.
EnEscritura correr_tormenta(const OpcionesTormenta& op) {
  const auto inicio = Reloj::now();
  // Kills past `muertes`, each waiting for a write, until one has landed inside each kind.
  const int tope = op.muertes + 10;
  const auto limite = inicio + std::chrono::seconds(30 + 6 * tope);

  pruebas::CarpetaTemporal tmp(op.base);
  const fs::path datos = tmp.ruta() / "datos";
  pruebas::sembrar_caja(datos, productos_sembrados(op.productos));
  if (::testing::Test::HasFatalFailure()) return {};
  {
    // A cloud nobody answers: every batch stays queued.
    Config config = config_inicial();
    config.nombre = nombre_caja(-1);
    config.nube = ConfigNube{"http://127.0.0.1:" + std::to_string(pruebas::puerto_que_rechaza()), "llave-publica",
                             "caja@fonda.mx", "clave-de-la-nube"};
    EXPECT_TRUE(guardar_config(config, datos).has_value());
  }
  std::vector<std::string> entorno{"VELANTRO_RESPALDO_REVISAR_SEG=1"};
  for (const auto& [nombre, valor] : pruebas::entorno_de_prueba()) entorno.push_back(nombre + "=" + valor);

  std::mt19937 azar(op.semilla);
  auto al_azar = [&](int desde, int hasta) { return std::uniform_int_distribution<int>(desde, hasta)(azar); };
  std::vector<Mesero> meseros(static_cast<std::size_t>(op.clientes));
  Mesero guardados;  // the register's name, saved through the API again and again
  Tablero tablero;
  Figuras fig;
  std::vector<Envio> envios;
  for (int c = 0; c < op.clientes; ++c)
    envios.push_back(Envio{"/api/ops", [c](int k) { return cuerpo_lote(c, k).dump(); }});
  envios.push_back(Envio{"/api/config", [](int k) { return Json{{"nombre", nombre_caja(k)}}.dump(); }, false, 20ms});
  std::vector<std::thread> hilos;
  for (int c = 0; c <= op.clientes; ++c) {
    Mesero& m = c < op.clientes ? meseros[static_cast<std::size_t>(c)] : guardados;
    hilos.emplace_back(atender, std::cref(envios[static_cast<std::size_t>(c)]), std::ref(m), std::ref(tablero),
                       std::ref(fig), limite);
  }
  auto publicar = [&](std::uint16_t puerto, bool ultima) {
    std::lock_guard l(tablero.m);
    if (puerto) ++tablero.vuelta;
    tablero.puerto = puerto;
    tablero.ultima = ultima;
    tablero.cv.notify_all();
  };
  auto copia_meseros = [&] {
    std::lock_guard l(tablero.m);
    return std::pair{meseros, guardados};
  };
  // Right at the write's start, or a little into it (the writing, its flush, the rename).
  auto pausa_corta = [&] {
    if (al_azar(0, 1)) std::this_thread::sleep_for(std::chrono::microseconds(al_azar(0, 4000)));
  };

  ProcesoHub hub;
  pruebas::VigiaArchivos vigia;
  EXPECT_TRUE(vigia.vigilar(datos));
  int hechas = 0, en_arranque = 0, esperadas = 0;
  EnEscritura a_medias;
  Vistos vistos;
  for (int vuelta = 0; vuelta < tope && !::testing::Test::HasFailure() && Reloj::now() < limite; ++vuelta) {
    const bool extra = vuelta >= op.muertes;
    if (extra && a_medias.caja > 0 && a_medias.respaldo > 0) break;
    SCOPED_TRACE("muerte " + std::to_string(vuelta + 1));
    const bool buscar = extra || al_azar(0, 99) < op.por_ciento_escritura;
    // A kill in the start can only meet caja.json's save.
    const bool en_el_arranque = al_azar(0, 4) == 0 && !(extra && a_medias.caja > 0);
    const Blanco& de_caja = al_azar(0, 1) ? TEMPORAL_CAJA : TEMPORAL_COPIA;
    const bool buscar_respaldo = extra ? a_medias.respaldo == 0 : al_azar(0, 1) == 0;
    const auto antes = temporales(datos);
    vigia.vigilar(datos / "respaldos");
    vigia.vaciar();
    EXPECT_TRUE(hub.lanzar(datos, tmp.ruta(), entorno));
    if (en_el_arranque) {
      // Inside the start: opening the store, saving caja.json, the repairs.
      ++en_arranque;
      if (buscar && vigia.esperar(de_caja, 20s)) {
        ++esperadas;
        pausa_corta();
      } else if (!buscar) {
        std::this_thread::sleep_for(std::chrono::milliseconds(al_azar(0, 40)));
      }
      hub.matar();
    } else {
      auto puerto = hub.esperar_puerto();
      EXPECT_TRUE(puerto) << hub.errores();
      if (!puerto) break;
      // The start renamed its own save into place; whatever an earlier kill left is written over.
      for (const char* t : {"caja.json.tmp", "caja.json.bak.tmp"})
        EXPECT_FALSE(fs::exists(datos / t)) << "el arranque dejó " << t;
      int ya;
      {
        std::lock_guard l(tablero.m);
        ya = tablero.reconocidos;
      }
      publicar(*puerto, false);
      // At least one batch goes through in every run, then the kill.
      {
        std::unique_lock l(tablero.m);
        tablero.cv.wait_until(l, Reloj::now() + 20s, [&] { return tablero.reconocidos > ya; });
      }
      if (buscar) {
        vigia.vaciar();
        // Backups come every second; the name is saved every few milliseconds.
        if (vigia.esperar(buscar_respaldo ? TEMPORAL_RESPALDO : de_caja, 5s)) {
          ++esperadas;
          pausa_corta();
        }
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(al_azar(0, 800)));
      }
      hub.matar();
      publicar(0, false);
    }
    ++hechas;
    const AMedias medias = escritura_a_medias(antes, temporales(datos));
    a_medias.muertes += medias.caja || medias.respaldo;
    a_medias.caja += medias.caja;
    a_medias.respaldo += medias.respaldo;
    const auto [ahora, config] = copia_meseros();
    revisar_archivos(datos, config, vistos);
    revisar_foto(tomar_foto(datos, tmp.ruta() / "foto"), ahora);
  }

  // The last start: every pending request is sent once more and answered; a backup asked for
  // then clears what the killed ones left; then a clean stop.
  auto puerto = hub.iniciar(datos, tmp.ruta(), entorno);
  EXPECT_TRUE(puerto) << hub.errores();
  if (puerto) publicar(*puerto, true);
  for (auto& h : hilos) h.join();
  {
    std::lock_guard l(tablero.m);
    tablero.alto = true;
  }
  if (puerto) {
    auto r =
        pruebas::pedir_http("127.0.0.1", *puerto, "POST", "/api/respaldo-ahora", "{}", pruebas::cabeceras_mesera());
    EXPECT_TRUE(r && r->estado == 200) << (r ? r->cuerpo : "sin respuesta");
  }
  EXPECT_EQ(hub.terminar(), 0);
  EXPECT_TRUE(temporales(datos).empty()) << "quedó un temporal tras un respaldo completo";
  revisar_archivos(datos, guardados, vistos);
  const auto final = revisar_foto(tomar_foto(datos, tmp.ruta() / "foto"), meseros);
  for (const auto& m : meseros) EXPECT_FALSE(m.pendiente) << "un lote quedó sin respuesta";
  EXPECT_FALSE(guardados.pendiente) << "un guardado de caja.json quedó sin respuesta";

  EXPECT_GE(hechas, op.muertes);
  EXPECT_GT(final.reconocidos, 0);
  std::cout << "tormenta (" << (en_tmpfs(datos) ? "tmpfs" : "disco") << ", " << op.productos
            << " productos): " << hechas << " muertes (" << en_arranque << " al arrancar; " << esperadas
            << " esperaron una escritura; " << a_medias.muertes
            << " durante la escritura de un temporal: " << a_medias.caja << " de caja.json, " << a_medias.respaldo
            << " de un respaldo), " << op.clientes << " clientes, " << final.reconocidos << " lotes reconocidos, "
            << fig.reenviados << " reenviados (" << fig.ya_aplicados << " ya aplicados), " << final.perdidos
            << " perdidos, " << final.parciales << " parciales, " << fig.rechazados << " rechazados, "
            << guardados.siguiente << " guardados de caja.json reconocidos; "
            << std::chrono::duration_cast<std::chrono::milliseconds>(Reloj::now() - inicio).count() << " ms\n";
  return a_medias;
}

unsigned semilla() { return static_cast<unsigned>(pruebas::cuenta_del_entorno("VELANTRO_TORMENTA_SEMILLA", 20260301)); }

TEST(Tormenta, MatarAlProgramaNuncaPierdeNiPartaUnLoteReconocido) {
  ASSERT_TRUE(fs::exists(ProcesoHub::programa()));
  OpcionesTormenta op;
  op.muertes = pruebas::cuenta_del_entorno("VELANTRO_TORMENTA_MUERTES", 30);
  op.clientes = pruebas::cuenta_del_entorno("VELANTRO_TORMENTA_CLIENTES", 20, 200);
  op.semilla = semilla();
  op.base = fs::temp_directory_path();
  op.productos = 1000;
  op.por_ciento_escritura = 25;
  EXPECT_GE(correr_tormenta(op).muertes, 1) << "ninguna muerte cayó durante la escritura de un temporal";
}

// On the real disk a flush takes milliseconds, so the writes are long enough to be hit, and a
// larger register makes every backup a larger file.
TEST(Tormenta, MatarloMientrasEscribeUnArchivoEnDiscoLoDejaEntero) {
  ASSERT_TRUE(fs::exists(ProcesoHub::programa()));
  OpcionesTormenta op;
  op.muertes = std::max(1, pruebas::cuenta_del_entorno("VELANTRO_TORMENTA_MUERTES", 30) * 2 / 5);
  op.clientes = pruebas::cuenta_del_entorno("VELANTRO_TORMENTA_CLIENTES", 20, 200);
  op.semilla = semilla() + 1;
  const char* disco = std::getenv("VELANTRO_TORMENTA_DISCO");
  op.base = disco && *disco ? fs::path(disco) : ProcesoHub::programa().parent_path();
  op.productos = 3000;
  op.por_ciento_escritura = 80;
  const EnEscritura r = correr_tormenta(op);
  EXPECT_GE(r.caja, 1) << "ninguna muerte cayó durante la escritura de caja.json";
  EXPECT_GE(r.respaldo, 1) << "ninguna muerte cayó durante la escritura de un respaldo";
}

}  // namespace
}  // namespace velantro::tormenta
