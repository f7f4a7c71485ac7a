// POST /api/primer-arranque: the refusals in their order, what each success stores (hashed),
// the owner's code uniqueness, and a configuration that cannot be saved.
#include "api/primer_arranque.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "acceso/seguridad.hpp"
#include "api/configuracion.hpp"
#include "comun/fabrica.hpp"
#include "config/config.hpp"
#include "reglas/secretos.hpp"
#include "soporte/caja_prueba.hpp"

namespace velantro {
namespace {

using pruebas::CajaPrueba;
using pruebas::J;

// The handler is called directly with a built request, with no server in between, and its effects
// are then read back from the configuration, the stored rows and the recorded events. The fixture
// starts with the key and all three codes pending, so a test sees a refusal by finding the factory
// values still in place. Order matters throughout: values are checked first, then the key is
// saved, and only after that are the codes stored. A late refusal can therefore leave the new key
// behind without any new code.
constexpr std::string_view FORMATO = "Los códigos son de 4 a 6 dígitos";

class PrimerArranque : public CajaPrueba {
 protected:
  // A new register: no local key, the factory codes (stored in the clear, as old seeds did).
  PrimerArranque() {
    h().id_instalacion = "VL-1111-2222-3333-4444";
    // Leaves clave_hash empty, which is what makes the key pending.
    h().config.con([](Config& c) { c = config_inicial(); });
    guardar("ajustes", "unico",
            Json{{"seguridad", {{"codigoAutorizacion", fabrica().codigo_autorizacion}}},
                 {"codigoPanelVentas", fabrica().codigo_panel_ventas}});
    guardar("empleados", "e-dueno",
            Json{{"id", "e-dueno"}, {"nombre", "Lupita"}, {"esDueno", true}, {"codigo", fabrica().codigo_dueno}});
    // This code is stored hashed, unlike the owner's, so finding that 5790 is taken means
    // verifying against the hash, not comparing text.
    guardar("empleados", "e-mesero",
            Json{{"id", "e-mesero"}, {"nombre", "Beto"}, {"zonas", {"comedor"}}, {"codigo", hash_secreto("5790")}});
  }
  // All four members are sent even when empty. An empty member reaches the handler's own rules,
  // while an absent one is turned away earlier by the reader.
  Respuesta enviar(std::string clave, std::string dueno, std::string autorizacion, std::string panel) {
    Json cuerpo{{"claveLocal", clave},
                {"codigoDueno", dueno},
                {"codigoAutorizacion", autorizacion},
                {"codigoPanelVentas", panel}};
    auto p = peticion("POST", "/api/primer-arranque", cuerpo.dump());
    return api_primer_arranque(hub(), p);
  }
  // A missing row or code throws on the string conversion, so it cannot pass for an empty code.
  std::string codigo_dueno() { return leer("empleados", "e-dueno").value_or(Json())["codigo"].get<std::string>(); }
  Json ajustes() { return leer("ajustes", "unico").value_or(Json()); }
};

struct CasoRechazo {
  const char* nombre;
  const char* clave;
  const char* dueno;
  const char* autorizacion;
  const char* panel;
  std::string error;
};

// GoogleTest finds this by its name and argument type, and prints the case's name in failures
// instead of its raw bytes.
void PrintTo(const CasoRechazo& c, std::ostream* os) { *os << c.nombre; }

class RechazosPrimerArranque : public PrimerArranque, public ::testing::WithParamInterface<CasoRechazo> {};

// Besides the message, each row checks that the key, the owner's code and the event list are
// untouched, so these refusals come before any saving.
TEST_P(RechazosPrimerArranque, NadaSeGuarda) {
  const auto& c = GetParam();
  Respuesta r = enviar(c.clave, c.dueno, c.autorizacion, c.panel);
  EXPECT_EQ(r.estado, 400u);
  EXPECT_EQ(pruebas::cuerpo_de(r), pruebas::error_de(c.error));
  EXPECT_TRUE(h().config.copia().clave_hash.empty());
  EXPECT_EQ(codigo_dueno(), fabrica().codigo_dueno);
  EXPECT_TRUE(tipos_de_eventos().empty());
}

std::string facil(std::string_view codigo) {
  return "El código " + std::string(codigo) + " es demasiado fácil: elige otro";
}

// Rows with several bad values pin the order: "corta" with "1", "2" and "3" reports only the key.
// Eight blanks count as a short key, and " 5555 " equals "5555", so values are trimmed before they
// are judged. 123456 has a valid length and fails only for being easy.
INSTANTIATE_TEST_SUITE_P(
    Tabla, RechazosPrimerArranque,
    ::testing::Values(
        // Everything is pending: an empty member is an invalid value, the key first.
        CasoRechazo{"clave_en_blanco", "        ", "5555", "6666", "7777", std::string(CLAVE_CORTA)},
        CasoRechazo{"clave_antes_que_codigos", "corta", "1", "2", "3", std::string(CLAVE_CORTA)},
        CasoRechazo{"clave_de_fabrica", "CAMBIAME", "5555", "6666", "7777", std::string(CLAVE_DE_FABRICA)},
        CasoRechazo{"dueno_vacio", "clave-propia", "", "6666", "7777", std::string(FORMATO)},
        CasoRechazo{"siete_digitos", "clave-propia", "1234567", "6666", "7777", std::string(FORMATO)},
        CasoRechazo{"con_letra", "clave-propia", "5555", "66a6", "7777", std::string(FORMATO)},
        CasoRechazo{"tres_digitos", "clave-propia", "5555", "6666", "777", std::string(FORMATO)},
        // Each code passes or fails both rules before the next is looked at.
        CasoRechazo{"facil_antes_que_el_formato_del_siguiente", "clave-propia", "1111", "66", "7777", facil("1111")},
        CasoRechazo{"seis_digitos_faciles", "clave-propia", "5555", "6666", "123456", facil("123456")},
        CasoRechazo{"dueno_igual_a_autorizacion", "clave-propia", " 5555 ", "5555", "7777",
                    "El código del dueño y el de autorización deben ser distintos"}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST_F(PrimerArranque, CadaCodigoDeFabricaEsFacilEnCualquierMiembro) {
  const std::string fabricas[] = {fabrica().codigo_dueno, fabrica().codigo_autorizacion, fabrica().codigo_panel_ventas};
  for (const auto& f : fabricas) {
    for (int i = 0; i < 3; ++i) {
      // Rebuilt on every turn, so the factory code is the one bad value. Three codes in three
      // positions make nine requests, and since each is refused, the next still finds everything
      // pending.
      std::string c[] = {"5555", "6666", "7777"};
      c[i] = f;
      Respuesta r = enviar("clave-propia", c[0], c[1], c[2]);
      EXPECT_EQ(pruebas::cuerpo_de(r), pruebas::error_de(facil(f))) << f << " en " << i;
    }
  }
}

TEST_F(PrimerArranque, GuardaTodoCifradoYQuedaNadaPendiente) {
  // Blanks around the key and the owner's code must be dropped before hashing. The panel code
  // repeats the owner's 5555 on purpose: only the owner's and the authorization code have to
  // differ.
  Respuesta r = enviar(" mi-clave-propia ", " 5555 ", "6666", "5555");
  ASSERT_EQ(r.estado, 200u) << r.cuerpo;
  EXPECT_EQ(r.cuerpo, R"({"ok":true,"seguridadPendiente":[]})");
  const Config c = h().config.copia();
  EXPECT_TRUE(verificar_codigo(c.clave_hash, "mi-clave-propia"));
  EXPECT_TRUE(c.asistente_hecho);
  // Reads the configuration back from disk, so a key changed only in memory would fail here.
  EXPECT_EQ(cargar_config(h().carpeta_datos).config.clave_hash, c.clave_hash);
  EXPECT_TRUE(codigo_dueno().starts_with("pbkdf2$"));
  EXPECT_TRUE(verificar_codigo(codigo_dueno(), "5555"));
  const Json a = ajustes();
  EXPECT_TRUE(verificar_codigo(a["seguridad"]["codigoAutorizacion"].get<std::string>(), "6666"));
  EXPECT_TRUE(verificar_codigo(a["codigoPanelVentas"].get<std::string>(), "5555"));
  auto ev = eventos();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0]["t"], "ops");
  EXPECT_EQ(ev[0]["de"], "caja");
  // The event goes out to other devices, so not even the hashes may appear in it.
  EXPECT_EQ(ev[0].dump().find("pbkdf2$"), std::string::npos);
}

TEST_F(PrimerArranque, NadaPendienteYTodoVacioNoGuardaNada) {
  ASSERT_EQ(enviar("mi-clave-propia", "5555", "6666", "7777").estado, 200u);
  const auto antes = ajustes();
  (void)eventos();
  // Empty members are accepted here because nothing is pending any more; the same empty owner's
  // code was a format error in the table above.
  Respuesta r = enviar("", "", "", "");
  EXPECT_EQ(r.cuerpo, R"({"ok":true,"seguridadPendiente":[]})");
  EXPECT_EQ(ajustes(), antes);
  // The count is still 1 after the events were read above, so reading does not empty the list, and
  // the second request added none.
  EXPECT_EQ(tipos_de_eventos().size(), 1u);  // the first request's only
}

TEST_F(PrimerArranque, CodigoAjenoGuardaLaClavePeroNingunCodigo) {
  // 5790 is the waiter's code. It passes the format and easy-code rules, so the refusal comes from
  // the later check against the other employees.
  Respuesta r = enviar("mi-clave-propia", "5790", "6666", "7777");
  EXPECT_EQ(pruebas::cuerpo_de(r), pruebas::error_de("Ese código ya lo usa alguien más"));
  EXPECT_TRUE(verificar_codigo(h().config.copia().clave_hash, "mi-clave-propia"));
  EXPECT_EQ(codigo_dueno(), fabrica().codigo_dueno);
  // The key is absent from this list because it was already saved, and that is why the next
  // request may leave it empty.
  EXPECT_EQ(seguridad_pendiente(h()),
            (std::vector<std::string>{"codigoDueno", "codigoAutorizacion", "codigoPanelVentas"}));
  // The owner's own code, sent again, is no one else's.
  ASSERT_EQ(enviar("", "5555", "6666", "7777").estado, 200u);
  EXPECT_EQ(enviar("", "5555", "", "").estado, 200u);
}

TEST_F(PrimerArranque, SinDuenoNiSeguridadLosCodigosSeRevisanYSeCreaSeguridad) {
  // Saves the same employee without esDueno, so no row is marked as the owner's.
  guardar("empleados", "e-dueno", Json{{"id", "e-dueno"}, {"nombre", "Lupita"}, {"codigo", fabrica().codigo_dueno}});
  guardar("ajustes", "unico", Json{{"negocio", {{"nombreComercial", "Fonda"}}}});
  // The owner's code is held to the format although there is no owner to store it for.
  EXPECT_EQ(pruebas::cuerpo_de(enviar("mi-clave-propia", "12", "6666", "7777")), pruebas::error_de(FORMATO));
  Respuesta r = enviar("mi-clave-propia", "5555", "6666", "7777");
  ASSERT_EQ(r.estado, 200u) << r.cuerpo;
  EXPECT_EQ(codigo_dueno(), fabrica().codigo_dueno);  // no owner: stored nowhere
  const Json a = ajustes();
  // The created object holds the authorization code and nothing else.
  EXPECT_EQ(a["seguridad"].size(), 1u);
  EXPECT_TRUE(verificar_codigo(a["seguridad"]["codigoAutorizacion"].get<std::string>(), "6666"));
}

TEST_F(PrimerArranque, UnMiembroQueFaltaLoRechazaElLector) {
  auto p = peticion("POST", "/api/primer-arranque",
                    R"({"claveLocal":"mi-clave-propia","codigoDueno":"5555","codigoAutorizacion":"6666"})");
  Respuesta r = api_primer_arranque(hub(), p);
  // An absent member gives 422 and names the field, whereas an empty one gets a 400 from the
  // handler's rules.
  EXPECT_EQ(r.estado, 422u);
  EXPECT_NE(r.cuerpo.find("codigoPanelVentas"), std::string::npos);
}

TEST_F(PrimerArranque, SinPoderGuardarLaConfiguracionNoSeGuardaNingunCodigo) {
  // A directory with something in it occupies the temporary file's name, so it can be neither
  // opened as a file nor replaced by one. Unlike removed permissions, this also stops a test run
  // as root.
  std::filesystem::create_directories(h().carpeta_datos / "caja.json.tmp" / "ocupado");
  Respuesta r = enviar("mi-clave-propia", "5555", "6666", "7777");
  EXPECT_EQ(r.estado, 500u);
  EXPECT_TRUE(pruebas::cuerpo_de(r)["error"].get<std::string>().starts_with("No se pudo guardar la configuración: "));
  EXPECT_TRUE(verificar_codigo(h().config.copia().clave_hash, "mi-clave-propia"));  // in memory only
  // The codes wait for the configuration to be saved, so the failure leaves the factory code in
  // place and no event is sent.
  EXPECT_EQ(codigo_dueno(), fabrica().codigo_dueno);
  EXPECT_TRUE(tipos_de_eventos().empty());
}

}  // namespace
}  // namespace velantro
