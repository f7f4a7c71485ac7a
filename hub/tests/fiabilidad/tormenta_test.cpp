// The crash storm: waiters send orders and payments to a velantro-hub process that is killed
// (SIGKILL) again and again, at random moments, while it also writes a backup every second and
// saves caja.json at each start. A batch that got no answer is sent again, with the same idLote,
// once the program is back. After every kill the data folder must hold every acknowledged batch
// whole and exactly once, and no other batch in part.
//
// VELANTRO_TORMENTA_MUERTES (30) and VELANTRO_TORMENTA_CLIENTES (20) set the counts of a longer
// run; VELANTRO_TORMENTA_SEMILLA repeats the kill moments of an earlier one.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bd/sqlite.hpp"
#include "caja_fiabilidad.hpp"
#include "config/config.hpp"
#include "respaldos/respaldos.hpp"
#include "soporte/carpeta_temporal.hpp"
#include "soporte/cliente_http.hpp"
#include "soporte/hub_prueba.hpp"
#include "soporte/proceso_hub.hpp"

// Its own namespace: the unity build compiles this file beside the other one of the folder.
namespace velantro::tormenta {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using pruebas::ProcesoHub;
using Reloj = std::chrono::steady_clock;

// Batch k of a waiter: an even one opens account k/2 with one line and takes one unit of stock;
// the odd one after it pays that account (the payment takes the next folio).
std::string id_lote(int cliente, int k) { return "tormenta-" + std::to_string(cliente) + "-" + std::to_string(k); }
std::string id_cuenta(int cliente, int k) { return "c" + std::to_string(cliente) + "-" + std::to_string(k / 2); }
std::string id_linea(int cliente, int k) { return "l" + std::to_string(cliente) + "-" + std::to_string(k / 2); }
int precio(int cliente, int k) { return 10 + (cliente * 7 + k / 2) % 90; }

Json cuenta_abierta(int cliente, int k) {
  return Json{{"turnoId", "t1"}, {"estatus", "abierta"}, {"nombre", "Mesa " + id_cuenta(cliente, k)}};
}

Json cuerpo_lote(int cliente, int k) {
  auto upsert = [](std::string_view tabla, Json fila) {
    return Json{{"tabla", tabla}, {"tipo", "upsert"}, {"filas", Json::array({std::move(fila)})}};
  };
  Json ops = Json::array();
  if (k % 2 == 0) {
    ops.push_back(upsert("cuentas", Json{{"id", id_cuenta(cliente, k)}, {"datos", cuenta_abierta(cliente, k)}}));
    ops.push_back(upsert(
        "lineas",
        Json{{"id", id_linea(cliente, k)},
             {"datos",
              {{"cuentaId", id_cuenta(cliente, k)}, {"precio", precio(cliente, k)}, {"nombreProducto", "Tacos"}}}}));
    // A counter moves by the sender's difference, whatever the values it last saw.
    ops.push_back(upsert(
        "insumos", Json{{"id", pruebas::INSUMO}, {"antes", {{"existencia", 1}}}, {"datos", {{"existencia", 0}}}}));
  } else {
    Json pagada = cuenta_abierta(cliente, k);
    pagada["estatus"] = "pagada";
    pagada["pagos"] = Json::array({Json{{"monto", precio(cliente, k)}, {"metodo", "Efectivo"}}});
    ops.push_back(upsert(
        "cuentas", Json{{"id", id_cuenta(cliente, k)}, {"antes", cuenta_abierta(cliente, k)}, {"datos", pagada}}));
  }
  return Json{{"ops", ops}, {"de", "tableta-" + std::to_string(cliente)}, {"idLote", id_lote(cliente, k)}};
}

// What a waiter knows: batches below `siguiente` were acknowledged; batch `siguiente` was sent
// without an answer when `pendiente`, so it may or may not be stored.
struct Mesero {
  int siguiente = 0;
  bool pendiente = false;
};

// The register as a restart finds it, read through SQLite's JSON functions.
struct Foto {
  std::string integridad;
  std::set<std::string> lotes;
  std::map<std::string, std::string> estatus;   // account id → estatus
  std::map<std::string, std::int64_t> folios;   // paid account id → folio
  std::map<std::string, std::int64_t> precios;  // line id → precio
  std::int64_t existencia = -1, folio_siguiente = -1;
  // (tabla, id) of every queued row, and the accounts queued as paid.
  std::set<std::pair<std::string, std::string>> en_cola;
  std::set<std::string> pagadas_en_cola;
};

// Read from a copy of the store and its log, so the next start finds the files exactly as the
// kill left them (opening them here would recover and checkpoint them first).
Foto tomar_foto(const fs::path& datos, const fs::path& copia) {
  Foto f;
  fs::remove_all(copia);
  fs::create_directories(copia);
  for (const char* nombre : {"registro.db", "registro.db-wal"})
    if (fs::exists(datos / nombre)) fs::copy_file(datos / nombre, copia / nombre);
  auto c = bd::Conexion::abrir(copia / "registro.db");
  EXPECT_TRUE(c.has_value()) << c.error().mensaje;
  if (!c) return f;
  auto filas = [&](std::string_view sql, auto&& fila) {
    auto s = c->preparar(sql);
    EXPECT_TRUE(s.has_value()) << sql;
    if (!s) return;
    while (auto r = s->paso()) {
      if (!*r) break;
      fila(*s);
    }
  };
  auto texto = [](bd::Sentencia& s, int i) { return s.columna_texto(i).value_or(""); };
  filas("pragma integrity_check", [&](bd::Sentencia& s) { f.integridad += texto(s, 0); });
  filas("select id from lotes_aplicados", [&](bd::Sentencia& s) { f.lotes.insert(texto(s, 0)); });
  filas("select id, json_extract(datos, '$.estatus'), json_extract(datos, '$.folio') from cuentas",
        [&](bd::Sentencia& s) {
          f.estatus[texto(s, 0)] = texto(s, 1);
          if (!s.columna_nula(2)) f.folios[texto(s, 0)] = s.columna_entero(2);
        });
  filas("select id, json_extract(datos, '$.precio') from lineas",
        [&](bd::Sentencia& s) { f.precios[texto(s, 0)] = s.columna_entero(1); });
  filas("select json_extract(datos, '$.existencia') from insumos where id = '" + std::string(pruebas::INSUMO) + "'",
        [&](bd::Sentencia& s) { f.existencia = s.columna_entero(0); });
  filas("select json_extract(datos, '$.ticket.folioSiguiente') from ajustes where id = 'unico'",
        [&](bd::Sentencia& s) { f.folio_siguiente = s.columna_entero(0); });
  filas(
      "select json_extract(op, '$.tabla'), json_extract(fila.value, '$.id'), "
      "json_extract(fila.value, '$.datos.estatus') from cola_nube, json_each(op, '$.filas') as fila "
      "union all select json_extract(op, '$.tabla'), id.value, null from cola_nube, json_each(op, '$.ids') as id",
      [&](bd::Sentencia& s) {
        f.en_cola.emplace(texto(s, 0), texto(s, 1));
        if (texto(s, 0) == "cuentas" && texto(s, 2) == "pagada") f.pagadas_en_cola.insert(texto(s, 1));
      });
  return f;
}

struct Cuentas {
  int reconocidos = 0, perdidos = 0, parciales = 0, fantasmas = 0, sin_cola = 0;
};

// Every batch against the register: stored whole or not at all, every acknowledged one stored,
// none stored that was never sent, the counters moved once per stored batch.
Cuentas revisar_foto(const Foto& f, const std::vector<Mesero>& meseros) {
  Cuentas n;
  EXPECT_EQ(f.integridad, "ok");
  int ordenes = 0, pagos = 0;
  std::set<std::int64_t> folios;
  for (int c = 0; c < static_cast<int>(meseros.size()); ++c) {
    const Mesero& m = meseros[static_cast<std::size_t>(c)];
    // Past the last batch sent, and one more: that one must not exist either.
    for (int k = 0; k <= m.siguiente + 1; ++k) {
      const bool guardado = f.lotes.contains(id_lote(c, k));
      const bool enviado = k < m.siguiente || (k == m.siguiente && m.pendiente);
      if (k < m.siguiente) ++n.reconocidos;
      if (k < m.siguiente && !guardado) ++n.perdidos;
      if (!enviado && guardado) ++n.fantasmas;
      const auto cuenta = f.estatus.find(id_cuenta(c, k));
      bool completo;
      if (k % 2 == 0) {
        const auto linea = f.precios.find(id_linea(c, k));
        const bool con_cuenta = cuenta != f.estatus.end(), con_linea = linea != f.precios.end();
        completo = guardado ? con_cuenta && con_linea && linea->second == precio(c, k) : !con_cuenta && !con_linea;
        if (guardado) ++ordenes;
        if (guardado &&
            !(f.en_cola.contains({"cuentas", id_cuenta(c, k)}) && f.en_cola.contains({"lineas", id_linea(c, k)})))
          ++n.sin_cola;
      } else {
        const bool pagada = cuenta != f.estatus.end() && cuenta->second == "pagada";
        completo = guardado == pagada && (!pagada || f.folios.contains(cuenta->first));
        if (pagada) {
          ++pagos;
          if (f.folios.contains(cuenta->first)) folios.insert(f.folios.at(cuenta->first));
        }
        if (guardado && !f.pagadas_en_cola.contains(id_cuenta(c, k))) ++n.sin_cola;
      }
      if (!completo) {
        ++n.parciales;
        ADD_FAILURE() << id_lote(c, k) << (guardado ? " anotado pero incompleto" : " a medias sin anotar");
      }
    }
  }
  EXPECT_EQ(n.perdidos, 0);
  EXPECT_EQ(n.fantasmas, 0);
  EXPECT_EQ(n.sin_cola, 0);
  // Once per stored order, once per stored payment, and every folio handed out once.
  EXPECT_EQ(f.existencia, pruebas::EXISTENCIA_INICIAL - ordenes);
  EXPECT_EQ(f.folio_siguiente, pruebas::FOLIO_INICIAL + pagos);
  EXPECT_EQ(folios.size(), static_cast<std::size_t>(pagos));
  if (!folios.empty()) {
    EXPECT_EQ(*folios.begin(), pruebas::FOLIO_INICIAL);
    EXPECT_EQ(*folios.rbegin(), pruebas::FOLIO_INICIAL + pagos - 1);
  }
  if (ordenes > 0) {
    EXPECT_TRUE(f.en_cola.contains({"insumos", std::string(pruebas::INSUMO)}));
  }
  if (pagos > 0) {
    EXPECT_TRUE(f.en_cola.contains({"ajustes", "unico"}));
  }
  // Nothing queued for the cloud names a row the register lacks.
  for (const auto& [tabla, id] : f.en_cola) {
    const bool existe = tabla == "cuentas"   ? f.estatus.contains(id)
                        : tabla == "lineas"  ? f.precios.contains(id)
                        : tabla == "insumos" ? id == pruebas::INSUMO
                        : tabla == "ajustes" ? id == "unico"
                                             : false;
    EXPECT_TRUE(existe) << "la cola nombra " << tabla << "/" << id;
  }
  return n;
}

// caja.json loads and every backup is whole JSON holding the register. A backup in place is
// never written again (a new one replaces it by rename), so `vistos` keeps those already read.
using Vistos = std::map<std::string, std::pair<fs::file_time_type, std::uintmax_t>>;
void revisar_archivos(const fs::path& datos, Vistos& vistos) {
  auto texto = leer_archivo(datos / "caja.json");
  ASSERT_TRUE(texto.has_value());
  auto config = leer_config(*texto);
  EXPECT_TRUE(config.has_value()) << config.error().mensaje;
  if (!fs::exists(datos / "respaldos")) return;
  for (const auto& e : fs::directory_iterator(datos / "respaldos")) {
    const std::string nombre = e.path().filename().string();
    if (!nombre.starts_with(PREFIJO_RESPALDO)) continue;
    const std::pair marca{e.last_write_time(), e.file_size()};
    if (auto v = vistos.find(nombre); v != vistos.end() && v->second == marca) continue;
    vistos[nombre] = marca;
    auto r = leer_json_estricto(leer_archivo(e.path()).value_or(""));
    ASSERT_TRUE(r.has_value()) << nombre << ": " << r.error().mensaje;
    // A backup is a snapshot taken under the store's lock: every order in it is whole.
    const Json& registro = (*r)["registro"];
    EXPECT_EQ(registro["turno"].value("id", ""), "t1") << nombre;
    std::set<std::string> cuentas, de_lineas;
    for (const Json& c : registro.value("cuentas", Json::array())) cuentas.insert(c.value("id", ""));
    for (const Json& l : registro.value("lineas", Json::array())) de_lineas.insert(l.value("cuentaId", ""));
    EXPECT_EQ(cuentas, de_lineas) << nombre;
  }
}

// A file the program was writing when it died: a temporary name newer than the start.
bool escritura_a_medias(const fs::path& datos, fs::file_time_type desde) {
  auto nuevo = [&](const fs::path& p) {
    std::error_code ec;
    const auto t = fs::last_write_time(p, ec);
    return !ec && t >= desde;
  };
  if (nuevo(datos / "caja.json.tmp")) return true;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(datos / "respaldos", ec))
    if (e.path().filename().string().starts_with(PREFIJO_TEMPORAL_RESPALDO) && nuevo(e.path())) return true;
  return false;
}

