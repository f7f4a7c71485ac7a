// The download of GET /api/respaldo per caller, POST /api/respaldo-ahora, and POST
// /api/restaurar: never overwriting, the shift history guards, secrets through a masked round
// trip, rollback, and the vendor-only right.
#include "respaldos/restaurar.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <filesystem>

#include "acceso/seguridad.hpp"
#include "api/respaldos.hpp"
#include "bd/almacen.hpp"
#include "comun/cripto.hpp"
#include "config/config.hpp"
#include "reglas/secretos.hpp"
#include "soporte/caja_prueba.hpp"

namespace velantro {
namespace {

using pruebas::J;

constexpr std::string_view TOKEN_SUPER_RESTAURAR = "token-del-tecnico";
using pruebas::IP_TABLETA;

// The register holds eight documents in all: settings, two employees, a product, the open shift
// t1, an account, a line and a log entry. Account c1 points to the shift and line l1 to the
// account, the links that a restore follows to decide what belongs to a sealed shift. Most tests
// take a download with `registro`, change it or empty the store, and send it back with
// `restaurar`.
class Restaurar : public pruebas::CajaPrueba {
 protected:
  Restaurar() {
    // Vendor tokens are stored by their SHA-256 with the time they expire in milliseconds. This
    // one lasts an hour from the test clock.
    h().tokens_proveedor.con([&](auto& t) { t[sha256_hex(TOKEN_SUPER_RESTAURAR)] = ahora.load() + 3'600'000; });
    // Each code is different, so a restore that puts one in the place of another cannot pass
    // verificar_codigo by chance. The recovery code is stored in clear, so the masking tests can
    // look for its digits.
    guardar("ajustes", "unico",
            Json{{"negocio", {{"nombreComercial", "Fonda"}}},
                 {"seguridad", {{"codigoAutorizacion", hash_secreto("6161")}}},
                 {"codigoPanelVentas", hash_secreto("7171")},
                 {"codigoRecuperacion", "482915"},
                 {"facturacion", {{"servicio", {{"token", "tk-timbrado"}}}}}});
    guardar("empleados", "e-dueno",
            Json{{"id", "e-dueno"}, {"nombre", "Lupita"}, {"esDueno", true}, {"codigo", hash_secreto("5151")}});
    guardar("empleados", "e-admin",
            Json{{"id", "e-admin"}, {"nombre", "Ana"}, {"zonas", {"admin"}}, {"codigo", hash_secreto("9191")}});
    guardar("productos", "p1", J(R"({"id": "p1", "nombre": "Taco"})"));
    guardar("turnos", "t1", J(R"({"id": "t1", "cajaInicial": 100})"));
    guardar("cuentas", "c1", J(R"({"id": "c1", "turnoId": "t1"})"));
    guardar("lineas", "l1", J(R"({"id": "l1", "cuentaId": "c1"})"));
    guardar("bitacora", "b1", J(R"({"id": "b1", "hora": "2026-03-01T09:00:00.000Z", "tipo": "x"})"));
  }

