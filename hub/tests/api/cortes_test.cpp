// The closing routes and the seal check, called as the router would call them: who may call,
// the hour rule of the automatic cut, the answer and the events that follow.
#include "api/cortes.hpp"

#include <date/tz.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "api/cierre.hpp"
#include "comun/tiempo.hpp"
#include "soporte/caja_prueba.hpp"

namespace velantro {
namespace {

using namespace pruebas;

// 2026-03-01 04:00 in Mexico City.
constexpr std::int64_t VENCE = 1'772'359'200'000;

// Starts each test with one shift and the clock exactly at the automatic cut's due time, so an
// unchanged request succeeds and a test needs to alter only what it checks. The helpers call the
// handlers directly with a chosen address and session.
class Cortes : public CajaPrueba {
 public:
  Cortes() {
    // The cut hour is local time, so the zone is fixed for 04:00 to fall on VENCE whatever the
    // machine's own zone.
    h().zona = date::locate_zone("America/Mexico_City");
    ahora = VENCE;
    // Opened at 02:30, 90 minutes before the cut hour, so the shift is due at 04:00 that same day.
    guardar("turnos", "t1", Json{{"id", "t1"}, {"horaApertura", "2026-03-01T02:30:00-06:00"}});
    ajustes = Json{{"funciones", {{"corteAutomatico", true}}}, {"corteAuto", {{"hora", "04:00"}}}};
    guardar("ajustes", "unico", ajustes);
  }
  // Zero totals agree with a shift that has no accounts. The date is one minute before VENCE, and
  // the automatico mark is what the automatic route demands.
  static Json corte(const std::string& id = "c1") {
    return Json{{"id", id},
                {"turnoId", "t1"},
                {"fecha", "2026-03-01T09:59:00.000Z"},
                {"cuentasPagadas", 0},
                {"ventaTotal", 0},
                {"cobradoPorMetodo", Json::array()},
                {"automatico", true}};
  }
  // Sends no session token: this route goes by the caller's address, and a tablet's gets 403. The
  // "de" value comes back in the ops event.
  Respuesta automatico(const Json& c, std::string_view ip = IP_CAJA) {
    auto p = post("/api/corte-automatico", Json{{"corte", c}, {"de", "caja-1"}}, ip);
    return api_corte_automatico(hub(), p);
  }
  // Takes the whole body so a test can set "de" itself. An empty token stands for a window where
  // no administrator has entered a code.
  Respuesta manual(const Json& cuerpo, std::string_view ip, const std::string& token) {
    auto p = post("/api/cerrar-turno", cuerpo, ip, token);
    return api_cerrar_turno(hub(), p);
  }
  // Calls from a tablet's address, so the answer depends on the session's rights and not on being
  // the main register.
  Respuesta verificar(const std::string& token) {
    Cabeceras extra;
    if (!token.empty()) extra.emplace_back("x-sesion", token);
    auto p = peticion("GET", "/api/cortes/verificar", {}, IP_TABLETA, extra);
    return api_cortes_verificar(hub(), p);
  }

