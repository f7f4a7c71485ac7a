// POST /api/ops on a started hub: the answer never waits for what follows the commit, and every
// screen hears the events of a batch, a refused batch and a close in their order.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "comun/cripto.hpp"
#include "fakes/impresora_falsa.hpp"
#include "soporte/caja_prueba.hpp"
#include "soporte/carga.hpp"
#include "soporte/cliente_ws.hpp"
#include "soporte/documentos.hpp"
#include "soporte/hub_prueba.hpp"

namespace velantro {
namespace {

using namespace pruebas;
using namespace std::chrono_literals;

constexpr std::int64_t RELOJ = AHORA_PRUEBA;
constexpr std::string_view TOKEN_ADMIN = "sesion-de-ana";

class OpsHttp : public ::testing::Test {
 public:
  explicit OpsHttp(unsigned hilos_trabajo = 4)
      : caja([hilos_trabajo](OpcionesHub& o) {
          o.reloj = [] { return RELOJ; };
          o.hilos_trabajo = hilos_trabajo;
        }) {
    caja.estado().sesiones.con([](auto& t) {
      t[sha256_hex(TOKEN_ADMIN)] = SesionEmp{"e-ana", "Ana", {"admin"}, true, RELOJ + 3'600'000};
    });
  }
  std::optional<RespuestaHttp> post(const std::string& ruta, const Json& cuerpo) {
    return caja.pedir("POST", ruta, cuerpo.dump(),
                      {{"content-type", "application/json"}, {"x-sesion", std::string(TOKEN_ADMIN)}});
  }

  HubPrueba caja;
};

Json un_insumo(const std::string& id) {
  return Json{{"ops", Json::array({Json{{"tabla", "insumos"},
                                        {"tipo", "upsert"},
                                        {"filas", Json::array({Json{{"id", id}, {"datos", {{"existencia", 4}}}}})}}})},
              {"de", "tableta-1"}};
}

// A kitchen printer that hangs: the answer must not wait for it.
TEST_F(OpsHttp, LaRespuestaNoEsperaALaImpresion) {
  // Shared with the print step: the second batch's step may still run after the test body ends.
  struct Compuerta {
    std::mutex m;
    std::condition_variable cv;
    bool soltar = false, entro = false;
  };
  auto g = std::make_shared<Compuerta>();
  caja.estado().pasos_lote.con([g](PasosLote& p) {
    p.imprimir_comandas = [g](const Hub&, std::span<const Operacion>) {
      std::unique_lock l(g->m);
      g->entro = true;
      g->cv.notify_all();
      g->cv.wait_for(l, 30s, [&] { return g->soltar; });
    };
  });
  const auto inicio = std::chrono::steady_clock::now();
  auto r = post("/api/ops", un_insumo("i1"));
  const auto tardo = std::chrono::steady_clock::now() - inicio;
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->estado, 200u) << r->cuerpo;
  EXPECT_LT(tardo, pruebas::con_carga(3s, 20s));  // the printing step holds 30 s
  {
    std::unique_lock l(g->m);
    EXPECT_TRUE(g->cv.wait_for(l, 10s, [&] { return g->entro; }));  // it did run, after the answer
    g->soltar = true;
  }
  g->cv.notify_all();
  // A second batch is not held up by the first one's printing either.
  auto otra = post("/api/ops", un_insumo("i2"));
  ASSERT_TRUE(otra.has_value());
  EXPECT_EQ(otra->estado, 200u);
}

// One worker thread, where every request is answered: a printer that never accepts must not
// take it. The next batch is answered while the first one's ticket still waits on the printer.
class OpsHttpUnTrabajador : public OpsHttp {
 public:
  OpsHttpUnTrabajador() : OpsHttp(1) {}
};

// Batches waiting for their group are answered by the writer, not by a worker each: with one
// worker, three of them queue behind a held writer and the hub still answers other requests.
TEST_F(OpsHttpUnTrabajador, LosLotesQueEsperanSuGrupoNoOcupanAlTrabajador) {
  std::vector<ConexionHttp> tabletas;
  const auto antes = caja.estado().grupo_lotes.grupos_escritos();
  {
    GrupoLotes::Retencion retenido(caja.estado().grupo_lotes);
    for (int i = 0; i < 3; ++i) {
      auto con = ConexionHttp::abrir("127.0.0.1", caja.puerto());
      ASSERT_TRUE(con.has_value());
      ASSERT_TRUE(con->enviar_peticion("POST", "/api/ops", un_insumo("i" + std::to_string(i)).dump(),
                                       {{"content-type", "application/json"}, {"x-sesion", std::string(TOKEN_ADMIN)}}));
      tabletas.push_back(std::move(*con));
    }
    ASSERT_TRUE(caja.estado().grupo_lotes.esperar_en_cola(3, 10s)) << "a waiting batch holds the only worker";
    auto info = caja.pedir("GET", "/api/info");
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->estado, 200u);
  }
  for (auto& t : tabletas) {
    auto r = t.leer_respuesta();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->estado, 200u) << r->cuerpo;
  }
  EXPECT_EQ(caja.estado().grupo_lotes.grupos_escritos(), antes + 1);
  caja.estado().bd.con([](bd::Conexion& c) {
    auto s = c.preparar("select count(*) from insumos");
    ASSERT_TRUE(s && s->paso().value_or(false));
    EXPECT_EQ(s->columna_entero(0), 3);
  });
}