  // Calls the handler directly, without the network. The address decides how much of the register
  // the answer shows, so each caller states it.
  Respuesta descargar(std::string_view ip, Cabeceras extra = {}) {
    auto p = peticion("GET", "/api/respaldo", {}, ip, std::move(extra));
    return api_respaldo(hub(), p);
  }
  Respuesta restaurar(const Json& registro, std::string_view super = TOKEN_SUPER_RESTAURAR,
                      std::string_view ip = IP_TABLETA) {
    Cabeceras extra;
    // An empty token sends no header at all, which is a different case from sending a wrong one.
    if (!super.empty()) extra.emplace_back("x-super", std::string(super));
    auto p = peticion("POST", "/api/restaurar", Json{{"registro", registro}}.dump(), ip, std::move(extra));
    return api_restaurar(hub(), p);
  }
  // The fullest download there is: the vendor's token used from the register's own address. Code
  // hashes come along, but the service token is blank even here. On an empty store the result is
  // null, so tests call this before `vaciar`.
  Json registro() {
    return pruebas::cuerpo_de(descargar(pruebas::IP_CAJA, {{"x-super", std::string(TOKEN_SUPER_RESTAURAR)}}));
  }
  // Every document table emptied, as on a new computer.
  void vaciar() {
    h().bd.con([](bd::Conexion& c) {
      for (auto t : bd::TABLAS) ASSERT_TRUE(c.ejecutar("delete from " + std::string(t)).has_value());
    });
  }
  // The name goes straight into the SQL text, so it must be a literal table name from the tests.
  std::int64_t filas(std::string_view tabla) { return entero("select count(*) from " + std::string(tabla)); }
};

TEST_F(Restaurar, LaDescargaSegunQuienLaPide) {
  EXPECT_EQ(descargar(pruebas::IP_CAJA).estado, 403u);  // the register itself needs the right too
  // From the register's address the vendor gets the code hashes, which a complete restore needs,
  // while the service token goes out as an empty text.
  const Json caja = registro();
  EXPECT_EQ(caja["ajustes"]["facturacion"]["servicio"]["token"], "");
  EXPECT_TRUE(caja["empleados"][0]["codigo"].get<std::string>().starts_with("pbkdf2$"));
  EXPECT_EQ(caja["bitacora"][0]["id"], "b1");

  const std::string admin = sesion("e-admin", "Ana", {"admin"});
  // From a tablet the answer is masked whoever asks, and the vendor's token does not lift that.
  // The searches go over the raw body, so a secret is found under whatever key it appears.
  for (Cabeceras cab : {Cabeceras{{"x-sesion", admin}}, Cabeceras{{"x-super", std::string(TOKEN_SUPER_RESTAURAR)}}}) {
    Respuesta r = descargar(IP_TABLETA, cab);
    ASSERT_EQ(r.estado, 200u);
    EXPECT_EQ(r.cuerpo.find("pbkdf2$"), std::string::npos);
    EXPECT_EQ(r.cuerpo.find("tk-timbrado"), std::string::npos);
    EXPECT_EQ(r.cuerpo.find("482915"), std::string::npos);
    EXPECT_EQ(pruebas::cuerpo_de(r)["bitacora"].size(), 1u);
  }
  const std::string mesero = sesion("e-mesero", "Beto", {"comedor"});
  // A valid session is not enough: without the admin zone the download is refused with this
  // message.
  EXPECT_EQ(pruebas::cuerpo_de(descargar(IP_TABLETA, {{"x-sesion", mesero}})),
            pruebas::error_de("El respaldo se descarga desde Administración"));
  vaciar();
  // With no settings stored there is no register to send. The answer is the JSON value null, not
  // an error.
  EXPECT_EQ(descargar(pruebas::IP_CAJA, {{"x-super", std::string(TOKEN_SUPER_RESTAURAR)}}).cuerpo, "null");
}

// What the store could not read reaches the device as a store failure and the owner's log as one.
TEST_F(Restaurar, UnaFallaDelAlmacenEnLaDescargaQuedaEnLaBitacora) {
  auto sumidero = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
  // The default logger is shared by the whole process, so the sink is taken out again right after
  // the request. The local pointer keeps its lines readable afterwards.
  spdlog::default_logger()->sinks().push_back(sumidero);
  // Dropping the table makes the store fail while the download reads the products, and the error
  // must name that table.
  h().bd.con([](bd::Conexion& c) { ASSERT_TRUE(c.ejecutar("drop table productos").has_value()); });
  const Respuesta r = descargar(pruebas::IP_CAJA, {{"x-super", std::string(TOKEN_SUPER_RESTAURAR)}});
  std::erase(spdlog::default_logger()->sinks(), sumidero);
  EXPECT_EQ(r.estado, 500u);
  const std::string error = pruebas::cuerpo_de(r).value("error", "");
  EXPECT_NE(error.find("productos"), std::string::npos) << error;
  const auto lineas = sumidero->last_formatted();
  // The log has to carry the same text that the device received, after the store's prefix, so the
  // two can be matched.
  EXPECT_TRUE(std::ranges::any_of(lineas, [&](const std::string& l) {
    return l.find("almacén: " + error) != std::string::npos;
  })) << "sin la línea del almacén";
}

TEST_F(Restaurar, SobreElMismoRegistroNoAgregaNadaYPideRecargar) {
  // A cloud account is set so that added documents would be queued. The 0 rows below then mean
  // that nothing was added, not that there is no cloud to send to.
  h().config.con([](Config& c) { c.nube = ConfigNube{"https://n.example", "k", "c@x", "p"}; });
  Respuesta r = restaurar(registro());
  EXPECT_EQ(r.cuerpo, R"({"ok":true,"repuestas":0})");
  EXPECT_EQ(filas("cola_nube"), 0);
  // Devices are told to reload even when nothing was added, and the status follows in that order.
  EXPECT_EQ(tipos_de_eventos(), (std::vector<std::string>{"recargar", "estado"}));
}

TEST_F(Restaurar, SobreUnRegistroVacioAgregaTodoYLoEncola) {
  // Taken while the store is still full; after `vaciar` the download would be null.
  const Json r0 = registro();
  vaciar();
  h().config.con([](Config& c) { c.nube = ConfigNube{"https://n.example", "k", "c@x", "p"}; });
  Respuesta r = restaurar(r0);
  // ajustes, 2 employees, 1 product, 1 account, 1 line, 1 log entry, the shift.
  EXPECT_EQ(r.cuerpo, R"({"ok":true,"repuestas":8})");
  // Each restored document is queued once for the cloud, so the rows match the count in the
  // answer.
  EXPECT_EQ(filas("cola_nube"), 8);
  EXPECT_EQ(filas("turnos"), 1);
  // The whole download keeps the codes: each one still opens.
  auto dueno = leer("empleados", "e-dueno");
  // The stored hash came back unchanged from the download, so the owner's original code is still
  // accepted.
  EXPECT_TRUE(verificar_codigo((*dueno)["codigo"].get<std::string>(), "5151"));
  // Idempotent: a second restore finds everything in place.
  EXPECT_EQ(restaurar(r0).cuerpo, R"({"ok":true,"repuestas":0})");
}

TEST_F(Restaurar, NuncaSobrescribeNiAceptaFormasAjenas) {
  Json r0 = registro();
  // Of these five just p2 counts. p1 exists and keeps its data, and a numeric id, a missing id and
  // a bare text are passed over without refusing the rest.
  r0["productos"] = J(R"([{"id": "p1", "nombre": "Otro"}, {"id": 7, "nombre": "num"}, {"nombre": "sin id"}, "texto",
                          {"id": "p2", "nombre": "Nuevo"}])");
  // A table that is not a list is ignored in the same way.
  r0["gastos"] = "no es lista";
  EXPECT_EQ(restaurar(r0).cuerpo, R"({"ok":true,"repuestas":1})");
  EXPECT_EQ((*leer("productos", "p1"))["nombre"], "Taco");
  EXPECT_EQ(restaurar(Json::object()).cuerpo, R"({"ok":true,"repuestas":0})");
  // A register that is a text instead of an object is still a successful restore of nothing.
  EXPECT_EQ(restaurar("no es objeto").cuerpo, R"({"ok":true,"repuestas":0})");
}

// An old backup never reopens a sealed shift nor joins a second one to the open shift.
TEST_F(Restaurar, LaHistoriaDeTurnosManda) {
  Json viejo = registro();
  // The download gives the open shift under its own key, `turno`, in the singular. Here it is
  // replaced by t0, which the archive row below marks as sealed.
  viejo["turno"] = J(R"({"id": "t0"})");
  viejo["cuentas"] = J(R"([{"id": "c0", "turnoId": "t0"}, {"id": "c2", "turnoId": "t1"}])");
  // The lines test the chain of links: l0 hangs from the refused c0, l2 from the accepted c2, and
  // l3 from an account that exists nowhere. With c2, l2 and the clock entry k0, the restore adds
  // three documents.
  viejo["lineas"] =
      J(R"([{"id": "l0", "cuentaId": "c0"}, {"id": "l2", "cuentaId": "c2"}, {"id": "l3", "cuentaId": "nada"}])");
  viejo["pedidos"] = J(R"([{"id": "d0", "cuentaId": "c0"}])");
  viejo["checadas"] = J(R"([{"id": "k0"}])");
  h().bd.con([](bd::Conexion& c) {
    ASSERT_TRUE(c.ejecutar("insert into archivo_turnos (id, hora, datos) values ('t0', 1, '{}')").has_value());
  });
  // t1 is open: t0 is not added (and it is archived besides); c0 belongs to the sealed shift, so
  // its line and order go with it; l3 has no account.
  EXPECT_EQ(restaurar(viejo).cuerpo, R"({"ok":true,"repuestas":3})");
  // Still one open shift, t1. A second open one would leave the register with two shifts at the
  // same time.
  EXPECT_EQ(filas("turnos"), 1);
  EXPECT_FALSE(leer("cuentas", "c0").has_value());
  EXPECT_TRUE(leer("lineas", "l2").has_value());
  EXPECT_TRUE(leer("checadas", "k0").has_value());

  // No shift open, the backup's shift archived: still not added.
  h().bd.con([](bd::Conexion& c) { ASSERT_TRUE(c.ejecutar("delete from turnos").has_value()); });
  // The three documents from the first restore are already in place, and t0 is refused because of
  // the archive alone, now that no open shift stands in its way.
  EXPECT_EQ(restaurar(viejo).cuerpo, R"({"ok":true,"repuestas":0})");
  EXPECT_EQ(filas("turnos"), 0);
}

TEST_F(Restaurar, UnaDescargaEnmascaradaConservaLosCodigos) {
  const std::string admin = sesion("e-admin", "Ana", {"admin"});
  // Downloaded from a tablet, so its code fields are blank. Restoring it must not carry those
  // blanks over the stored hashes.
  const Json enmascarado = pruebas::cuerpo_de(descargar(IP_TABLETA, {{"x-sesion", admin}}));

  // The same register: nothing replaced, every code still opens.
  EXPECT_EQ(restaurar(enmascarado).cuerpo, R"({"ok":true,"repuestas":0})");
  // The employee exists, so the masked copy is not applied and the stored hash stays. The same
  // holds below for the codes in the settings.
  EXPECT_TRUE(verificar_codigo((*leer("empleados", "e-dueno"))["codigo"].get<std::string>(), "5151"));
  EXPECT_TRUE(verificar_codigo((*leer("empleados", "e-admin"))["codigo"].get<std::string>(), "9191"));
  const Json a = *leer("ajustes", "unico");
  EXPECT_TRUE(verificar_codigo(a["seguridad"]["codigoAutorizacion"].get<std::string>(), "6161"));
  EXPECT_TRUE(verificar_codigo(a["codigoPanelVentas"].get<std::string>(), "7171"));
  EXPECT_EQ(a["codigoRecuperacion"], "482915");

  // An empty register: the codes stay unset and the first run asks for them.
  vaciar();
  h().tokens_proveedor.con([&](auto& t) { t[sha256_hex(TOKEN_SUPER_RESTAURAR)] = ahora.load() + 3'600'000; });
  ASSERT_EQ(restaurar(enmascarado).estado, 200u);
  // On an empty store the masked documents are inserted as they are, without a code. No hash can
  // be recovered from a masked download.
  EXPECT_EQ((*leer("empleados", "e-dueno"))["codigo"], "");
  EXPECT_TRUE((*leer("ajustes", "unico"))["codigoRecuperacion"].is_null());
  // The password is filled in first, so that the pending list holds the three codes lost in the
  // masking and nothing about the password.
  h().config.con([](Config& c) { c.clave_hash = "x"; });
  EXPECT_EQ(seguridad_pendiente(h()),
            (std::vector<std::string>{"codigoDueno", "codigoAutorizacion", "codigoPanelVentas"}));
}

TEST_F(Restaurar, UnFalloDejaTodoComoEstaba) {
  Json r0 = registro();
  vaciar();
  // This two-digit code is rejected with a 409 and must undo the whole restore, documents with
  // nothing wrong in them included.
  r0["empleados"].push_back(J(R"({"id": "e-malo", "codigo": "12"})"));
  Respuesta r = restaurar(r0);
  EXPECT_EQ(r.estado, 409u);
  EXPECT_EQ(pruebas::cuerpo_de(r)["rechazo"], true);
  // The sum is 0 only if none of the three tables kept a row. A partial restore would leave a
  // register that looks usable and is incomplete.
  EXPECT_EQ(filas("ajustes") + filas("empleados") + filas("productos"), 0);
  // No reload is announced for a restore that changed nothing.
  EXPECT_TRUE(tipos_de_eventos().empty());

  // A store error is the hub's: 500, nothing kept either.
  r0["empleados"].erase(r0["empleados"].size() - 1);
  // The bad employee is out again, so the missing table is the one cause of failure left. The 500
  // tells a store failure from the 409 and its `rechazo`, where the backup itself is refused.
  h().bd.con([](bd::Conexion& c) { ASSERT_TRUE(c.ejecutar("drop table bitacora").has_value()); });
  EXPECT_EQ(restaurar(r0).estado, 500u);
  EXPECT_EQ(filas("ajustes"), 0);
}

TEST_F(Restaurar, SoloElProveedor) {
  const std::string admin = sesion("e-admin", "Ana", {"admin"});
  // Built by hand because the `restaurar` helper sends no session. Neither the admin zone nor the
  // register's own address gives this right.
  auto p = peticion("POST", "/api/restaurar", R"({"registro": {}})", pruebas::IP_CAJA, {{"x-sesion", admin}});
  EXPECT_EQ(pruebas::cuerpo_de(api_restaurar(hub(), p)),
            pruebas::error_de("Restaurar un respaldo lo hace el proveedor desde el Súper Admin"));
  // This token was not registered by the test, so its hash is not found and the answer is a 403 as
  // well.
  EXPECT_EQ(restaurar(Json::object(), "token-vencido").estado, 403u);
}

TEST_F(Restaurar, RespaldoAhoraSellaLosAjustes) {
  auto p = peticion("POST", "/api/respaldo-ahora");
  Respuesta r = api_respaldo_ahora(hub(), p);
  ASSERT_EQ(r.estado, 200u) << r.cuerpo;
  const Json j = pruebas::cuerpo_de(r);
  EXPECT_EQ(j["ok"], true);
  EXPECT_TRUE(std::filesystem::exists(j["archivo"].get<std::string>()));
  // Besides writing the file, the request stamps the settings with the time in UTC, in the same
  // form that the backup carries inside. That change is what the single event below tells the
  // devices.
  EXPECT_EQ((*leer("ajustes", "unico"))["ultimoRespaldo"], "2026-03-01T18:00:00+00:00");
  auto ev = eventos();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0]["de"], "caja");
}

