// POST /api/ops with the writer held, so the batches queue and commit as one group: each batch
// in its own savepoint, in arrival order, one COMMIT, and the steps after it in apply order.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "api/ops.hpp"
#include "soporte/caja_prueba.hpp"

namespace velantro {
namespace {

using namespace pruebas;

// Builds an upsert of one row. With antes the row also carries its earlier state, and the hub
// applies the difference: from 10 to 9 means one less, so a stock of 10 becomes 9, and 8 if
// applied twice.
Json insumo_de_grupo(const std::string& id, double existencia, std::optional<double> antes = std::nullopt) {
  Json fila{{"id", id}, {"datos", {{"id", id}, {"existencia", existencia}, {"nombre", "Limón"}}}};
  if (antes) fila["antes"] = Json{{"id", id}, {"existencia", *antes}, {"nombre", "Limón"}};
  return Json{{"tabla", "insumos"}, {"tipo", "upsert"}, {"filas", Json::array({fila})}};
}

// Without an id the batch has no "idLote", so the hub cannot recognise a second copy of it as a
// repeat.
Json lote_de_grupo(std::vector<Json> ops, std::optional<std::string> id = std::nullopt) {
  Json l{{"ops", Json(std::move(ops))}, {"de", "tableta-1"}};
  if (id) l["idLote"] = *id;
  return l;
}

struct EnvioDeGrupo {
  Json cuerpo;
  std::string token;
};

class Grupo : public CajaPrueba {
 public:
  Grupo() {
    // The steps are replaced before any batch is sent. The printing step records the first row id
    // of the operations it receives, or "" when there is none, and the antifraud step does
    // nothing.
    h().pasos_lote.con([this](PasosLote& p) {
      p.imprimir_comandas = [this](const Hub&, std::span<const Operacion> ops) {
        // The printing step runs on worker threads while the test thread reads the list.
        std::lock_guard l(m);
        impresas.push_back(ops.empty() || !ops.front().filas ? "" : ops.front().filas->front().id);
      };
      p.seguir_antifraude = [](const Hub&, std::span<const Operacion>) {};
    });
    admin = sesion_admin();
  }

  // Every batch queued behind the held writer, in the given order, then released at once.
  std::vector<Respuesta> en_grupo(const std::vector<EnvioDeGrupo>& envios) {
    // Sized up front so that each thread fills its own slot; the answers keep the order of envios
    // whichever thread ends first.
    std::vector<Respuesta> r(envios.size());
    std::vector<std::thread> hilos;
    const auto antes = h().grupo_lotes.grupos_escritos();
    {
      // While this object lives the writer takes nothing from the queue. Its scope ends before the
      // joins, since the posts cannot finish while it is held and joining inside would hang.
      GrupoLotes::Retencion retenido(h().grupo_lotes);
      for (std::size_t i = 0; i < envios.size(); ++i) {
        hilos.emplace_back([&, i] {
          auto p = post("/api/ops", envios[i].cuerpo, IP_TABLETA, envios[i].token);
          r[i] = pruebas::respuesta_final(api_ops(hub(), p));
        });
        // Waiting for batch i to be queued before starting the next thread makes arrival order
        // equal vector order. The check is not fatal: ASSERT does not compile in a function that
        // returns a value, and leaving early would destroy threads still to be joined.
        EXPECT_TRUE(h().grupo_lotes.esperar_en_cola(i + 1)) << "batch " << i << " never queued";
      }
    }
    for (auto& t : hilos) t.join();
    // Without this check a test could pass with the batches written one by one, which would prove
    // nothing about groups.
    EXPECT_EQ(h().grupo_lotes.grupos_escritos(), antes + 1) << "the batches were not one group";
    return r;
  }
  double existencia(const std::string& id) { return leer("insumos", id)->at("existencia").get<double>(); }

  // The first row id of every "ops" event, in broadcast order.
  std::vector<std::string> ids_de_eventos() {
    std::vector<std::string> v;
    for (const auto& e : eventos())
      if (e.value("t", "") == "ops") v.push_back(e["ops"][0]["filas"][0]["id"].get<std::string>());
    return v;
  }