// Where the waiters find the program: a port while it runs, none while it is down.
struct Tablero {
  std::mutex m;
  std::condition_variable cv;
  std::uint64_t vuelta = 0;  // moves on at every start
  std::uint16_t puerto = 0;  // 0: down
  bool ultima = false;       // the last start: resend what is pending, then stop
  bool alto = false;
  int reconocidos = 0;
};

struct Figuras {
  std::atomic<int> reenviados{0}, ya_aplicados{0}, rechazados{0};
};

// One waiter: its batches one after another, each sent again after a restart until answered.
void atender_mesa(int c, Mesero& yo, Tablero& t, Figuras& fig, Reloj::time_point limite) {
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
    if (reenvio) ++fig.reenviados;
    auto r = pruebas::pedir_http("127.0.0.1", puerto, "POST", "/api/ops", cuerpo_lote(c, k).dump(),
                                 pruebas::cabeceras_mesera());
    if (!r) {
      reenvio = true;
      // Nobody kills the last start: a slow answer there is asked for again.
      if (ultima && ++sin_respuesta_al_final < 5) continue;
      vuelta_fallida = vuelta;  // the program died under it: wait for the next start
      continue;
    }
    if (r->estado != 200) {
      ++fig.rechazados;
      ADD_FAILURE() << id_lote(c, k) << ": " << r->estado << " " << r->cuerpo;
      return;
    }
    if (reenvio && leer_json(r->cuerpo).value_or(Json()).value("repetida", false)) ++fig.ya_aplicados;
    reenvio = false;
    std::lock_guard l(t.m);
    yo.pendiente = false;
    ++yo.siguiente;
    ++t.reconocidos;
    t.cv.notify_all();
  }
}