// One validation pass refuses the whole backup before anything is written: ids no device could
// ever change or delete, and codes in any form but the hub's own or shared by two employees.
TEST_F(Restaurar, IdsYCodigosRaros) {
  const Json r0 = registro();
  // The hub's own form has a salt of 32 hexadecimal digits and a hash of 64, both in lowercase.
  // The refused cases change one part of it at a time.
  const std::string sal(32, 'a'), hash(64, 'b');
  const std::string propio = "pbkdf2$60000$" + sal + "$" + hash;
  const std::string del_dueno = (*leer("empleados", "e-dueno"))["codigo"];
  // `filas` are appended to `tabla` in a copy of the current register. The cases sit on both sides
  // of each limit: an id of 200 bytes passes and one of 201 does not, and 60000 rounds pass while
  // 1 and 2000000 are refused.
  struct Caso {
    const char* nombre;
    std::string tabla;
    Json filas;
    std::string_view error;  // empty: restored
  };
  // clang-format off
  const std::vector<Caso> casos = {
      {"id_vacio", "productos", Json::array({Json{{"id", ""}}}), MENSAJE_IDS_NO_VALIDOS},
      {"id_de_201_bytes", "mesas", Json::array({Json{{"id", std::string(201, 'm')}}}), MENSAJE_IDS_NO_VALIDOS},
      {"id_con_nulo", "productos", Json::array({Json{{"id", std::string("a\0b", 3)}}}), MENSAJE_IDS_NO_VALIDOS},
      {"id_con_salto", "bitacora", Json::array({Json{{"id", "a\nb"}}}), MENSAJE_IDS_NO_VALIDOS},
      {"id_de_200_bytes", "mesas", Json::array({Json{{"id", std::string(200, 'm')}}}), ""},
      {"una_vuelta", "empleados", Json::array({Json{{"id", "e-x"}, {"codigo", "pbkdf2$1$" + sal + "$" + hash}}}),
       MENSAJE_CODIGOS_NO_ACEPTADOS},
      {"dos_millones_de_vueltas", "empleados",
       Json::array({Json{{"id", "e-x"}, {"codigo", "pbkdf2$2000000$" + sal + "$" + hash}}}), MENSAJE_CODIGOS_NO_ACEPTADOS},
      {"hex_en_mayusculas", "empleados",
       Json::array({Json{{"id", "e-x"}, {"codigo", "pbkdf2$60000$" + std::string(32, 'A') + "$" + hash}}}),
       MENSAJE_CODIGOS_NO_ACEPTADOS},
      {"sal_corta", "empleados", Json::array({Json{{"id", "e-x"}, {"codigo", "pbkdf2$60000$abcd$" + hash}}}),
       MENSAJE_CODIGOS_NO_ACEPTADOS},
      {"el_hash_del_dueno_en_otro", "empleados", Json::array({Json{{"id", "e-x"}, {"codigo", del_dueno}}}),
       MENSAJE_CODIGOS_NO_ACEPTADOS},
      {"dos_restaurados_con_un_codigo", "empleados",
       Json::array({Json{{"id", "e-x"}, {"codigo", propio}}, Json{{"id", "e-y"}, {"codigo", propio}}}),
       MENSAJE_CODIGOS_NO_ACEPTADOS},
      {"forma_propia", "empleados", Json::array({Json{{"id", "e-x"}, {"codigo", propio}}}), ""},
      {"sha256_desnudo", "empleados", Json::array({Json{{"id", "e-x"}, {"codigo", sha256_hex("3131")}}}), ""},
      {"codigo_en_claro", "empleados", Json::array({Json{{"id", "e-x"}, {"codigo", "3232"}}}), ""},
  };
  // clang-format on
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    // A fresh copy for each case. The documents already stored add nothing, so what can change is
    // the case's rows and the extra product.
    Json r = r0;
    for (const auto& f : c.filas) r[c.tabla].push_back(f);
    const std::int64_t antes = filas("productos") + filas("empleados") + filas("mesas") + filas("bitacora");
    const std::size_t eventos_antes = tipos_de_eventos().size();
    // A product the store lacks: restored only when nothing is refused.
    r["productos"].push_back(Json{{"id", "p-nuevo"}, {"nombre", "Sope"}});
    Respuesta res = restaurar(r);
    if (c.error.empty()) {
      EXPECT_EQ(res.estado, 200u) << res.cuerpo;
      EXPECT_TRUE(leer("productos", "p-nuevo").has_value());
      // What an accepted case added is deleted again. The id e-x is used by several cases, and one
      // left in the store would make the next skip it as already present, without testing its
      // code.
      h().bd.con([](bd::Conexion& k) {
        for (auto t : {"productos", "empleados", "mesas"})
          ASSERT_TRUE(k.ejecutar(std::string("delete from ") + t + " where id in ('p-nuevo', 'e-x', '" +
                                 std::string(200, 'm') + "')")
                          .has_value());
      });
      continue;
    }
    EXPECT_EQ(res.estado, 400u) << res.cuerpo;
    EXPECT_EQ(pruebas::cuerpo_de(res), pruebas::error_de(c.error));
    // The product p-nuevo has nothing wrong in it, so unchanged totals show that one bad row stops
    // the good ones too.
    EXPECT_EQ(filas("productos") + filas("empleados") + filas("mesas") + filas("bitacora"), antes) << "nada";
    EXPECT_EQ(tipos_de_eventos().size(), eventos_antes);
  }
  // A clear code goes in as the hub's own secret text, and opens.
  ASSERT_EQ(restaurar(Json{{"empleados", Json::array({Json{{"id", "e-z"}, {"codigo", "3333"}}})}}).estado, 200u);
  // The clear code is turned into a hash on its way in. The stored text must itself pass the check
  // for restorable codes, so that a later backup of this register can be restored.
  const std::string guardado = (*leer("empleados", "e-z"))["codigo"];
  EXPECT_TRUE(codigo_restaurable(Json(guardado)));
  EXPECT_TRUE(verificar_codigo(guardado, "3333"));
}

