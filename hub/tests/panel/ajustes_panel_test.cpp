// The owner's panel settings: the panel address rule, the owner's key and GET/POST /api/panel.
#include "panel/ajustes_panel.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "comun/proveedor.hpp"
#include "estado/compartido.hpp"
#include "panel/apoyo.hpp"

namespace velantro {
namespace {

using namespace pruebas;
namespace fs = std::filesystem;

// Two sources with different rules. The environment's value wins whenever it is present, even
// empty, and only loses its trailing slashes. The configured one must begin with https and name a
// host under the service's domain, in upper or lower case; otherwise the default is used.
TEST(UrlPanel, ReglaDeLaDireccionConfigurada) {
  const std::string defecto(URL_SERVICIO_PREDETERMINADA);
  struct Caso {
    const char* nombre;
    std::optional<std::string> entorno;
    std::string configurada;
    std::string esperada;
  };
  // The rejected hosts try to look like the domain: as a prefix of another, as the user part
  // before an @, or behind a backslash. Trailing blanks and slashes are trimmed, yet a leading
  // blank rejects the address.
  const std::vector<Caso> casos = {
      {"vacia", std::nullopt, "", defecto},
      {"blancos", std::nullopt, "   ", defecto},
      {"http", std::nullopt, "http://panel.velantro.mx", defecto},
      {"blanco_antes", std::nullopt, " https://panel.velantro.mx", defecto},
      {"fuera_del_dominio", std::nullopt, "https://panel.example.com", defecto},
      {"dominio_como_prefijo", std::nullopt, "https://x.velantro.mx.evil", defecto},
      {"usuario_antes_del_host", std::nullopt, "https://servicio.velantro.mx@evil.example", defecto},
      {"el_dominio_solo", std::nullopt, "https://velantro.mx", defecto},
      {"barra_invertida", std::nullopt, "https://evil.example\\.velantro.mx", defecto},
      {"valida_con_barras_y_blancos", std::nullopt, "https://panel.velantro.mx/// \t", "https://panel.velantro.mx"},
      {"valida_con_ruta_y_puerto", std::nullopt, "https://Panel.Velantro.MX:8443/caja/",
       "https://Panel.Velantro.MX:8443/caja"},
      {"entorno_sin_barras", "https://otro.example//", "https://panel.velantro.mx", "https://otro.example"},
      {"entorno_tal_cual", " http://x", "", " http://x"},
      {"entorno_vacio", "", "https://panel.velantro.mx", ""},
  };
  for (const Caso& c : casos) EXPECT_EQ(url_panel_de(c.entorno, c.configurada), c.esperada) << c.nombre;
}

class PanelPost : public ::testing::Test {
 protected:
  void SetUp() override {
    // The blanks and lower case are deliberate input: the hash must come out as if the id were
    // "VL-ABCD-EFGH", while the link and the JSON show the id untouched.
    hub().id_instalacion = " vl-abcd-efgh ";
    // Gives the optional an empty set of variables; ValoresFrescosYUnPostBorraElError adds to it
    // through the pointer, which needs it engaged.
    hub().servicios.entorno.emplace();
  }
  EstadoHub& hub() { return h_.estado(); }
  Respuesta post(const PanelEntrante& e) { return cambiar_panel(hub(), e); }
  Json cuerpo(const Respuesta& r) { return *leer_json_estricto(r.cuerpo); }