  Json ajustes;
};

// ---- POST /api/corte-automatico ----

struct CasoAutomatico {
  // Also becomes the test's name, where GoogleTest accepts only letters, digits and underscores,
  // and it selects the tablet address for one case.
  const char* nombre;
  // Changes the store or the clock before the request; left empty, the fixture's valid state
  // stands.
  std::function<void(Cortes&)> preparar;
  // Changes the cut before it is sent; left empty, the valid cut goes as it is.
  std::function<void(Json&)> cambiar;
  unsigned estado;
  std::string error;
};

class CorteAutomatico : public Cortes, public ::testing::WithParamInterface<CasoAutomatico> {};

// Each case spoils one thing in a request that would otherwise close the shift, then expects the
// exact refusal, no stored cut and no event.
TEST_P(CorteAutomatico, RevisaAntesDeCerrar) {
  if (GetParam().preparar) GetParam().preparar(*this);
  Json c = corte();
  if (GetParam().cambiar) GetParam().cambiar(c);
  // The name is a char pointer, so one side is made a std::string to compare the text and not the
  // addresses.
  const std::string ip = GetParam().nombre == std::string("desde_una_tableta") ? std::string(IP_TABLETA) : "127.0.0.1";
  const Respuesta r = automatico(c, ip);
  EXPECT_EQ(r.estado, GetParam().estado) << r.cuerpo;
  EXPECT_EQ(cuerpo_de(r), error_de(GetParam().error));
  // Counts cuts and not shifts, because one case drops the turnos table.
  EXPECT_EQ(entero("select count(*) from cortes"), 0);
  EXPECT_TRUE(eventos().empty());
}

// Replaces the whole document rather than merging: a text without corteAuto leaves no hour stored.
void con_ajustes(Cortes& p, const char* texto) { p.guardar("ajustes", "unico", J(texto)); }
// Overwrites the fixture's shift t1. The opening time decides the due day: 02:30 is due on 01/03
// at 04:00, but 03:30, only half an hour before the cut, is due on 02/03 at 04:00.
void con_apertura(Cortes& p, const Json& apertura) {
  p.guardar("turnos", "t1", Json{{"id", "t1"}, {"horaApertura", apertura}});
}

// The switch must be the boolean true: the text "true" counts as off, just like having no settings
// at all. An hour that is text but out of range, such as 24:00, is refused, whereas one that is
// not text falls back to 04:00.
INSTANTIATE_TEST_SUITE_P(
    Casos, CorteAutomatico,
    ::testing::Values(
        CasoAutomatico{"desde_una_tableta", {}, {}, 403, "El corte automático solo lo hace la caja principal"},
        CasoAutomatico{"sin_turno",
                       [](Cortes& p) { p.h().bd.con([](bd::Conexion& c) { (void)c.ejecutar("delete from turnos"); }); },
                       {},
                       409,
                       "No hay turno abierto"},
        // A store that cannot be read is the hub's failure, never "no open shift".
        CasoAutomatico{"falla_del_almacen",
                       [](Cortes& p) { p.h().bd.con([](bd::Conexion& c) { (void)c.ejecutar("drop table turnos"); }); },
                       {},
                       500,
                       "no such table: turnos"},
        CasoAutomatico{"apagado",
                       [](Cortes& p) { con_ajustes(p, R"({"funciones":{"corteAutomatico":"true"}})"); },
                       {},
                       409,
                       "El corte automático está apagado"},
        CasoAutomatico{
            "sin_ajustes",
            [](Cortes& p) { p.h().bd.con([](bd::Conexion& c) { (void)c.ejecutar("delete from ajustes"); }); },
            {},
            409,
            "El corte automático está apagado"},
        CasoAutomatico{
            "turno_sin_apertura", [](Cortes& p) { con_apertura(p, nullptr); }, {}, 409, "No hay turno abierto"},
        CasoAutomatico{"apertura_no_es_fecha",
                       [](Cortes& p) { con_apertura(p, "2026-03-01 02:30"); },
                       {},
                       409,
                       "Hora de corte no válida"},
        CasoAutomatico{
            "hora_invalida",
            [](Cortes& p) { con_ajustes(p, R"({"funciones":{"corteAutomatico":true},"corteAuto":{"hora":"24:00"}})"); },
            {},
            409,
            "Hora de corte no válida"},
        CasoAutomatico{"un_segundo_antes",
                       [](Cortes& p) { p.ahora = VENCE - 1000; },
                       {},
                       409,
                       "Todavía no es la hora del corte automático (01/03 04:00)"},
        CasoAutomatico{"hora_que_no_es_texto_es_las_cuatro",
                       [](Cortes& p) {
                         con_ajustes(p, R"({"funciones":{"corteAutomatico":true},"corteAuto":{"hora":5}})");
                         // One second early makes the fallback visible, since the refusal names
                         // the hour used; at VENCE itself the cut would simply go through.
                         p.ahora = VENCE - 1000;
                       },
                       {},
                       409,
                       "Todavía no es la hora del corte automático (01/03 04:00)"},
        CasoAutomatico{"abierto_tarde_vence_manana",
                       [](Cortes& p) { con_apertura(p, "2026-03-01T03:30:00-06:00"); },
                       {},
                       409,
                       "Todavía no es la hora del corte automático (02/03 04:00)"},
        CasoAutomatico{"sin_marca_de_automatico",
                       {},
                       [](Json& c) { c.erase("automatico"); },
                       400,
                       "El corte automático va sin declaración"},
        CasoAutomatico{"automatico_como_texto",
                       {},
                       [](Json& c) { c["automatico"] = "true"; },
                       400,
                       "El corte automático va sin declaración"},
        CasoAutomatico{"con_declaracion",
                       {},
                       [](Json& c) {
                         // An object here is refused, while a null declarado is accepted as no
                         // declaration.
                         c["declarado"] = Json{{"efectivoEnCaja", 10}};
                       },
                       400,
                       "El corte automático va sin declaración"},
        CasoAutomatico{"corte_que_no_es_objeto",
                       {},
                       [](Json& c) { c = Json::array(); },
                       400,
                       "El corte automático va sin declaración"},
        // Past the hour checks the close judges the cut like a manual one.
        CasoAutomatico{"falla_del_cierre",
                       {},
                       [](Json& c) { c["turnoId"] = "t0"; },
                       400,
                       "El corte no corresponde al turno en curso"}),
    [](const auto& i) { return std::string(i.param.nombre); });

// The due time is inclusive: at VENCE exactly the cut closes, one second earlier it is refused.
TEST_F(Cortes, AutomaticoJustoALaHoraCierraComoCorteAutomatico) {
  Json c = corte();
  // A name sent by the caller must not survive; the hub writes its own before sealing.
  c["cerradoPor"] = "Luis";
  c["declarado"] = nullptr;
  const Respuesta r = automatico(c);
  ASSERT_EQ(r.estado, 200u) << r.cuerpo;
  const Json guardado = *leer("cortes", "c1");
  EXPECT_EQ(cuerpo_de(r), (Json{{"corte", guardado}, {"ok", true}}));
  EXPECT_EQ(guardado["cerradoPor"], "Corte automático");
  // The name is sealed: the stored hash covers it.
  Json sin_hash = guardado;
  // The hash cannot cover itself, so it is taken out before the sealed text is rebuilt.
  sin_hash.erase("hash");
  EXPECT_NE(texto_canonico(sin_hash).find(R"("cerradoPor":"Corte automático")"), std::string::npos);
  // Recomputes the seal independently: SHA-256 over a bar followed by the canonical text of the
  // cut without its hash.
  EXPECT_EQ(guardado["hash"], sha256_hex("|" + texto_canonico(sin_hash)));
  EXPECT_EQ(tipos_de_eventos(), (std::vector<std::string>{"ops", "recargar", "estado"}));
  EXPECT_EQ(eventos().front()["de"], "caja-1");
}

TEST_F(Cortes, AutomaticoLeeElCuerpoComoCierre) {
  auto sin_tipo = peticion("POST", "/api/corte-automatico", R"({"corte":{}})");
  // With no content type the body is not judged at all: 415 comes before any complaint about its
  // fields.
  sin_tipo.cabeceras.clear();
  EXPECT_EQ(api_corte_automatico(hub(), sin_tipo).estado, 415u);
  auto sin_corte = post("/api/corte-automatico", Json{{"de", "x"}});
  const Respuesta r = api_corte_automatico(hub(), sin_corte);
  EXPECT_EQ(r.estado, 422u);
  EXPECT_EQ(r.cuerpo, "Failed to deserialize the JSON body into the target type: missing field `corte`");
  // The cut is valid here, so the 422 comes from "de" being a number instead of text.
  auto de_numero = post("/api/corte-automatico", Json{{"corte", corte()}, {"de", 5}});
  EXPECT_EQ(api_corte_automatico(hub(), de_numero).estado, 422u);
}

// ---- POST /api/cerrar-turno ----

TEST_F(Cortes, ManualSoloConAdministrador) {
  // A real session, but with only the dining-room zone.
  const std::string mesero = sesion("e-1", "Luis", {"comedor"});
  const Respuesta r = manual(Json{{"corte", corte()}}, IP_CAJA, mesero);
  EXPECT_EQ(r.estado, 403u);
  EXPECT_EQ(cuerpo_de(r), error_de("El turno se cierra en Administración (con el código de quien lo cierra)"));
  // Not even the main register's own window closes without an administrator's code.
  EXPECT_EQ(manual(Json{{"corte", corte()}}, IP_CAJA, "").estado, 403u);
  // The shift's row is still there after both refusals.
  EXPECT_EQ(entero("select count(*) from turnos"), 1);
}

TEST_F(Cortes, ManualResponde400ConElMensajeDelCierre) {
  // One open account on the shift is enough for the close to refuse, and its message must reach
  // the caller unchanged, with no event sent.
  guardar("cuentas", "a1", Json{{"turnoId", "t1"}, {"estatus", "abierta"}});
  const Respuesta r = manual(Json{{"corte", corte()}}, IP_TABLETA, sesion_admin());
  EXPECT_EQ(r.estado, 400u);
  EXPECT_EQ(cuerpo_de(r), error_de("Hay 1 cuenta(s) abierta(s): cóbralas o cancélalas antes de cerrar"));
  EXPECT_TRUE(eventos().empty());
}

TEST_F(Cortes, ManualCierraYAvisaEnOrden) {
  // An occupied table gives the close a second record to change, which the ops count below relies
  // on.
  guardar("mesas", "m1", Json{{"abiertaPor", "Ana"}});
  Json c = corte();
  // A manual cut does not carry the automatic mark.
  c.erase("automatico");
  const Respuesta r = manual(Json{{"corte", c}, {"de", "tableta-7"}}, IP_TABLETA, sesion_admin());
  ASSERT_EQ(r.estado, 200u) << r.cuerpo;
  // The answer holds the cut as stored, not as it was sent.
  EXPECT_EQ(cuerpo_de(r)["corte"], *leer("cortes", "c1"));
  const auto ev = eventos();
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[0]["t"], "ops");
  EXPECT_EQ(ev[0]["de"], "tableta-7");
  EXPECT_EQ(ev[0]["ops"].size(), 2u);  // the cut and the freed table
  EXPECT_EQ(ev[1], J(R"({"t":"recargar"})"));
  EXPECT_EQ(ev[2], J(R"({"nubeEnLinea":true,"pendientes":0,"t":"estado"})"));
}

// ---- GET /api/cortes/verificar ----

TEST_F(Cortes, VerificarSoloAdministracion) {
  const Respuesta r = verificar(sesion("e-1", "Luis", {"comedor"}));
  EXPECT_EQ(r.estado, 403u);
  EXPECT_EQ(cuerpo_de(r), error_de("Solo Administración"));
}

TEST_F(Cortes, VerificarVeLosCortesEditados) {
  const std::string admin = sesion_admin();
  // With no cuts stored the check answers an empty list and zero, not an error.
  EXPECT_EQ(cuerpo_de(verificar(admin)), J(R"({"rotos":[],"sellados":0})"));
  ASSERT_EQ(automatico(corte("c1")).estado, 200u);
  // The next cut needs a shift of its own to match its turnoId, as a cut for another shift is
  // refused.
  guardar("turnos", "t2", Json{{"id", "t2"}, {"horaApertura", "2026-03-01T02:30:00-06:00"}});
  Json segundo = corte("c2");
  segundo["turnoId"] = "t2";
  // Broken cuts are reported by date, so the two need different ones to be told apart.
  segundo["fecha"] = "2026-03-01T09:59:30.000Z";
  ASSERT_EQ(automatico(segundo).estado, 200u);
  // A cut without a hash, dated between the two sealed ones, counts neither as sealed nor as
  // broken.
  guardar("cortes", "sin-sello", Json{{"fecha", "2026-03-01T09:59:10.000Z"}});
  EXPECT_EQ(cuerpo_de(verificar(admin)), J(R"({"rotos":[],"sellados":2})"));

  // Edits the stored cut behind the hub's back, changing ventaTotal from 0 to 1 and leaving the
  // old hash, which no longer matches.
  h().bd.con([](bd::Conexion& c) {
    ASSERT_TRUE(c.ejecutar("update cortes set datos = json_set(datos, '$.ventaTotal', 1) where id = 'c1'").has_value());
  });
  // The edited cut moves from the sealed count to the broken list, taking sellados from 2 to 1;
  // the later cut c2 still counts as sealed.
  EXPECT_EQ(cuerpo_de(verificar(admin)), J(R"({"rotos":["2026-03-01T09:59:00.000Z"],"sellados":1})"));
}

}  // namespace
}  // namespace velantro