// The body the network layer hands over is read without its tree: the usual refusals remain.
TEST_F(Restaurar, CuerposQueNoSeLeen) {
  // Sends raw text because these bodies cannot be built as a Json and dumped: repeated keys, a
  // comma too many, a list left open.
  auto enviar = [&](std::string cuerpo) {
    auto p = peticion("POST", "/api/restaurar", std::move(cuerpo), IP_TABLETA,
                      {{"x-super", std::string(TOKEN_SUPER_RESTAURAR)}});
    return api_restaurar(hub(), p);
  };
  // The two codes separate two faults: 400 for text that is not JSON, and 422 for JSON with a
  // repeated key or without the expected shape.
  EXPECT_EQ(enviar(R"({"registro": {"productos": [{"id": "p9"}]}, "registro": {}})").estado, 422u);
  EXPECT_EQ(enviar(R"({"otro": 1})").estado, 422u);
  EXPECT_EQ(enviar(R"({"registro": {"productos": [{"id": "p9"},]}})").estado, 400u);
  EXPECT_EQ(enviar(R"({"registro": {"productos": [{"id": "p9", "id": "p8"}]}})").estado, 422u);
  // The break is inside `notas`, not in the products. The whole body must still be well formed,
  // whatever table the damage is in.
  EXPECT_EQ(enviar(R"({"registro": {"notas": [1, }})").estado, 400u);
  EXPECT_EQ(enviar(R"([1, 2])").estado, 422u);
  // Several of these bodies carry a readable p9 before or beside the fault, and none of them may
  // have stored it.
  EXPECT_FALSE(leer("productos", "p9").has_value());
  // Braces and quotes inside texts are only text.
  Respuesta r = enviar(R"({"registro": {"productos": [{"id": "p9", "nombre": "a\"}]{[\\"}]}})");
  EXPECT_EQ(r.estado, 200u) << r.cuerpo;
  EXPECT_EQ((*leer("productos", "p9"))["nombre"], "a\"}]{[\\");
}

}  // namespace
}  // namespace velantro