  HubConRegistro h_;
};

// The hash of "ñandúabc" (8 characters, 10 bytes) salted with the prefix and "VL-ABCD-EFGH",
// computed apart with node:crypto.
constexpr const char* HASH_NANDU = "2733371b3efd1f0189522532a396923eee69d4115fb6fff828353034620441fc";

// GCC 12 at -O2 takes the table's std::optional members for uninitialised when the cases are
// destroyed (a false positive: every member is initialised by the braces).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
TEST_F(PanelPost, TablaDeLaClave) {
  struct Caso {
    const char* nombre;
    // Two optionals, the switch and then the key; nullopt means the post does not mention that
    // field.
    PanelEntrante entrada;
    unsigned estado;
    std::string error;
    bool activo;
    std::string hash;
  };
  // The first three posts are refused and leave no hash. The fourth stores a key without turning
  // the panel on, the fifth turns it on with that stored key, and the sixth turns it off and keeps
  // the hash. Reordering the rows changes what they expect.
  const std::vector<Caso> casos = {
      {"cinco_entre_blancos", {std::nullopt, "   abcde  "}, 400, std::string(CLAVE_PANEL_CORTA), false, ""},
      {"encender_sin_clave", {true, std::nullopt}, 400, std::string(PANEL_SIN_CLAVE), false, ""},
      {"encender_con_clave_corta", {true, "corta"}, 400, std::string(CLAVE_PANEL_CORTA), false, ""},
      {"ocho_caracteres_diez_bytes", {std::nullopt, " ñandúabc\t"}, 200, "", false, HASH_NANDU},
      {"encender_con_la_guardada", {true, std::nullopt}, 200, "", true, HASH_NANDU},
      {"apagar_sin_clave", {false, std::nullopt}, 200, "", false, HASH_NANDU},
  };
  for (const Caso& c : casos) {  // in order: each case starts where the last one left
    Respuesta r = post(c.entrada);
    EXPECT_EQ(r.estado, c.estado) << c.nombre << " " << r.cuerpo;
    if (!c.error.empty()) {
      EXPECT_EQ(cuerpo(r), (Json{{"error", c.error}})) << c.nombre;
    }
    // Read after refused posts too, which shows that a 400 changes neither the switch nor the
    // hash.
    const Config config = copia_config(hub());
    EXPECT_EQ(config.panel.activo, c.activo) << c.nombre;
    EXPECT_EQ(config.panel.codigo_hash, c.hash) << c.nombre;
    if (c.estado == 200) {
      EXPECT_EQ(cuerpo(r)["tieneCodigo"], !c.hash.empty()) << c.nombre;
    }
  }
}
#pragma GCC diagnostic pop

TEST_F(PanelPost, EncenderConClaveNuevaFijaAmbas) {
  Respuesta r = post({true, "ñandúabc"});
  ASSERT_EQ(r.estado, 200u) << r.cuerpo;
  // Compares the whole struct, so the two remaining texts must still be empty.
  EXPECT_EQ(copia_config(hub()).panel, (ConfigPanel{true, HASH_NANDU, "", ""}));
  // Saved: the file read back holds both.
  std::ifstream f(hub().carpeta_datos / "caja.json");
  const std::string guardado{std::istreambuf_iterator<char>(f), {}};
  EXPECT_NE(guardado.find(HASH_NANDU), std::string::npos);
}

TEST_F(PanelPost, ValoresFrescosYUnPostBorraElError) {
  hub().servicios.entorno->emplace("VELANTRO_PANEL_URL", "https://p.example/");
  const Json fresco = estado_panel_json(hub());
  // The link is the environment's address without its final slash, then /p/ and the raw id.
  EXPECT_EQ(fresco, (Json{{"activo", false},
                          {"enlace", "https://p.example/p/ vl-abcd-efgh "},
                          {"error", nullptr},
                          {"idInstalacion", " vl-abcd-efgh "},
                          {"mirando", false},
                          {"tieneCodigo", false},
                          {"ultimoEnvio", 0}}));
  hub().estado_panel.con([](EstadoPanel& e) {
    e.error = "falló";
    e.ultimo_envio = 1234;
    e.mirando = true;
  });
  // A post with neither field still succeeds and clears the error, but keeps the last sending time
  // and the watching flag.
  Respuesta r = post({});
  ASSERT_EQ(r.estado, 200u);
  EXPECT_EQ(cuerpo(r)["error"], nullptr);
  EXPECT_EQ(cuerpo(r)["ultimoEnvio"], 1234);
  EXPECT_EQ(cuerpo(r)["mirando"], true);
}

TEST_F(PanelPost, GuardadoFallidoResponde500YElCambioQuedaEnMemoria) {
  const fs::path tmp = hub().carpeta_datos / "caja.json.tmp";
  // A directory with something inside now sits where the temporary file has to be written, so the
  // save fails without touching permissions.
  fs::create_directories(tmp / "dentro");
  hub().estado_panel.con([](EstadoPanel& e) { e.error = "falló"; });
  Respuesta r = post({true, "ñandúabc"});
  EXPECT_EQ(r.estado, 500u);
  const std::string error = cuerpo(r)["error"].get<std::string>();
  EXPECT_TRUE(error.starts_with("No se pudo guardar la configuración: ")) << error;
  // The message must go on after the fixed prefix with the cause of the failure.
  EXPECT_GT(error.size(), std::string("No se pudo guardar la configuración: ").size());
  // The change is not rolled back when the save fails: memory holds the new switch and hash
  // although the answer is 500, and the earlier error is cleared as well.
  EXPECT_EQ(copia_config(hub()).panel.activo, true);
  EXPECT_EQ(copia_config(hub()).panel.codigo_hash, HASH_NANDU);
  EXPECT_FALSE(hub().estado_panel.copia().error);
}

TEST(HashClavePanel, CadaInstalacionSuHash) {
  auto a = hash_clave_panel("la misma clave", "VL-AAAA");
  auto b = hash_clave_panel("la misma clave", "VL-BBBB");
  // The first id again, in lower case and between blanks; trimming and upper-casing make both
  // hashes equal.
  auto c = hash_clave_panel("la misma clave", " vl-aaaa ");
  ASSERT_TRUE(a && b && c);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(*a, *c);
  EXPECT_EQ(a->size(), 64u);
}

}  // namespace
}  // namespace velantro
