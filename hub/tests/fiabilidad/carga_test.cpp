// The load: many devices each send a long run of one-line batches over HTTP while they listen on
// /ws. Every device must hear every other device's lines, as "ops" events or through a
// "recargar" and the snapshot it then loads, and the register must end holding exactly what was
// acknowledged.
//
// VELANTRO_CARGA_APARATOS (50) and VELANTRO_CARGA_LOTES (200) set the counts of a longer run.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <latch>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "caja_fiabilidad.hpp"
#include "soporte/cliente_http.hpp"
#include "soporte/cliente_ws.hpp"
#include "soporte/hub_prueba.hpp"

// Its own namespace: the unity build compiles this file beside the other one of the folder.
namespace velantro::carga {
namespace {

using namespace std::chrono_literals;
using Reloj = std::chrono::steady_clock;

std::string id_cuenta(int aparato) { return "cuenta-" + std::to_string(aparato); }
int precio(int aparato, int k) { return 1 + (aparato * 31 + k) % 50; }

std::string cuerpo_lote(int aparato, int k) {
  const Json linea{
      {"id", "l-" + std::to_string(aparato) + "-" + std::to_string(k)},
      {"datos", {{"cuentaId", id_cuenta(aparato)}, {"precio", precio(aparato, k)}, {"nombreProducto", "Agua"}}}};
  return Json{{"ops", Json::array({Json{{"tabla", "lineas"}, {"tipo", "upsert"}, {"filas", Json::array({linea})}}})},
              {"de", "aparato-" + std::to_string(aparato)},
              {"idLote", "carga-" + std::to_string(aparato) + "-" + std::to_string(k)}}
      .dump();
}

// "l-<aparato>-<k>" as its two numbers, or none.
std::optional<std::pair<int, int>> de_id_linea(const std::string& id) {
  int a = -1, k = -1;
  if (std::sscanf(id.c_str(), "l-%d-%d", &a, &k) != 2) return std::nullopt;
  return std::pair{a, k};
}

// What one device has heard of the others' lines.
class Oido {
 public:
  Oido(int yo, int aparatos, int lotes)
      : yo_(yo),
        lotes_(lotes),
        visto_(static_cast<std::size_t>(aparatos), std::vector<char>(static_cast<std::size_t>(lotes), 0)),
        faltan_((aparatos - 1) * lotes) {}

  void oir(int a, int k) {
    if (a < 0 || a >= static_cast<int>(visto_.size()) || k < 0 || k >= lotes_) {
      ADD_FAILURE() << "línea desconocida l-" << a << "-" << k;
      return;
    }
    char& v = visto_[static_cast<std::size_t>(a)][static_cast<std::size_t>(k)];
    if (!v && a != yo_) --faltan_;
    v = 1;
  }
  bool visto(int a, int k) const { return visto_[static_cast<std::size_t>(a)][static_cast<std::size_t>(k)] != 0; }
  int faltan() const { return faltan_; }
  int aparatos() const { return static_cast<int>(visto_.size()); }
  int lotes() const { return lotes_; }

