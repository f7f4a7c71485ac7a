// The main register's device list and actions against a started hub, the limits of the list at
// pairing, and what a failed save of caja.json does to each route.
#include "acceso/aparatos.hpp"

#include <gtest/gtest.h>

#include "acceso/control_acceso.hpp"
#include "comun/secreto.hpp"
#include "fmt/format.h"
#include "soporte/caja_en_marcha.hpp"

namespace velantro {
namespace {

using namespace pruebas;

// Padded to four digits: 7 gives token-0007. The device list holds just the hash of this text, so
// the tests rebuild the token from its number.
std::string token_n(std::size_t i) { return fmt::format("token-{:04d}", i); }
// Uses the same number as token_n, which lets a test go from an id back to the token of that
// device.
std::string id_n(std::size_t i) { return fmt::format("ap-{:04d}", i); }

// Puts devices straight into the configuration instead of pairing them, so a test starts from
// known ids, tokens, dates and addresses. The other helpers reduce lists and answers to ids, which
// keeps the order and makes the comparisons short.
class Aparatos : public CajaEnMarcha {
 protected:
  // Devices ap-0000... with tokens token-0000..., approved unless listed, stored and published.
  void poner(std::size_t cuantos, const std::set<std::size_t>& pendientes = {}) {
    // Appends, so a test that calls it again empties the list first or the ids would be there
    // twice. Publishing lets the access layer see the devices, and saving lets them come back
    // after reiniciar.
    h().config.con([&](Config& c) {
      for (std::size_t i = 0; i < cuantos; ++i)
        c.aparatos.push_back(Aparato{id_n(i), "Tableta " + std::to_string(i), sha256_hex(token_n(i)),
                                     AHORA_PRUEBA - 1000, AHORA_PRUEBA - 1000, !pendientes.contains(i),
                                     "192.168.1.50"});
      publicar_aparatos(h(), c.aparatos);
      // ASSERT returns from this lambda alone: a failed save marks the test as failed, but the
      // test goes on.
      ASSERT_TRUE(guardar_config(c, datos()).has_value());
    });
  }
  void poner_clave_local() {
    const std::string hash = hash_secreto("clave-del-local");
    // Set in memory; nothing is saved here.
    h().config.con([&](Config& c) { c.clave_hash = hash; });
  }
  Respuesta accion(const Json& cuerpo) { return desde_caja("POST", "/api/aparatos", cuerpo); }
  std::vector<std::string> ids(const std::vector<Aparato>& l) {
    std::vector<std::string> v;
    for (const auto& a : l) v.push_back(a.id);
    return v;
  }
  std::vector<std::string> ids_respondidos(const Respuesta& r) {
    std::vector<std::string> v;
    // The parsed body stays in a local because the loop holds a reference into it. An entry
    // without an id shows up as "?", so the comparison fails instead of throwing.
    const Json cuerpo = cuerpo_de(r);
    for (const auto& a : cuerpo["aparatos"]) v.push_back(a.value("id", "?"));
    return v;
  }
};

// One action on the same starting list: ap-0000 and ap-0001 approved, ap-0002 pending.
struct CasoAccion {
  const char* nombre;
  Json cuerpo;
  std::vector<std::string> quedan;      // ids after the action
  std::vector<std::string> sin_acceso;  // tokens the access layer refuses afterwards
  std::string nombre_de_ap1;            // the name of ap-0001 afterwards, when it stays
  // Looked at only while ap-0002 is still listed, so its value has no effect once the action has
  // removed that device.
  bool ap0002_aprobado;
};

// Follows each action through the places it must reach: the answer, the sessions, the saved file,
// the list in memory and the access layer. An unknown id is answered 200 with the list unchanged,
// while an unknown action is a 400.
TEST_F(Aparatos, CadaAccion) {
  // A blank and 49 letters, 50 in all. The rename case expects the first 40, that is the blank and
  // 39 letters, so the name is cut but not trimmed.
  const std::string cincuenta = " " + std::string(49, 'n');
  // clang-format off
  const std::vector<CasoAccion> casos = {
      {"aprobar", Json{{"accion", "aprobar"}, {"id", "ap-0002"}}, {"ap-0000", "ap-0001", "ap-0002"}, {}, "Tableta 1", true},
      {"rechazar", Json{{"accion", "rechazar"}, {"id", "ap-0002"}}, {"ap-0000", "ap-0001"}, {"token-0002"}, "Tableta 1", false},
      {"quitar", Json{{"accion", "quitar"}, {"id", "ap-0001"}}, {"ap-0000", "ap-0002"}, {"token-0001"}, "", false},
      {"renombrar", Json{{"accion", "renombrar"}, {"id", "ap-0001"}, {"nombre", cincuenta}},
       {"ap-0000", "ap-0001", "ap-0002"}, {}, cincuenta.substr(0, 40), false},
      {"renombrar_sin_nombre", Json{{"accion", "renombrar"}, {"id", "ap-0001"}}, {"ap-0000", "ap-0001", "ap-0002"}, {}, "", false},
      {"id_desconocido", Json{{"accion", "quitar"}, {"id", "ap-9999"}}, {"ap-0000", "ap-0001", "ap-0002"}, {}, "Tableta 1", false},
      {"olvidar_todos", Json{{"accion", "olvidar-todos"}, {"id", "ap-0000"}}, {},
       {"token-0000", "token-0001", "token-0002"}, "", false},
  };
  // clang-format on
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    // The hub is shared by the cases, so each one begins by dropping the devices left by the one
    // before.
    h().config.con([](Config& k) { k.aparatos.clear(); });
    poner(3, {2});
    // A session opened through each device, and one at the register itself.
    h().sesiones.con([&](auto& t) {
      t.clear();
      for (std::size_t i = 0; i < 3; ++i)
        t["s-" + id_n(i)] =
            SesionEmp{"e" + std::to_string(i), "Mesero", {"comedor"}, false, AHORA_PRUEBA + 60'000, id_n(i)};
      t["s-caja"] = SesionEmp{"e9", "Ana", {"admin"}, true, AHORA_PRUEBA + 60'000};
    });
    Respuesta r = accion(c.cuerpo);
    ASSERT_EQ(r.estado, 200u) << r.cuerpo;
    EXPECT_EQ(ids_respondidos(r), c.quedan);
    const auto sesiones = h().sesiones.copia();
    // Sessions go with the devices the action removed. In the rename cases ap-0002 is still
    // pending and keeps its session, so being pending does not end one here.
    for (std::size_t i = 0; i < 3; ++i)
      EXPECT_EQ(sesiones.contains("s-" + id_n(i)), !std::ranges::count(c.sin_acceso, token_n(i)))
          << "a device that lost its approval takes its sessions with it: " << id_n(i);
    EXPECT_TRUE(sesiones.contains("s-caja"));
    EXPECT_EQ(ids(aparatos_guardados()), c.quedan) << "saved at once";
    // Compares whole records, so a name or an approval changed in memory but not in the file would
    // show.
    EXPECT_EQ(aparatos_guardados(), aparatos_en_memoria());
    for (const auto& a : aparatos_en_memoria()) {
      if (a.id == "ap-0001") {
        EXPECT_EQ(a.nombre, c.nombre_de_ap1);
      }
      if (a.id == "ap-0002") {
        EXPECT_EQ(a.aprobado, c.ap0002_aprobado);
      }
    }
    for (const auto& t : c.sin_acceso) {
      Respuesta fuera = del_aparato(t, "GET", "/api/registro");
      EXPECT_EQ(fuera.estado, 401u) << t;
      // A removed device gets the same answer as a caller that was never paired.
      EXPECT_EQ(cuerpo_de(fuera), (Json{{"error", MENSAJE_SIN_ENLACE}}));
    }
    EXPECT_EQ(del_aparato("token-0000", "GET", "/api/registro").estado,
              std::ranges::count(c.quedan, "ap-0000") ? 200u : 401u);
    EXPECT_EQ(desde_caja("GET", "/api/registro").estado, 200u) << "the register needs no token";
  }

  // The action word is matched exactly: a capital letter or an empty word is unknown and must
  // change nothing.
  for (const char* desconocida : {"Aprobar", "borrar", ""}) {
    h().config.con([](Config& k) { k.aparatos.clear(); });
    poner(3, {2});
    Respuesta r = accion(Json{{"accion", desconocida}, {"id", "ap-0002"}});
    EXPECT_EQ(r.estado, 400u) << desconocida;
    EXPECT_EQ(cuerpo_de(r), (Json{{"error", "acción desconocida"}}));
    EXPECT_EQ(ids(aparatos_en_memoria()), (std::vector<std::string>{"ap-0000", "ap-0001", "ap-0002"}));
    // Shows that "Aprobar" did not slip through as an approval.
    EXPECT_FALSE(aparatos_en_memoria()[2].aprobado);
  }
  // token-0000 was approved by the last poner, so the 403 comes from asking as a device and not
  // from a bad token.
  EXPECT_EQ(pedir("POST", "/api/aparatos", Json{{"accion", "olvidar-todos"}}, IP_TABLETA, {{"x-enlace", "token-0000"}})
                .estado,
            403u)
      << "only the register itself";
}

// A request renews the time and address shown for its device, but that renewal is not written to
// disk by itself.
TEST_F(Aparatos, VistoDeLaUltimaPeticionYLoGuardadoTrasReiniciar) {
  poner(2);
  // Moves the clock so that the visit can be told from the stored time.
  ahora += 5000;
  ASSERT_EQ(del_aparato("token-0001", "GET", "/api/registro", nullptr, "192.168.1.77").estado, 200u);
  const Json lista = cuerpo_de(desde_caja("GET", "/api/aparatos"));
  // ap-0000 made no request and keeps its stored time and address; ap-0001 shows those of its
  // request. The comparison is of the whole answer, so an extra field such as the token hash would
  // fail it.
  const Json esperada = Json::array({Json{{"aprobado", true},
                                          {"creado", AHORA_PRUEBA - 1000},
                                          {"id", "ap-0000"},
                                          {"ip", "192.168.1.50"},
                                          {"nombre", "Tableta 0"},
                                          {"visto", AHORA_PRUEBA - 1000}},
                                     Json{{"aprobado", true},
                                          {"creado", AHORA_PRUEBA - 1000},
                                          {"id", "ap-0001"},
                                          {"ip", "192.168.1.77"},
                                          {"nombre", "Tableta 1"},
                                          {"visto", AHORA_PRUEBA + 5000}}});
  EXPECT_EQ(lista, (Json{{"aparatos", esperada}}));

  reiniciar();
  const Json despues = cuerpo_de(desde_caja("GET", "/api/aparatos"));
  // Back to the time and address that poner saved.
  EXPECT_EQ(despues["aparatos"][1]["visto"], AHORA_PRUEBA - 1000);
  EXPECT_EQ(despues["aparatos"][1]["ip"], "192.168.1.50");
  EXPECT_EQ(del_aparato("token-0001", "GET", "/api/registro").estado, 200u) << "paired devices survive a restart";
}

// One pairing attempt on a list of `hay` devices, with the numbers in `pendientes` not yet
// approved.
struct CasoLugar {
  const char* nombre;
  std::size_t hay;
  std::set<std::size_t> pendientes;
  // True pairs with an invitation, false with the local password.
  bool por_qr;
  unsigned estado;
  std::optional<std::string> sale;  // the id pushed out
};

// An invitation gets in every time: on a full list it pushes out the oldest pending device or,
// when none is pending, the oldest approved one. The password may push out only a pending device,
// and is refused at 20 pending even with room left; 19 still pass.
TEST_F(Aparatos, LugarEnLaLista) {
  // clang-format off
  const std::vector<CasoLugar> casos = {
      {"qr_lleno_de_aprobados_saca_el_mas_viejo", MAX_APARATOS, {}, true, 200, "ap-0000"},
      {"qr_lleno_saca_el_pendiente_mas_viejo", MAX_APARATOS, {7, 9}, true, 200, "ap-0007"},
      {"clave_lleno_saca_el_pendiente_mas_viejo", MAX_APARATOS, {7, 9}, false, 200, "ap-0007"},
      {"clave_lleno_de_aprobados_se_niega", MAX_APARATOS, {}, false, 409, std::nullopt},
      {"clave_con_20_pendientes_se_niega", 30, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, false,
       409, std::nullopt},
      {"qr_con_20_pendientes_entra", 30, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, true, 200,
       std::nullopt},
      {"clave_con_19_pendientes_entra", 30, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, false, 200,
       std::nullopt},
  };
  // clang-format on
  poner_clave_local();
  int n = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    h().config.con([](Config& k) { k.aparatos.clear(); });
    poner(c.hay, c.pendientes);
    // A new address for each case, since attempts are counted by address and one case must not
    // weigh on the next.
    const std::string ip = "192.168.2." + std::to_string(++n);
    const Json cuerpo = c.por_qr ? Json{{"invitacion", invitacion()}} : Json{{"clave", "clave-del-local"}};
    Respuesta r = pedir("POST", "/api/enlazar", cuerpo, ip);
    ASSERT_EQ(r.estado, c.estado) << r.cuerpo;
    const auto lista = aparatos_en_memoria();
    EXPECT_EQ(aparatos_guardados(), lista);
    if (c.estado != 200) {
      // The refused cases have either no pending devices, where the list is full, or 20 of them,
      // so this alone picks the message.
      EXPECT_EQ(cuerpo_de(r),
                (Json{{"error", c.pendientes.empty() ? MENSAJE_MAXIMO_APARATOS : MENSAJE_DEMASIADOS_PENDIENTES}}));
      EXPECT_EQ(lista.size(), c.hay);
      EXPECT_FALSE(h().intentos.con([&](const auto& t) { return t.contains({"enlace", ip}); })) << "not counted";
      continue;
    }
    // Somebody pushed out leaves the count as it was; otherwise a list of 30 becomes 31.
    const std::size_t esperado = c.hay + (c.sale ? 0 : 1);
    ASSERT_EQ(lista.size(), esperado);
    // The newcomer goes to the end, which keeps the oldest first. The answer carries the token
    // itself, the list its hash.
    EXPECT_EQ(lista.back().token_hash, sha256_hex(cuerpo_de(r).value("token", "")));
    if (c.sale) {
      EXPECT_EQ(std::ranges::count(ids(lista), *c.sale), 0);
      // From "ap-0007" it takes "0007", read as 7, and so the token token-0007.
      const std::size_t i = std::stoul(c.sale->substr(3));
      EXPECT_EQ(del_aparato(token_n(i), "GET", "/api/sesion").estado, 401u) << "its token opens nothing";
    }
  }
}

// A pairing that cannot be saved must leave no trace, in the list or in what the access layer
// sees. Both ways of pairing are tried.
TEST_F(Aparatos, UnEnlaceSinGuardarSeDeshace) {
  poner(3, {2});
  poner_clave_local();
  romper_guardado();
  // Kept for the second try below, which shows that the failed pairing did not use it up.
  const std::string codigo = invitacion();
  for (const Json& cuerpo : {Json{{"invitacion", codigo}}, Json{{"clave", "clave-del-local"}}}) {
    Respuesta r = pedir("POST", "/api/enlazar", cuerpo);
    EXPECT_EQ(r.estado, 500u) << cuerpo;
    EXPECT_EQ(cuerpo_de(r), (Json{{"error", MENSAJE_ENLACE_NO_GUARDADO}})) << "no cause for an unpaired caller";
  }
  EXPECT_EQ(ids(aparatos_en_memoria()), (std::vector<std::string>{"ap-0000", "ap-0001", "ap-0002"})) << "undone";
  // The access layer reads the published list, so undoing the configuration alone would leave the
  // newcomer's token working.
  EXPECT_EQ(aparatos_vigentes(h())->size(), 3u) << "and published again";

  arreglar_guardado();
  Respuesta r = pedir("POST", "/api/enlazar", Json{{"invitacion", codigo}});
  ASSERT_EQ(r.estado, 200u) << "the invitation of the failed pairing stays usable";
  reiniciar();
  // The three from poner and the one paired after saving worked again.
  EXPECT_EQ(aparatos_en_memoria().size(), 4u);
  EXPECT_EQ(del_aparato(cuerpo_de(r).value("token", ""), "GET", "/api/sesion").estado, 200u);
}

// Unlike a pairing, an action by the register is kept in memory when its save fails, and the
// answer gives the cause. The restart at the end shows the price: the file still has the state
// from before.
TEST_F(Aparatos, UnaAccionSinGuardarSeDiceYQuedaEnMemoria) {
  poner(3, {2});
  romper_guardado();
  // They run one after another on the same list, so each expected row includes the earlier
  // changes. Rejecting ap-0000, which is approved, removes it too.
  const std::vector<Json> acciones = {Json{{"accion", "aprobar"}, {"id", "ap-0002"}},
                                      Json{{"accion", "renombrar"}, {"id", "ap-0000"}, {"nombre", "Barra"}},
                                      Json{{"accion", "quitar"}, {"id", "ap-0001"}},
                                      Json{{"accion", "rechazar"}, {"id", "ap-0000"}},
                                      Json{{"accion", "olvidar-todos"}}};
  const std::vector<std::vector<std::string>> quedan = {
      {"ap-0000", "ap-0001", "ap-0002"}, {"ap-0000", "ap-0001", "ap-0002"}, {"ap-0000", "ap-0002"}, {"ap-0002"}, {}};
  for (std::size_t i = 0; i < acciones.size(); ++i) {
    Respuesta r = accion(acciones[i]);
    EXPECT_EQ(r.estado, 500u) << acciones[i];
    const std::string texto = cuerpo_de(r).value("error", "");
    // The fixed text is 38 bytes, the accented letter counting as two, so more than 40 means that
    // a cause follows it.
    EXPECT_TRUE(texto.starts_with("No se pudo guardar la configuración: ") && texto.size() > 40) << texto;
    EXPECT_EQ(ids(aparatos_en_memoria()), quedan[i]) << "the change holds in memory";
    // Checked right after its own action, because later removals shift the positions in the list.
    if (i == 0) {
      EXPECT_TRUE(aparatos_en_memoria()[2].aprobado);
    }
    if (i == 1) {
      EXPECT_EQ(aparatos_en_memoria()[0].nombre, "Barra");
    }
  }
  // The forgotten device is refused at once, although the file still lists it.
  EXPECT_EQ(del_aparato("token-0000", "GET", "/api/registro").estado, 401u);

  arreglar_guardado();
  reiniciar();
  const auto despues = aparatos_en_memoria();
  EXPECT_EQ(ids(despues), (std::vector<std::string>{"ap-0000", "ap-0001", "ap-0002"})) << "what was saved last";
  // The approval and the new name are gone along with the removals, since none of them reached the
  // file.
  EXPECT_FALSE(despues.at(2).aprobado);
  EXPECT_EQ(despues.at(0).nombre, "Tableta 0");
}

}  // namespace
}  // namespace velantro
