// GET and POST /api/config: every member rule of the request, the cloud address checks, the
// view (never a secret), the device list after forgetting, and a save that fails.
#include "api/configuracion.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "acceso/control_acceso.hpp"
#include "acceso/lan.hpp"
#include "comun/fabrica.hpp"
#include "config/config.hpp"
#include "nube/url_nube.hpp"
#include "reglas/secretos.hpp"
#include "soporte/caja_prueba.hpp"

namespace velantro {
namespace {

using pruebas::CajaPrueba;
using pruebas::J;

// The cloud that rows place in the stored configuration when they need an earlier one, to see
// whether its address and password are kept, replaced or removed.
const ConfigNube NUBE_GUARDADA{"https://nube.example", "llave-1", "caja@fonda.mx", "secreta"};

class ConfigCaja : public CajaPrueba {
 protected:
  ConfigCaja() {
    // The id is set on the hub's state; the member table checks that the configuration holds it
    // after a save.
    h().id_instalacion = "VL-1111-2222-3333-4444";
    // Replaces the network lookup with one fixed adapter, so the address in the QR link does not
    // depend on the machine running the tests.
    h().fuente_red = std::make_shared<const FuenteRed>(
        FuenteRed{[] {
                    return std::optional(std::vector<DireccionAdaptador>{{"Wi-Fi", "192.168.1.20"}});
                  },
                  [] { return std::optional<std::string>(); }, [] { return std::optional<std::string>(); }});
    h().puerto_forzado = 8765;
    h().config.con([](Config& c) {
      // Fills the configuration in memory without saving it, so the data folder holds no caja.json
      // until a request writes one. One device is approved and the other is not, which gives the
      // view a count of 1 for both.
      c = config_inicial();
      c.nombre = "Fonda Lupita";
      c.aparatos = {Aparato{"a1", "Tableta 1", "h1", 1, 1, true, "192.168.1.40"},
                    Aparato{"a2", "Tableta 2", "h2", 1, 1, false, "192.168.1.41"}};
    });
  }
  Respuesta post(const Json& cuerpo) { return post_texto(cuerpo.dump()); }
  // Takes raw text because some bodies cannot be built as a Json value, such as one with the same
  // member twice.
  Respuesta post_texto(std::string cuerpo) {
    auto p = peticion("POST", "/api/config", std::move(cuerpo));
    return api_config_post(hub(), p);
  }
  Respuesta get() {
    auto p = peticion("GET", "/api/config");
    return api_config_get(hub(), p);
  }
  Config config() { return h().config.copia(); }
  // Reads the file back through the normal loader, so a member that is applied but not written, or
  // not read, shows up as a difference.
  Config en_disco() {
    auto c = cargar_config(h().carpeta_datos);
    return c.config;
  }
};

struct CasoMiembro {
  const char* nombre;
  std::string cuerpo;
  // Changes memory and not the file, so what the disk check sees was written by the request
  // itself.
  std::function<void(Config&)> antes;  // the stored configuration before the request
  // Runs twice, on the configuration in memory and on the one loaded from disk, so it must judge
  // just the Config it receives.
  std::function<void(const Config&)> revisar;
};

// Lets googletest name the row in its messages; without it the struct would be printed as raw
// bytes.
void PrintTo(const CasoMiembro& c, std::ostream* os) { *os << c.nombre; }

class MiembrosConfig : public ConfigCaja, public ::testing::WithParamInterface<CasoMiembro> {};

TEST_P(MiembrosConfig, SeAplicaYSeGuarda) {
  const auto& caso = GetParam();
  // Rows with nothing to prepare leave this empty, and calling an empty std::function throws.
  if (caso.antes) h().config.con(caso.antes);
  Respuesta r = post(J(caso.cuerpo));
  ASSERT_EQ(r.estado, 200u) << r.cuerpo;
  caso.revisar(config());
  caso.revisar(en_disco());
  EXPECT_EQ(config().id_instalacion, "VL-1111-2222-3333-4444");
}

// Lengths count characters after trimming: "Ñandú " takes 6 of the 60, leaving 54 x, and ñañañaña
// is long enough at 8 although it has 12 bytes. The local key is not trimmed, so eight spaces are
// a key. Port 80 is ignored and the request still succeeds. Blank text differs by member: it keeps
// the name and the Banxico token, but clears the backup folder and the WhatsApp token.
INSTANTIATE_TEST_SUITE_P(
    Tabla, MiembrosConfig,
    ::testing::Values(
        CasoMiembro{"nombre_en_blanco",
                    R"({"nombre": "   "})",
                    {},
                    [](const Config& c) { EXPECT_EQ(c.nombre, "Fonda Lupita"); }},
        CasoMiembro{"nombre_recortado_a_60",
                    Json{{"nombre", "  Ñandú " + std::string(100, 'x')}}.dump(),
                    {},
                    [](const Config& c) { EXPECT_EQ(c.nombre, "Ñandú " + std::string(54, 'x')); }},
        CasoMiembro{"puerto_80_ignorado", R"({"puerto": 80})", {}, [](const Config& c) { EXPECT_EQ(c.puerto, 8765); }},
        CasoMiembro{"puerto_8080", R"({"puerto": 8080})", {}, [](const Config& c) { EXPECT_EQ(c.puerto, 8080); }},
        CasoMiembro{"clave_acentuada_de_8_caracteres",
                    R"({"claveLocal": "ñañañaña"})",
                    {},
                    [](const Config& c) { EXPECT_TRUE(verificar_codigo(c.clave_hash, "ñañañaña")); }},
        CasoMiembro{"clave_de_8_espacios_sin_recortar",
                    R"({"claveLocal": "        "})",
                    {},
                    [](const Config& c) { EXPECT_TRUE(verificar_codigo(c.clave_hash, "        ")); }},
        CasoMiembro{"carpeta_tal_cual",
                    R"({"carpetaRespaldo": " /mnt/usb "})",
                    {},
                    [](const Config& c) { EXPECT_EQ(c.carpeta_respaldo, " /mnt/usb "); }},
        CasoMiembro{"carpeta_en_blanco_vuelve_a_la_predeterminada", R"({"carpetaRespaldo": "  "})",
                    [](Config& c) { c.carpeta_respaldo = "/mnt/usb"; },
                    [](const Config& c) { EXPECT_FALSE(c.carpeta_respaldo.has_value()); }},
        CasoMiembro{
            "nube_sin_url_no_cambia", R"({"nube": {"url": "   ", "llave": "k", "correo": "c@x.mx", "clave": "p"}})",
            [](Config& c) { c.nube = NUBE_GUARDADA; }, [](const Config& c) { EXPECT_EQ(c.nube, NUBE_GUARDADA); }},
        CasoMiembro{
            "nube_misma_url_sin_clave_conserva_la_clave",
            R"({"nube": {"url": " https://nube.example ", "llave": "llave-2", "correo": "caja@fonda.mx", "clave": ""}})",
            [](Config& c) { c.nube = NUBE_GUARDADA; },
            [](const Config& c) {
              // The address is trimmed before it is compared with the stored one, so this counts
              // as the same cloud. An empty password then keeps "secreta", while the key sent
              // along is still replaced.
              ASSERT_TRUE(c.nube.has_value());
              EXPECT_EQ(c.nube->llave, "llave-2");
              EXPECT_EQ(c.nube->clave, "secreta");
            }},
        CasoMiembro{
            "nube_nueva_url_con_clave",
            R"({"nube": {"url": "http://localhost:54321/", "llave": "k", "correo": "c@x.mx", "clave": "otra"}})",
            [](Config& c) { c.nube = NUBE_GUARDADA; },
            [](const Config& c) {
              // The address is stored as sent, with its final slash.
              EXPECT_EQ(c.nube, (ConfigNube{"http://localhost:54321/", "k", "c@x.mx", "otra"}));
            }},
        CasoMiembro{"quitar_nube", R"({"quitarNube": true})", [](Config& c) { c.nube = NUBE_GUARDADA; },
                    [](const Config& c) { EXPECT_FALSE(c.nube.has_value()); }},
        CasoMiembro{"olvidar_aparatos",
                    R"({"olvidarAparatos": true})",
                    {},
                    [](const Config& c) { EXPECT_TRUE(c.aparatos.empty()); }},
        CasoMiembro{
            "asistente", R"({"asistenteHecho": true})", {}, [](const Config& c) { EXPECT_TRUE(c.asistente_hecho); }},
        CasoMiembro{"ip_con_espacio",
                    R"({"ipPreferida": "192.168.1.20 "})",
                    {},
                    [](const Config& c) { EXPECT_EQ(c.ip_preferida, "192.168.1.20"); }},
        CasoMiembro{
            "ipv6", R"({"ipPreferida": "fe80::1"})", {}, [](const Config& c) { EXPECT_EQ(c.ip_preferida, "fe80::1"); }},
        CasoMiembro{"ip_que_no_es_direccion", R"({"ipPreferida": "cocina"})",
                    [](Config& c) { c.ip_preferida = "192.168.1.20"; },
                    [](const Config& c) { EXPECT_FALSE(c.ip_preferida.has_value()); }},
        CasoMiembro{"correo_quitar", R"({"correo": {"quitar": true, "apiKey": "k"}})",
                    [](Config& c) {
                      c.correo = ConfigCorreo{"re_1", "Fonda"};
                    },
                    [](const Config& c) { EXPECT_FALSE(c.correo.has_value()); }},
        CasoMiembro{"correo_llave_vacia_conserva_y_borra_remitente", R"({"correo": {"apiKey": "  "}})",
                    [](Config& c) {
                      c.correo = ConfigCorreo{"re_1", "Fonda"};
                    },
                    [](const Config& c) {
                      // The two members treat absence differently: a blank apiKey keeps the stored
                      // one, while a sender that is not sent is cleared.
                      EXPECT_EQ(c.correo, (ConfigCorreo{"re_1", ""}));
                    }},
        CasoMiembro{"correo_quitar_que_no_es_booleano",
                    R"({"correo": {"quitar": "sí", "remitente": " Fonda "}})",
                    {},
                    [](const Config& c) {
                      // The text "sí" is not true, so nothing is removed and the rest is applied.
                      // The sender is trimmed, and the key is empty as none was stored before.
                      EXPECT_EQ(c.correo, (ConfigCorreo{"", "Fonda"}));
                    }},
        CasoMiembro{"banxico_vacio_conserva", R"({"banxicoToken": " "})", [](Config& c) { c.banxico_token = "bx"; },
                    [](const Config& c) { EXPECT_EQ(c.banxico_token, "bx"); }},
        CasoMiembro{"whatsapp_vacio_borra", R"({"whatsappToken": ""})", [](Config& c) { c.whatsapp_token = "wa"; },
                    [](const Config& c) { EXPECT_FALSE(c.whatsapp_token.has_value()); }},
        CasoMiembro{"miembro_desconocido_ignorado",
                    R"({"otro": 1, "nombre": "Casa"})",
                    {},
                    [](const Config& c) { EXPECT_EQ(c.nombre, "Casa"); }}),
    [](const auto& info) { return std::string(info.param.nombre); });

struct CasoRechazoConfig {
  const char* nombre;
  std::string cuerpo;
  // Starts the row with a stored cloud, so a refusal can also be shown to leave that cloud in
  // place.
  bool con_nube;
  unsigned estado;
  std::string_view error;  // empty: the body reader's plain-text answer
};

void PrintTo(const CasoRechazoConfig& c, std::ostream* os) { *os << c.nombre; }

class RechazosConfig : public ConfigCaja, public ::testing::WithParamInterface<CasoRechazoConfig> {};

// A refusal applies none of the members sent with it and saves nothing.
TEST_P(RechazosConfig, NoCambiaNada) {
  const auto& caso = GetParam();
  if (caso.con_nube) h().config.con([](Config& c) { c.nube = NUBE_GUARDADA; });
  // Taken after the optional cloud is set, so the comparison below covers it.
  const Config antes = config();
  Respuesta r = post_texto(caso.cuerpo);
  EXPECT_EQ(r.estado, caso.estado) << r.cuerpo;
  if (!caso.error.empty()) {
    EXPECT_EQ(pruebas::cuerpo_de(r), pruebas::error_de(caso.error));
  }
  EXPECT_EQ(config(), antes);
  // The fixture writes no file, so its presence would mean that the refused request had saved
  // something.
  EXPECT_FALSE(std::filesystem::exists(h().carpeta_datos / "caja.json"));
}

// The factory key in capitals, to show that refusing it does not depend on case. The cast is
// needed because toupper has no defined result for a negative char.
const std::string FABRICA_MAYUSCULAS = [] {
  std::string t = fabrica().clave_local;
  for (auto& ch : t) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return t;
}();

// Sends a valid name beside the cloud, so a request applied halfway would show up as "Otro" in the
// configuration.
std::string nube(std::string_view url, std::string_view clave) {
  return Json{{"nombre", "Otro"}, {"nube", {{"url", url}, {"llave", "k"}, {"correo", "c@x.mx"}, {"clave", clave}}}}
      .dump();
}

INSTANTIATE_TEST_SUITE_P(
    Tabla, RechazosConfig,
    ::testing::Values(
        CasoRechazoConfig{"clave_de_7", R"({"nombre": "Otro", "claveLocal": "ñandú12"})", false, 400, CLAVE_CORTA},
        CasoRechazoConfig{"clave_de_fabrica_en_mayusculas",
                          Json{{"nombre", "Otro"}, {"claveLocal", FABRICA_MAYUSCULAS}}.dump(), false, 400,
                          CLAVE_DE_FABRICA},
        CasoRechazoConfig{"nube_http_ajena", nube("http://nube.example", "p"), false, 400, NUBE_SIN_TLS},
        CasoRechazoConfig{"nube_con_usuario_local", nube("http://127.0.0.1:x@[::2]:8000", "p"), false, 400,
                          saliente::DIRECCION_CON_USUARIO},
        CasoRechazoConfig{"nube_localhost_como_usuario", nube("http://localhost:1@nube.example/", "p"), false, 400,
                          saliente::DIRECCION_CON_USUARIO},
        CasoRechazoConfig{"nube_localhost_evil", nube("http://localhost.evil/", "p"), false, 400, NUBE_SIN_TLS},
        CasoRechazoConfig{"nube_nueva_url_sin_clave", nube("https://otra.example", ""), true, 400, NUBE_SIN_CLAVE},
        CasoRechazoConfig{
            "nube_sin_clave_tras_quitar",
            Json{{"quitarNube", true},
                 {"nube", {{"url", NUBE_GUARDADA.url}, {"llave", "k"}, {"correo", "c@x.mx"}, {"clave", ""}}}}
                .dump(),
            true, 400, NUBE_SIN_CLAVE},
        CasoRechazoConfig{"quitar_nube_null", R"({"quitarNube": null})", false, 422, ""},
        CasoRechazoConfig{"puerto_fuera_de_rango", R"({"puerto": 70000})", false, 422, ""},
        CasoRechazoConfig{"nombre_no_texto", R"({"nombre": 5})", false, 422, ""},
        CasoRechazoConfig{"miembro_repetido", R"({"nombre": "a", "nombre": "b"})", false, 422, ""}),
    [](const auto& info) { return std::string(info.param.nombre); });

// Plain http passes just for this computer: localhost, ::1 and 127.x addresses such as 127.0.0.2.
// The host is compared whole, so localhost.evil does not pass by its beginning, and case is
// ignored in both scheme and host. An address with a user part is refused even when its real host
// is ::1.
TEST(UrlNube, SoloTlsOEstaComputadora) {
  for (auto [url, bien] :
       std::initializer_list<std::pair<const char*, bool>>{{"https://x.supabase.co", true},
                                                           {"http://127.0.0.1", true},
                                                           {"http://127.0.0.1:54321/rest", true},
                                                           {"http://localhost", true},
                                                           {"http://localhost/", true},
                                                           {"http://127.0.0.2", true},
                                                           {"http://[::1]:54321", true},
                                                           {"http://localhost.evil", false},
                                                           {"http://localhost.evil.example", false},
                                                           {"http://LOCALHOST", true},
                                                           {"http://127.0.0.1:x@[::1]:9", false},
                                                           {"http://localhost:1@evil.example/", false},
                                                           {"HTTPS://x.example", true},
                                                           {"ftp://x", false},
                                                           {"", false}})
    EXPECT_EQ(url_nube_permitida(url), bien) << url;
}

TEST_F(ConfigCaja, LaVistaNoLlevaSecretosYCadaGetInvita) {
  // Sets the secrets to recognisable texts, so the search at the end can find them wherever they
  // might turn up in the answer.
  h().config.con([](Config& c) {
    c.nube = NUBE_GUARDADA;
    c.correo = ConfigCorreo{"re_secreta", "Fonda"};
    c.banxico_token = "bx-secreto";
    c.clave_hash = hash_secreto("una clave larga");
  });
  Json a = pruebas::cuerpo_de(get());
  Json b = pruebas::cuerpo_de(get());
  // This is the number of approved devices, not of stored ones; the other device is counted in
  // porAprobar.
  EXPECT_EQ(a["aparatos"], 1);
  EXPECT_EQ(a["porAprobar"], 1);
  // The cloud password is blanked, while the address, the account and `llave` are shown. The mail
  // key is reduced further, to whether there is one.
  EXPECT_EQ(a["nube"],
            J(R"({"clave": "", "correo": "caja@fonda.mx", "llave": "llave-1", "url": "https://nube.example"})"));
  EXPECT_EQ(a["correo"], J(R"({"remitente": "Fonda", "tieneLlave": true})"));
  EXPECT_EQ(a["claveLista"], true);
  EXPECT_EQ(a["tieneBanxico"], true);
  EXPECT_EQ(a["tieneWhatsapp"], false);
  EXPECT_EQ(a["carpetaDatos"], h().carpeta_datos.string());
  // The link joins the adapter's address and the forced port. The invitation at its end differs
  // between the two reads, so the links must not be equal.
  EXPECT_TRUE(a["qr"].get<std::string>().starts_with("http://192.168.1.20:8765/?invita="));
  EXPECT_NE(a["qr"], b["qr"]);
  // Searches the whole text instead of known members, so a secret under an unexpected name is
  // found too. The pbkdf2$ prefix stands for the hash of the local key.
  const std::string texto = a.dump();
  for (auto secreto : {"secreta", "re_secreta", "bx-secreto", "pbkdf2$"})
    EXPECT_EQ(texto.find(secreto), std::string::npos) << secreto;

  // With no adapter there is no address to offer, and the link becomes empty text instead of one
  // that leads nowhere. The source is held as const, so it is replaced whole.
  h().fuente_red = std::make_shared<const FuenteRed>(
      FuenteRed{[] { return std::optional(std::vector<DireccionAdaptador>{}); },
                [] { return std::optional<std::string>(); }, [] { return std::optional<std::string>(); }});
  h().config.con([](Config& c) { c.correo.reset(); });
  Json sin_red = pruebas::cuerpo_de(get());
  EXPECT_EQ(sin_red["qr"], "");
  EXPECT_EQ(sin_red["correo"], J(R"({"remitente": "", "tieneLlave": false})"));
}

TEST_F(ConfigCaja, OlvidarAparatosLosQuitaDelAccesoAlMomento) {
  // The access list is kept apart from the configuration and the fixture fills just the latter, so
  // it has to be published before its emptying can be observed.
  h().config.con([&](const Config& c) { publicar_aparatos(h(), c.aparatos); });
  ASSERT_EQ(aparatos_vigentes(h())->size(), 2u);
  // An earlier cloud error must be gone after a successful save, although this request does not
  // touch the cloud.
  h().error_nube.con([](auto& e) { e = "sin red"; });
  Json r = pruebas::cuerpo_de(post(J(R"({"olvidarAparatos": true})")));
  EXPECT_EQ(r["aparatos"], 0);
  EXPECT_EQ(r["porAprobar"], 0);
  EXPECT_TRUE(aparatos_vigentes(h())->empty());
  EXPECT_FALSE(h().error_nube.copia().has_value());
  // Two things changed, but the request sends a single status event.
  EXPECT_EQ(tipos_de_eventos(), std::vector<std::string>{"estado"});
}

TEST_F(ConfigCaja, UnGuardadoFallidoSeContestaConError) {
  // A directory that is not empty sits where the temporary file goes, so it can be neither opened
  // for writing nor removed by a plain delete, and the save fails on its own.
  std::filesystem::create_directories(h().carpeta_datos / "caja.json.tmp" / "ocupado");
  Respuesta r = post(J(R"({"nombre": "Casa Nueva"})"));
  EXPECT_EQ(r.estado, 500u);
  const std::string error = pruebas::cuerpo_de(r)["error"];
  // Just the beginning is fixed; what follows is the cause of the failure, whose wording may vary
  // by system.
  EXPECT_TRUE(error.starts_with("No se pudo guardar la configuración: ")) << error;
  // Stopped before the status broadcast; the change waits in memory for the next save.
  EXPECT_TRUE(tipos_de_eventos().empty());
  EXPECT_EQ(config().nombre, "Casa Nueva");
}

}  // namespace
}  // namespace velantro