 private:
  int yo_, lotes_;
  std::vector<std::vector<char>> visto_;
  int faltan_;
};

// The line ids in a text the hub wrote (an event, a snapshot), read straight off it: with 50
// listeners the events add up to half a million, and a full parse of each in a debug build made
// the listeners the bottleneck and every run one of reloads. The hub writes canonically (members
// sorted, no spaces), and no other row's id starts with "l-".
void ids_de_lineas(std::string_view t, std::vector<std::pair<int, int>>& ids) {
  constexpr std::string_view MARCA = R"("id":"l-)";
  for (auto p = t.find(MARCA); p != std::string_view::npos; p = t.find(MARCA, p + 1)) {
    const auto inicio = p + MARCA.size() - 2, fin = t.find('"', inicio);
    if (auto id = de_id_linea(std::string(t.substr(inicio, fin - inicio)))) ids.push_back(*id);
  }
}

// A snapshot loaded after "recargar": each device's lines in it are the first ones it sent, with
// none missing in between (a device sends a line only once the one before it was acknowledged),
// and every line heard before is there. Then every line in it counts as heard.
void cargar_foto(std::uint16_t puerto, Oido& oido) {
  // Fifty devices may reload at once, each snapshot built under the store's lock.
  auto con = pruebas::ConexionHttp::abrir("127.0.0.1", puerto, 60s);
  ASSERT_TRUE(con.has_value());
  auto r = con->pedir("GET", "/api/registro", {}, pruebas::cabeceras_mesera());
  ASSERT_TRUE(r && r->estado == 200) << (r ? r->cuerpo : "sin respuesta");
  ASSERT_TRUE(r->cuerpo.starts_with("{")) << r->cuerpo.substr(0, 200);
  std::vector<std::pair<int, int>> ids;
  ids_de_lineas(r->cuerpo, ids);
  std::vector<std::vector<int>> por_aparato(static_cast<std::size_t>(oido.aparatos()));
  for (auto [a, k] : ids) {
    ASSERT_TRUE(a >= 0 && a < oido.aparatos()) << "l-" << a << "-" << k;
    por_aparato[static_cast<std::size_t>(a)].push_back(k);
  }
  for (int a = 0; a < oido.aparatos(); ++a) {
    auto& ks = por_aparato[static_cast<std::size_t>(a)];
    std::sort(ks.begin(), ks.end());
    for (std::size_t i = 0; i < ks.size(); ++i)
      ASSERT_EQ(ks[i], static_cast<int>(i)) << "foto con huecos del aparato " << a;
    for (int k = static_cast<int>(ks.size()); k < oido.lotes(); ++k)
      if (oido.visto(a, k)) {
        ADD_FAILURE() << "la foto no trae l-" << a << "-" << k << ", que ya se había oído";
        break;
      }
    for (int k : ks) oido.oir(a, k);
  }
}

struct Figuras {
  std::atomic<int> reconocidos{0}, rechazados{0}, reenviados{0}, eventos{0}, recargas{0};
  std::atomic<long long> suma{0};
};

// The device's sender: its batches one after another, each sent again (same idLote) when the
// connection fails before the answer.
void enviar_lotes(int a, int lotes, std::uint16_t puerto, Figuras& fig, Reloj::time_point limite) {
  std::optional<pruebas::ConexionHttp> con;
  for (int k = 0; k < lotes && Reloj::now() < limite; ++k) {
    const std::string cuerpo = cuerpo_lote(a, k);
    std::optional<pruebas::RespuestaHttp> r;
    for (int intento = 0; intento < 3 && !r; ++intento) {
      if (intento > 0) ++fig.reenviados;
      if (!con) con = pruebas::ConexionHttp::abrir("127.0.0.1", puerto, 30s);
      if (con) r = con->pedir("POST", "/api/ops", cuerpo, pruebas::cabeceras_mesera());
      if (!r) con.reset();
    }
    if (!r || r->estado != 200) {
      ++fig.rechazados;
      ADD_FAILURE() << "aparato " << a << " lote " << k << ": " << (r ? r->cuerpo : "sin respuesta");
      return;
    }
    ++fig.reconocidos;
    fig.suma += precio(a, k);
    if (r->cabecera("connection") && *r->cabecera("connection") == "close") con.reset();
  }
}

// The device's listener: every event until it has heard all the others' lines.
void escuchar(pruebas::ClienteWs& ws, Oido& oido, std::uint16_t puerto, Figuras& fig, Reloj::time_point limite) {
  std::vector<std::pair<int, int>> ids;
  while (oido.faltan() > 0 && Reloj::now() < limite) {
    auto t = ws.leer_texto(1s);
    if (!t) continue;
    // "t" is the last member of a canonical event.
    if (t->ends_with(R"(,"t":"ops"})")) {
      ++fig.eventos;
      ids.clear();
      ids_de_lineas(*t, ids);
      EXPECT_FALSE(ids.empty()) << *t;
      for (auto [a, k] : ids) oido.oir(a, k);
    } else if (*t == R"({"t":"recargar"})") {
      ++fig.recargas;
      cargar_foto(puerto, oido);
    }
  }
}

TEST(Carga, CadaAparatoOyeATodosYElRegistroSumaLoReconocido) {
  const int aparatos = pruebas::cuenta_del_entorno("VELANTRO_CARGA_APARATOS", 50, 500);
  const int lotes = pruebas::cuenta_del_entorno("VELANTRO_CARGA_LOTES", 200, 100'000);
  const auto inicio = Reloj::now();
  const auto limite = inicio + 100s + std::chrono::milliseconds(5 * aparatos * lotes);

  pruebas::CarpetaTemporal tmp;
  const auto datos = tmp.ruta() / "datos";
  Json cuentas = Json::object();
  for (int a = 0; a < aparatos; ++a)
    cuentas[id_cuenta(a)] =
        Json{{"id", id_cuenta(a)}, {"turnoId", "t1"}, {"estatus", "abierta"}, {"nombre", "Barra " + std::to_string(a)}};
  pruebas::sembrar_caja(datos, Json{{"cuentas", cuentas}});
  if (HasFatalFailure()) return;
  pruebas::HubPrueba caja([&](OpcionesHub& o) { o.carpeta_datos = datos; });
  const std::uint16_t puerto = caja.puerto();

  std::vector<std::optional<pruebas::ClienteWs>> ws(static_cast<std::size_t>(aparatos));
  std::vector<Oido> oidos;
  for (int a = 0; a < aparatos; ++a) {
    auto& w = ws[static_cast<std::size_t>(a)];
    auto abierto = pruebas::ClienteWs::abrir("127.0.0.1", puerto, "/ws?aparato=aparato-" + std::to_string(a));
    ASSERT_TRUE(abierto.has_value()) << a;
    w.emplace(std::move(*abierto));
    // The greeting: from here on the device is subscribed.
    ASSERT_TRUE(w->leer_texto().has_value()) << a;
    oidos.emplace_back(a, aparatos, lotes);
  }

  Figuras fig;
  std::vector<std::thread> hilos;
  std::latch salida(aparatos);
  for (int a = 0; a < aparatos; ++a) {
    hilos.emplace_back([&, a] {
      escuchar(*ws[static_cast<std::size_t>(a)], oidos[static_cast<std::size_t>(a)], puerto, fig, limite);
    });
    hilos.emplace_back([&, a] {
      salida.arrive_and_wait();
      enviar_lotes(a, lotes, puerto, fig, limite);
    });
  }
  for (auto& h : hilos) h.join();
  const auto tardo = std::chrono::duration_cast<std::chrono::milliseconds>(Reloj::now() - inicio).count();

  EXPECT_EQ(fig.reconocidos, aparatos * lotes);
  for (int a = 0; a < aparatos; ++a)
    EXPECT_EQ(oidos[static_cast<std::size_t>(a)].faltan(), 0) << "el aparato " << a << " no oyó todas las líneas";

  // The register holds exactly what was acknowledged: as many lines, the same sum, per account.
  long long lineas = -1, suma = -1;
  std::vector<long long> por_cuenta(static_cast<std::size_t>(aparatos), 0);
  caja.estado().bd.con([&](bd::Conexion& c) {
    auto s = c.preparar("select count(*), coalesce(sum(json_extract(datos, '$.precio')), 0) from lineas");
    ASSERT_TRUE(s.has_value());
    ASSERT_TRUE(s->paso().value_or(false));
    lineas = s->columna_entero(0);
    suma = s->columna_entero(1);
    auto p = c.preparar(
        "select json_extract(datos, '$.cuentaId'), sum(json_extract(datos, '$.precio')) from lineas group by 1");
    ASSERT_TRUE(p.has_value());
    while (p->paso().value_or(false)) {
      const std::string cuenta = p->columna_texto(0).value_or("");
      int a = -1;
      ASSERT_EQ(std::sscanf(cuenta.c_str(), "cuenta-%d", &a), 1) << cuenta;
      ASSERT_TRUE(a >= 0 && a < aparatos) << cuenta;
      por_cuenta[static_cast<std::size_t>(a)] = p->columna_entero(1);
    }
  });
  EXPECT_EQ(lineas, fig.reconocidos.load());
  EXPECT_EQ(suma, fig.suma.load());
  for (int a = 0; a < aparatos; ++a) {
    long long esperado = 0;
    for (int k = 0; k < lotes; ++k) esperado += precio(a, k);
    EXPECT_EQ(por_cuenta[static_cast<std::size_t>(a)], esperado) << id_cuenta(a);
  }

  std::cout << "carga: " << aparatos << " aparatos x " << lotes << " lotes, " << fig.reconocidos << " reconocidos, "
            << fig.rechazados << " rechazados, " << fig.reenviados << " reenviados, " << fig.eventos
            << " eventos ops oídos, " << fig.recargas << " recargas con foto; " << tardo << " ms ("
            << (tardo > 0 ? fig.reconocidos * 1000LL / tardo : 0) << " lotes/s)\n";
}

}  // namespace
}  // namespace velantro::carga