TEST_F(OpsHttpUnTrabajador, UnaImpresoraApagadaNoDetieneLaSiguientePeticion) {
  ImpresoraFalsa apagada(ImpresoraFalsa::Modo::no_aceptar);
  caja.guardar(
      "ajustes", "unico",
      Json{
          {"impresoras",
           Json::array({Json{
               {"ip", "127.0.0.1"}, {"puerto", apagada.puerto()}, {"marca", "generica"}, {"estacionId", "cocina"}}})}});
  caja.guardar("estaciones", "cocina", Json{{"id", "cocina"}, {"impresoraActiva", true}});
  auto ws = ClienteWs::abrir("127.0.0.1", caja.puerto(), "/ws?aparato=barra");
  ASSERT_TRUE(ws.has_value());
  ASSERT_TRUE(ws->leer_texto().has_value());  // the greeting
  auto siguiente_aviso = [&](std::chrono::milliseconds espera) -> std::optional<std::string> {
    while (auto t = ws->leer_texto(espera))
      if (J(*t).value("t", "") == "aviso") return J(*t).value("texto", "");
    return std::nullopt;
  };

  const Json pedido{
      {"estado", "pendiente"}, {"estacionId", "cocina"}, {"productoNombre", "Taco"}, {"mesaNombre", "Mesa 4"}};
  auto r = post("/api/ops",
                Json{{"ops", Json::array({Json{{"tabla", "pedidos"},
                                               {"tipo", "upsert"},
                                               {"filas", Json::array({Json{{"id", "p1"}, {"datos", pedido}}})}}})},
                     {"de", "tableta-1"}});
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->estado, 200u) << r->cuerpo;
  // Time for the ticket to start its 4 s wait for the printer; were it on the worker thread, the
  // next request would queue behind it.
  std::this_thread::sleep_for(500ms);
  auto otra = post("/api/ops", un_insumo("i1"));
  ASSERT_TRUE(otra.has_value());
  EXPECT_EQ(otra->estado, 200u);
  EXPECT_EQ(siguiente_aviso(50ms), std::nullopt) << "the second answer waited for the printer";
  // The ticket did try the printer (4 s to connect), and its notice follows.
  const auto tarde = siguiente_aviso(8s);
  ASSERT_TRUE(tarde.has_value());
  EXPECT_TRUE(tarde->starts_with("\U0001F5A8\uFE0F No se pudo imprimir la comanda en 127.0.0.1")) << *tarde;
}