  std::string admin;
  std::mutex m;
  std::vector<std::string> impresas;
};

TEST_F(Grupo, UnLoteRechazadoEnMedioSeDeshaceSoloYLosDemasQuedanEnteros) {
  const std::string mesero = sesion("e-1", "Luis", {"comedor"});
  const auto r =
      en_grupo({{lote_de_grupo({insumo_de_grupo("i1", 1), insumo_de_grupo("i2", 2)}, "L-1"), admin},
                {lote_de_grupo({insumo_de_grupo("i3", 3)}, "L-2"), mesero},  // a waiter may not create stock items
                {lote_de_grupo({insumo_de_grupo("i4", 4)}, "L-3"), admin}});
  EXPECT_EQ(r[0].estado, 200u) << r[0].cuerpo;
  EXPECT_EQ(r[1].estado, 409u) << r[1].cuerpo;
  EXPECT_EQ(cuerpo_de(r[1])["rechazo"], true);
  EXPECT_EQ(r[2].estado, 200u) << r[2].cuerpo;
  // i3 is absent while i4, applied after it, is present: the refusal undid its own batch and did
  // not stop the group. The refused L-2 is not recorded as applied either.
  EXPECT_EQ(textos("select id from insumos order by id"), (std::vector<std::string>{"i1", "i2", "i4"}));
  EXPECT_EQ(textos("select id from lotes_aplicados order by id"), (std::vector<std::string>{"L-1", "L-3"}));
  EXPECT_EQ(ids_de_eventos(), (std::vector<std::string>{"i1", "i4"}));
}

TEST_F(Grupo, ElMismoIdLoteDosVecesEnUnGrupoSeAplicaUnaVez) {
  guardar("insumos", "i1", J(R"({"id":"i1","existencia":10,"nombre":"Limón"})"));
  const Json una = lote_de_grupo({insumo_de_grupo("i1", 9, 10)}, "L-1");
  // The second copy is judged before the group has committed, so it must already see the L-1
  // recorded by the first.
  const auto r = en_grupo({{una, admin}, {una, admin}});
  ASSERT_EQ(r[0].estado, 200u) << r[0].cuerpo;
  EXPECT_EQ(cuerpo_de(r[0])["aplicadas"], 1);
  ASSERT_EQ(r[1].estado, 200u) << r[1].cuerpo;
  // A repeat is answered 200 like the original, and this flag tells them apart. It also sends no
  // second event.
  EXPECT_EQ(cuerpo_de(r[1])["repetida"], true);
  EXPECT_EQ(existencia("i1"), 9);  // 8 if the second had applied as well
  EXPECT_EQ(ids_de_eventos(), std::vector<std::string>{"i1"});
}

// A store failure in one batch takes the whole group: the batches before it are not on disk
// either, so none may be answered "ok".
TEST_F(Grupo, BaseLlenaEs500ParaTodoElGrupoYNoEscribeNinguno) {
  // Capping the file at its present page count makes any write that needs a new page fail as a
  // full disk would.
  const std::int64_t paginas = entero("pragma page_count");
  h().bd.con([&](bd::Conexion& c) {
    ASSERT_TRUE(c.ejecutar("pragma max_page_count = " + std::to_string(paginas)).has_value());
  });
  Json grande = insumo_de_grupo("i2", 1);
  // Far too large for the free space in the existing pages, so this batch must grow the file and
  // fails.
  grande["filas"][0]["datos"]["nota"] = std::string(200'000, 'x');
  const auto r = en_grupo({{lote_de_grupo({insumo_de_grupo("i1", 1)}, "L-1"), admin},
                           {lote_de_grupo({grande}, "L-2"), admin},
                           {lote_de_grupo({insumo_de_grupo("i3", 1)}, "L-3"), admin}});
  for (const auto& x : r) {
    EXPECT_EQ(x.estado, 500u) << x.cuerpo;
    EXPECT_EQ(cuerpo_de(x), error_de("database or disk is full"));
  }
  EXPECT_EQ(entero("select count(*) from insumos"), 0);
  EXPECT_EQ(entero("select count(*) from lotes_aplicados"), 0);
  // Events and tickets follow the COMMIT, so a group that was rolled back produces neither.
  EXPECT_TRUE(eventos().empty());
  EXPECT_TRUE(impresas.empty());

  h().bd.con([](bd::Conexion& c) { ASSERT_TRUE(c.ejecutar("pragma max_page_count = 1073741823").has_value()); });
  // L-1 and L-3 are sent again under the same ids. A repeat would also be answered 200, so the
  // count of two rows below is what shows that the failed group left no trace of them.
  const auto otra = en_grupo({{lote_de_grupo({insumo_de_grupo("i1", 1)}, "L-1"), admin},
                              {lote_de_grupo({insumo_de_grupo("i3", 1)}, "L-3"), admin}});
  EXPECT_EQ(otra[0].estado, 200u);
  EXPECT_EQ(otra[1].estado, 200u);
  EXPECT_EQ(entero("select count(*) from insumos"), 2);
}

TEST_F(Grupo, DosCobrosDeLaMismaCuentaEnUnGrupoElSegundoSeRechaza) {
  guardar("turnos", "t1", Json{{"id", "t1"}, {"horaApertura", "2026-03-01T08:00:00-06:00"}});
  const auto cuenta = [](const char* estatus, Json pagos) {
    return Json{
        {"id", "B"}, {"turnoId", "t1"}, {"nombre", "Mesa B"}, {"estatus", estatus}, {"pagos", std::move(pagos)}};
  };
  guardar("cuentas", "B", cuenta("abierta", Json::array()));
  // These batches carry no "idLote", so the second is refused for the state of the account and not
  // taken for a repeat. The amounts differ to show which payment was kept.
  const auto cobro = [&](double monto) {
    const Json pagos = Json::array({Json{{"metodo", "Efectivo"}, {"monto", monto}}});
    return lote_de_grupo({Json{{"tabla", "cuentas"},
                               {"tipo", "upsert"},
                               {"filas", Json::array({Json{{"id", "B"}, {"datos", cuenta("pagada", pagos)}}})}}});
  };
  const auto r = en_grupo({{cobro(100), admin}, {cobro(250), admin}});
  ASSERT_EQ(r[0].estado, 200u) << r[0].cuerpo;
  // The second payment is checked against the account as the first left it, already "pagada",
  // although both belong to one uncommitted group.
  EXPECT_EQ(r[1].estado, 409u) << r[1].cuerpo;
  EXPECT_EQ(leer("cuentas", "B")->at("pagos")[0]["monto"], 100);
}

TEST_F(Grupo, EventosComandasYColaDeNubeVanEnElOrdenAplicado) {
  // With a cloud configured, the applied operations also go into cola_nube, which is read back
  // below.
  h().config.con([](Config& c) { c.nube = ConfigNube{"https://nube", "llave", "a@b.mx", "x"}; });
  const auto r = en_grupo({{lote_de_grupo({insumo_de_grupo("c", 1)}), admin},
                           {lote_de_grupo({insumo_de_grupo("a", 1)}), admin},
                           {lote_de_grupo({insumo_de_grupo("b", 1)}), admin}});
  for (const auto& x : r) EXPECT_EQ(x.estado, 200u) << x.cuerpo;
  // Deliberately not alphabetical: a list sorted by id would come out as a, b, c and fail.
  const std::vector<std::string> orden{"c", "a", "b"};
  EXPECT_EQ(ids_de_eventos(), orden);
  std::vector<std::string> cola;
  for (const auto& op : textos("select op from cola_nube order by n"))
    cola.push_back(J(op)["filas"][0]["id"].get<std::string>());
  EXPECT_EQ(cola, orden);
  // The tickets run on the workers: the group's steps are handed over as one, so wait for them.
  for (int i = 0; i < 500; ++i) {
    {
      // The lock is released before each sleep, so a worker can add its ticket between two looks.
      // After 500 rounds of 2 ms, about a second, the wait ends and a missing ticket fails the
      // comparison.
      std::lock_guard l(m);
      if (impresas.size() >= 3) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::lock_guard l(m);
  EXPECT_EQ(impresas, orden);
}

}  // namespace
}  // namespace velantro