TEST(Tormenta, MatarAlProgramaNuncaPierdeNiPartaUnLoteReconocido) {
  ASSERT_TRUE(fs::exists(ProcesoHub::programa()));
  const int muertes = pruebas::cuenta_del_entorno("VELANTRO_TORMENTA_MUERTES", 30);
  const int clientes = pruebas::cuenta_del_entorno("VELANTRO_TORMENTA_CLIENTES", 20, 200);
  const auto semilla = static_cast<unsigned>(pruebas::cuenta_del_entorno("VELANTRO_TORMENTA_SEMILLA", 20260301));
  const auto inicio = Reloj::now();
  const auto limite = inicio + std::chrono::seconds(30 + 6 * muertes);

  pruebas::CarpetaTemporal tmp;
  const fs::path datos = tmp.ruta() / "datos";
  pruebas::sembrar_caja(datos);
  if (HasFatalFailure()) return;
  {
    // A cloud nobody answers: every batch stays queued.
    Config config = config_inicial();
    config.nube = ConfigNube{"http://127.0.0.1:" + std::to_string(pruebas::puerto_que_rechaza()), "llave-publica",
                             "caja@fonda.mx", "clave-de-la-nube"};
    ASSERT_TRUE(guardar_config(config, datos).has_value());
  }
  std::vector<std::string> entorno{"VELANTRO_RESPALDO_REVISAR_SEG=1"};
  for (const auto& [nombre, valor] : pruebas::entorno_de_prueba()) entorno.push_back(nombre + "=" + valor);

  std::mt19937 azar(semilla);
  std::vector<Mesero> meseros(static_cast<std::size_t>(clientes));
  Tablero tablero;
  Figuras fig;
  std::vector<std::thread> mesas;
  for (int c = 0; c < clientes; ++c)
    mesas.emplace_back(atender_mesa, c, std::ref(meseros[static_cast<std::size_t>(c)]), std::ref(tablero),
                       std::ref(fig), limite);
  auto publicar = [&](std::uint16_t puerto, bool ultima) {
    std::lock_guard l(tablero.m);
    if (puerto) ++tablero.vuelta;
    tablero.puerto = puerto;
    tablero.ultima = ultima;
    tablero.cv.notify_all();
  };
  auto copia_meseros = [&] {
    std::lock_guard l(tablero.m);
    return meseros;
  };

  ProcesoHub hub;
  int hechas = 0, en_arranque = 0, a_media_escritura = 0;
  Vistos vistos;
  for (int vuelta = 0; vuelta < muertes && !HasFailure() && Reloj::now() < limite; ++vuelta) {
    SCOPED_TRACE("muerte " + std::to_string(vuelta + 1));
    const auto arranque = fs::file_time_type::clock::now();
    ASSERT_TRUE(hub.lanzar(datos, tmp.ruta(), entorno));
    if (std::uniform_int_distribution<int>(0, 4)(azar) == 0) {
      // Inside the start: opening the store, saving caja.json, the repairs.
      std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 40)(azar)));
      ++en_arranque;
    } else {
      auto puerto = hub.esperar_puerto();
      ASSERT_TRUE(puerto) << hub.errores();
      int antes;
      {
        std::lock_guard l(tablero.m);
        antes = tablero.reconocidos;
      }
      publicar(*puerto, false);
      // At least one batch goes through in every run, then the kill comes at a random moment.
      {
        std::unique_lock l(tablero.m);
        tablero.cv.wait_until(l, Reloj::now() + 20s, [&] { return tablero.reconocidos > antes; });
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 800)(azar)));
      publicar(0, false);
    }
    hub.matar();
    ++hechas;
    if (escritura_a_medias(datos, arranque)) ++a_media_escritura;
    revisar_archivos(datos, vistos);
    revisar_foto(tomar_foto(datos, tmp.ruta() / "foto"), copia_meseros());
  }

  // The last start: every pending batch is sent once more and answered, then a clean stop.
  auto puerto = hub.iniciar(datos, tmp.ruta(), entorno);
  ASSERT_TRUE(puerto) << hub.errores();
  publicar(*puerto, true);
  for (auto& m : mesas) m.join();
  {
    std::lock_guard l(tablero.m);
    tablero.alto = true;
  }
  EXPECT_EQ(hub.terminar(), 0);
  revisar_archivos(datos, vistos);
  const auto final = revisar_foto(tomar_foto(datos, tmp.ruta() / "foto"), meseros);
  for (const auto& m : meseros) EXPECT_FALSE(m.pendiente) << "un lote quedó sin respuesta";

  EXPECT_GE(hechas, muertes);
  EXPECT_GT(final.reconocidos, 0);
  std::cout << "tormenta: " << hechas << " muertes (" << en_arranque << " al arrancar, " << a_media_escritura
            << " a media escritura de un archivo), " << clientes << " clientes, " << final.reconocidos
            << " lotes reconocidos, " << fig.reenviados << " reenviados (" << fig.ya_aplicados << " ya aplicados), "
            << final.perdidos << " perdidos, " << final.parciales << " parciales, " << fig.rechazados << " rechazados; "
            << std::chrono::duration_cast<std::chrono::milliseconds>(Reloj::now() - inicio).count() << " ms\n";
}

}  // namespace
}  // namespace velantro::tormenta
