// Many devices writing at once through the whole hub: their HTTP connections, the worker pool, the
// store's lock and the broadcast every screen relays. Each batch moves one shared stock counter, so
// a batch applied twice or lost shows in its final value.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bd/almacen.hpp"
#include "comun/cripto.hpp"
#include "soporte/cliente_ws.hpp"
#include "soporte/documentos.hpp"
#include "soporte/hub_prueba.hpp"

namespace velantro {
namespace {

using namespace std::chrono_literals;
using pruebas::ClienteWs;
using pruebas::HubPrueba;

constexpr std::string_view TOKEN = "sesion-de-ana";
constexpr int CLIENTES = 8;
constexpr int LOTES = 20;
constexpr int PANTALLAS = 3;

std::string id_lote(int cliente, int n) { return fmt::format("c{}-{}", cliente, n); }

// One new row of its own and +1 on the shared counter.
Json lote(int cliente, int n) {
  const std::string id = id_lote(cliente, n);
  return Json{{"idLote", id},
              {"de", "tableta-" + std::to_string(cliente)},
              {"ops", Json::array({Json{{"tabla", "insumos"},
                                        {"tipo", "upsert"},
                                        {"filas", Json::array({Json{{"id", "i-" + id}, {"datos", {{"existencia", 1}}}},
                                                               Json{{"id", "contador"},
                                                                    {"datos", {{"existencia", 1}}},
                                                                    {"antes", {{"existencia", 0}}}}})}}})}};
}

// What one screen heard: the batches' own rows in the order their events came, and whether it was
// told to reload instead.
struct Oido {
  std::vector<std::string> filas;
  bool recargar = false;
};

Oido escuchar(ClienteWs& ws, std::size_t esperadas) {
  Oido o;
  while (o.filas.size() < esperadas && !o.recargar) {
    auto t = ws.leer_texto(15s);
    if (!t) break;
    const Json ev = Json::parse(*t);
    if (ev.value("t", "") == "recargar") o.recargar = true;
    if (ev.value("t", "") != "ops") continue;
    for (const Json& op : ev["ops"])
      for (const Json& f : op["filas"])
        if (f["id"] != "contador") o.filas.push_back(f["id"]);
  }
  return o;
}

TEST(OpsDeMuchos, CadaLoteQuedaUnaVezYCadaPantallaLoOye) {
  HubPrueba h([](OpcionesHub& o) { o.hilos_trabajo = 4; });
  h.estado().sesiones.con([&](auto& t) {
    t[sha256_hex(TOKEN)] = SesionEmp{"e-ana", "Ana", {"admin"}, true, h.estado().ahora() + 3'600'000};
  });
  h.estado().bd.con([](bd::Conexion& c) {
    ASSERT_TRUE(pruebas::sembrar_documento(c, "insumos", "contador", Json{{"existencia", 0}}, 1).has_value());
  });

  std::vector<ClienteWs> pantallas;
  for (int i = 0; i < PANTALLAS; ++i) {
    auto ws = ClienteWs::abrir("127.0.0.1", h.puerto(), "/ws?aparato=pantalla" + std::to_string(i));
    ASSERT_TRUE(ws);
    ASSERT_TRUE(ws->leer_texto());  // the greeting
    pantallas.push_back(std::move(*ws));
  }
  std::vector<Oido> oidos(PANTALLAS);
  std::vector<std::thread> escuchas;
  for (int i = 0; i < PANTALLAS; ++i)
    escuchas.emplace_back([&, i] { oidos[i] = escuchar(pantallas[i], CLIENTES * LOTES); });

  std::mutex m;
  std::vector<std::string> fallas;
  std::vector<std::thread> clientes;
  for (int k = 0; k < CLIENTES; ++k)
    clientes.emplace_back([&, k] {
      const pruebas::CabecerasHttp cab{{"content-type", "application/json"}, {"x-sesion", std::string(TOKEN)}};
      auto falla = [&](const std::string& t) {
        std::lock_guard l(m);
        fallas.push_back(t);
      };
      for (int n = 0; n < LOTES; ++n) {
        const std::string cuerpo = lote(k, n).dump();
        auto r = pruebas::pedir_http("127.0.0.1", h.puerto(), "POST", "/api/ops", cuerpo, cab);
        if (!r || r->estado != 200 || !Json::parse(r->cuerpo).value("ok", false)) {
          falla(id_lote(k, n) + ": " + (r ? r->cuerpo : "sin respuesta"));
          continue;
        }
        // A device that missed the answer sends the same batch again: applied once only.
        if (n % 5 == 0) {
          r = pruebas::pedir_http("127.0.0.1", h.puerto(), "POST", "/api/ops", cuerpo, cab);
          if (!r || r->estado != 200 || !Json::parse(r->cuerpo).value("repetida", false))
            falla(id_lote(k, n) + " reenviado: " + (r ? r->cuerpo : "sin respuesta"));
        }
      }
    });
  // Meanwhile screens come and go (the registry of connections changes under the broadcast) and
  // a device loads the snapshot (under the store's lock, between batches).
  std::thread de_paso([&] {
    for (int i = 0; i < 20; ++i) {
      auto ws = ClienteWs::abrir("127.0.0.1", h.puerto(), "/ws?aparato=de-paso");
      if (!ws || !ws->leer_texto()) {
        std::lock_guard l(m);
        fallas.push_back("una pantalla de paso no se abrió");
        return;
      }
      if (i % 2 == 0) ws->enviar_cierre();
    }
  });
  std::thread lector([&] {
    for (int i = 0; i < 10; ++i) {
      auto r =
          pruebas::pedir_http("127.0.0.1", h.puerto(), "GET", "/api/registro", {}, {{"x-sesion", std::string(TOKEN)}});
      if (!r || r->estado != 200) {
        std::lock_guard l(m);
        fallas.push_back("registro: " + (r ? r->cuerpo : std::string("sin respuesta")));
      }
    }
  });
  for (auto& t : clientes) t.join();
  de_paso.join();
  lector.join();
  for (auto& t : escuchas) t.join();
  EXPECT_TRUE(fallas.empty()) << fallas.size() << " fallas; la primera: " << fallas.front();

  h.estado().bd.con([](bd::Conexion& c) {
    auto contador = bd::leer_documento(c, "insumos", "contador");
    ASSERT_TRUE(contador && *contador);
    EXPECT_EQ((**contador)["existencia"].get<double>(), CLIENTES * LOTES);
    for (int k = 0; k < CLIENTES; ++k)
      for (int n = 0; n < LOTES; ++n) {
        auto fila = bd::leer_documento(c, "insumos", "i-" + id_lote(k, n));
        EXPECT_TRUE(fila && *fila) << id_lote(k, n);
      }
  });

  // Every screen heard every batch once, all in the same order (one broadcast order), unless it
  // was told to reload.
  std::set<std::string> todas;
  for (int k = 0; k < CLIENTES; ++k)
    for (int n = 0; n < LOTES; ++n) todas.insert("i-" + id_lote(k, n));
  const std::vector<std::string>* primero = nullptr;
  for (int i = 0; i < PANTALLAS; ++i) {
    if (oidos[i].recargar) continue;
    const auto& f = oidos[i].filas;
    EXPECT_EQ(std::set<std::string>(f.begin(), f.end()), todas) << "pantalla " << i;
    EXPECT_EQ(f.size(), todas.size()) << "pantalla " << i;
    if (primero) {
      EXPECT_EQ(f, *primero) << "pantalla " << i;
    }
    primero = &f;
  }
}

}  // namespace
}  // namespace velantro