// The print relay answers with the print's result, and waits for it away from the only worker
// thread: a tablet printing to a printer that is off holds up nobody else.
TEST_F(OpsHttpUnTrabajador, ElReenvioAUnaImpresoraApagadaNoDetieneLasDemasPeticiones) {
  ImpresoraFalsa apagada(ImpresoraFalsa::Modo::no_aceptar);
  caja.guardar("ajustes", "unico",
               Json{{"impresoras", Json::array({Json{{"ip", "127.0.0.1"}, {"puerto", apagada.puerto()}}})}});
  const std::string ticket = "hola";
  const Json cuerpo{
      {"ip", "127.0.0.1"},
      {"puerto", apagada.puerto()},
      {"datos", a_base64(std::span(reinterpret_cast<const std::uint8_t*>(ticket.data()), ticket.size()))}};
  auto reenvio = std::async(std::launch::async, [&] { return post("/api/imprimir", cuerpo); });
  std::this_thread::sleep_for(300ms);  // the relay is now waiting for the printer (4 s)
  auto otra = post("/api/ops", un_insumo("i1"));
  ASSERT_TRUE(otra.has_value());
  EXPECT_EQ(otra->estado, 200u);
  EXPECT_EQ(reenvio.wait_for(0s), std::future_status::timeout) << "the batch waited for the printer";
  auto r = reenvio.get();
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->estado, 502u);
  EXPECT_EQ(J(r->cuerpo)["error"], "La impresora 127.0.0.1:" + std::to_string(apagada.puerto()) + " no respondió");
  // The layers' headers reach the deferred answer too.
  EXPECT_NE(r->cabecera("x-content-type-options"), nullptr);
}

struct CasoEventos {
  const char* nombre;
  bool nube;
  std::string ruta;
  Json cuerpo;
  unsigned estado;
  std::vector<std::string> eventos;
};

class EventosTrasUnaPeticion : public OpsHttp, public ::testing::WithParamInterface<CasoEventos> {};

TEST_P(EventosTrasUnaPeticion, LlegaALaPantallaEnSuOrden) {
  const auto& c = GetParam();
  if (c.nube)
    caja.estado().config.con([](Config& k) { k.nube = ConfigNube{"http://127.0.0.1:9", "llave", "a@b.mx", "x"}; });
  caja.guardar("turnos", "t1", Json{{"id", "t1"}, {"horaApertura", "2026-03-01T08:00:00-06:00"}});
  RespuestaHttp rechazo;
  auto ws = ClienteWs::abrir("127.0.0.1", caja.puerto(), "/ws?aparato=cocina", {}, &rechazo);
  ASSERT_TRUE(ws.has_value()) << rechazo.estado << " " << rechazo.cuerpo;
  ASSERT_TRUE(ws->leer_texto().has_value());  // the greeting

  auto r = post(c.ruta, c.cuerpo);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->estado, c.estado) << r->cuerpo;
  std::vector<std::string> oido;
  while (auto t = ws->leer_texto(500ms)) oido.push_back(J(*t).value("t", "?"));
  EXPECT_EQ(oido, c.eventos);
}

const Json CORTE = J(R"({"corte":{"id":"c1","turnoId":"t1","fecha":"2026-03-01T17:00:00.000Z","cuentasPagadas":0,
  "ventaTotal":0,"cobradoPorMetodo":[]},"de":"caja"})");
const Json RECHAZADO = J(R"({"ops":[{"tabla":"cortes","tipo":"upsert","filas":[{"id":"x","datos":{}}]}]})");

INSTANTIATE_TEST_SUITE_P(
    Casos, EventosTrasUnaPeticion,
    ::testing::Values(CasoEventos{"lote_sin_nube", false, "/api/ops", un_insumo("i1"), 200, {"ops"}},
                      CasoEventos{"lote_con_nube", true, "/api/ops", un_insumo("i1"), 200, {"ops", "estado"}},
                      CasoEventos{"lote_rechazado", true, "/api/ops", RECHAZADO, 409, {}},
                      CasoEventos{"cierre", false, "/api/cerrar-turno", CORTE, 200, {"ops", "recargar", "estado"}},
                      CasoEventos{
                          "cierre_con_nube", true, "/api/cerrar-turno", CORTE, 200, {"ops", "recargar", "estado"}}),
    [](const auto& i) { return std::string(i.param.nombre); });

}  // namespace
}  // namespace velantro
