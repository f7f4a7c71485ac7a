// The desktop commands and the bridge that carries them, without a window.
#include "main/comandos.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "comun/archivos.hpp"
#include "soporte/carpeta_temporal.hpp"

namespace velantro::caja {
namespace {
namespace fs = std::filesystem;
using plataforma::Navegacion;

struct CasoNombre {
  std::string nombre;
  std::optional<std::string> limpio;  // none: "Tipo de archivo no permitido"
};

TEST(NombreExportacion, LimpiaCortaYRevisaElTipo) {
  const std::string largo(126, 'a');
  std::string enies;
  for (int i = 0; i < 119; ++i) enies += "ñ";  // 2 bytes each: 238 bytes
  std::string emojis;
  for (int i = 0; i < 70; ++i) emojis += "\xe6\x97\xa5";  // 日: 3 bytes each, 210 bytes
  const std::vector<CasoNombre> casos{
      {"Corte 12/05.PDF", "Corte-12-05.PDF"},
      {"..reporte.csv", "reporte.csv"},
      {"../../x.csv", "-..-x.csv"},
      {"reporte", std::nullopt},
      {"reporte.", std::nullopt},
      {"foto.jpeg", std::nullopt},
      {".csv", std::nullopt},
      {"Año_2025-ventas.xlsx", "Año_2025-ventas.xlsx"},
      {"日本語.txt", "日本語.txt"},
      {"a:b*c?.json", "a-b-c-.json"},
      {"corte 🍕.pdf", "corte--.pdf"},  // one emoji is one character: one "-"
      // 126 letters + ".csv" = 130 characters: cut to 120, the type is gone.
      {largo + ".csv", std::nullopt},
      {std::string(116, 'a') + ".csv", std::string(116, 'a') + ".csv"},
      // 119 two-byte characters and ".csv": 123 characters, cut to 120 = "ñ"×119 + "."; no type.
      {enies + ".csv", std::nullopt},
      // 70 three-byte characters + ".xml" = 74 characters, 214 bytes: kept whole.
      {emojis + ".xml", emojis + ".xml"},
  };
  for (const auto& c : casos) {
    auto r = nombre_exportacion(c.nombre);
    if (c.limpio) {
      ASSERT_TRUE(r) << c.nombre << ": " << r.error().mensaje;
      EXPECT_EQ(*r, *c.limpio) << c.nombre;
    } else {
      ASSERT_FALSE(r) << c.nombre << " -> " << *r;
      EXPECT_EQ(r.error().mensaje, TIPO_NO_PERMITIDO) << c.nombre;
    }
  }
}

TEST(NombreExportacion, CortaA255BytesSinPartirUnCaracter) {
  // 110 four-byte characters + ".csv": 114 characters (under 120) but 444 bytes. The 255-byte cut
  // keeps 63 whole characters (252 bytes), so the type is lost and the name refused.
  std::string pizzas;
  for (int i = 0; i < 110; ++i) pizzas += "\xf0\x90\x8c\xb0";  // U+10330, a letter of Gothic
  auto r = nombre_exportacion(pizzas + ".csv");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensaje, TIPO_NO_PERMITIDO);
  // 62 of them and ".txt": 252 bytes, kept; 63 and ".txt": 256 bytes, cut inside the type.
  std::string sesenta_y_dos;
  for (int i = 0; i < 62; ++i) sesenta_y_dos += "\xf0\x90\x8c\xb0";
  auto bien = nombre_exportacion(sesenta_y_dos + ".txt");
  ASSERT_TRUE(bien);
  EXPECT_EQ(bien->size(), 252u);
  auto corto = nombre_exportacion(sesenta_y_dos + "\xf0\x90\x8c\xb0.txt");
  ASSERT_FALSE(corto);
}

struct Puente {
  pruebas::CarpetaTemporal tmp;
  Contexto c;
  std::vector<fs::path> reveladas;
  Puente() {
    c.carpeta_datos = tmp.ruta() / "datos";
    c.puerto = [] { return std::uint16_t{8777}; };
    c.ip = [] { return std::string("192.168.1.20"); };
    int n = 0;
    c.enlace = [n]() mutable { return "http://192.168.1.20:8777/?invita=C" + std::to_string(++n); };
    c.carpeta_respaldos = [this] { return tmp.ruta() / "respaldos-config"; };
    c.revelar = [this](const fs::path& p) -> Hecho {
      reveladas.push_back(p);
      return {};
    };
  }
  // One bridge call as the window makes it; the answer (JSON text) or the error text.
  Resultado<std::string> llamar(std::string mensaje, std::string uri = "http://127.0.0.1:8777/") {
    std::optional<Resultado<std::string>> r;
    atender_puente(c, {std::move(mensaje), std::move(uri), [&](Resultado<std::string> v) { r = std::move(v); }});
    EXPECT_TRUE(r.has_value());
    return r ? *r : fallo("sin respuesta");
  }
  Resultado<Json> comando(std::string comando, Json argumentos) {
    auto r = llamar(Json{{"comando", comando}, {"argumentos", argumentos}}.dump());
    if (!r) return fallo(r.error());
    return Json::parse(*r);
  }
};

TEST(PuenteEscritorio, RechazaOtrosOrigenesYMensajesMalFormados) {
  Puente p;
  struct Caso {
    std::string uri, mensaje, error;
  };
  const std::string info = R"({"comando":"info_caja","argumentos":{}})";
  const std::vector<Caso> casos{
      {"http://127.0.0.1:8778/", info, "Origen no permitido"},
      {"https://127.0.0.1:8777/", info, "Origen no permitido"},
      {"http://192.168.1.20:8777/", info, "Origen no permitido"},
      {"http://127.0.0.1:8777@evil.example/", info, "Origen no permitido"},
      {"http://evil.example/?http://127.0.0.1:8777/", info, "Origen no permitido"},
      {"file:///tmp/x.html", info, "Origen no permitido"},
      {"", info, "Origen no permitido"},
      {"http://127.0.0.1:8777/", R"({"comando":"abrir_terminal","argumentos":{}})", "comando desconocido"},
      {"http://127.0.0.1:8777/", R"({"argumentos":{}})", "comando desconocido"},
      {"http://127.0.0.1:8777/", R"("info_caja")", "argumentos no válidos"},
      {"http://127.0.0.1:8777/", R"({"comando":"info_caja","argumentos":[1]})", "argumentos no válidos"},
      {"http://127.0.0.1:8777/", R"({"comando":"abrir_carpeta","argumentos":{"cual":3}})", "argumentos no válidos"},
      {"http://127.0.0.1:8777/", R"({"comando":"guardar_archivo","argumentos":{"nombre":"a.csv"}})",
       "argumentos no válidos"},
  };
  for (const auto& c : casos) {
    auto r = p.llamar(c.mensaje, c.uri);
    ASSERT_FALSE(r) << c.uri << " " << c.mensaje;
    EXPECT_EQ(r.error().mensaje, c.error) << c.uri << " " << c.mensaje;
  }
  EXPECT_FALSE(fs::exists(p.c.carpeta_datos / "exportaciones"));
}

TEST(PuenteEscritorio, InfoCajaDaUnEnlaceNuevoEnCadaLlamada) {
  Puente p;
  auto a = p.llamar(R"({"comando":"info_caja"})", "http://localhost:8777/#/x");
  auto b = p.comando("info_caja", Json::object());
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a,
            R"({"datos":")" + p.c.carpeta_datos.string() +
                R"(","ip":"192.168.1.20","puerto":8777,"qr":"http://192.168.1.20:8777/?invita=C1","version":"3.0.1"})");
  EXPECT_EQ((*b)["qr"], "http://192.168.1.20:8777/?invita=C2");
}

TEST(PuenteEscritorio, GuardarArchivoEscribeEnExportaciones) {
  Puente p;
  auto r = p.comando("guardar_archivo", {{"nombre", "Corte 12/05.PDF"}, {"datos", "aG9sYQ=="}});
  ASSERT_TRUE(r) << r.error().mensaje;
  const fs::path esperado = p.c.carpeta_datos / "exportaciones" / "Corte-12-05.PDF";
  EXPECT_EQ(*r, esperado.string());
  EXPECT_EQ(leer_archivo(esperado), "hola");
  // Replaces a file of the same name, and leaves no temporary file behind.
  ASSERT_TRUE(p.comando("guardar_archivo", {{"nombre", "Corte 12/05.PDF"}, {"datos", "Yg=="}}));
  EXPECT_EQ(leer_archivo(esperado), "b");
  EXPECT_EQ(std::distance(fs::directory_iterator(esperado.parent_path()), fs::directory_iterator()), 1);
}

TEST(PuenteEscritorio, GuardarArchivoFallaEnOrden) {
  Puente p;
  // Bad Base64 fails before the name is looked at, after the folder was made.
  auto b64 = p.comando("guardar_archivo", {{"nombre", "sin-tipo"}, {"datos", "%%%"}});
  ASSERT_FALSE(b64);
  EXPECT_NE(b64.error().mensaje, TIPO_NO_PERMITIDO);
  EXPECT_TRUE(fs::is_directory(p.c.carpeta_datos / "exportaciones"));
  auto tipo = p.comando("guardar_archivo", {{"nombre", "foto.jpeg"}, {"datos", "aG9sYQ=="}});
  ASSERT_FALSE(tipo);
  EXPECT_EQ(tipo.error().mensaje, TIPO_NO_PERMITIDO);
  // The exports folder cannot be made: a file sits where it goes.
  Puente q;
  fs::create_directories(q.c.carpeta_datos);
  std::ofstream(q.c.carpeta_datos / "exportaciones") << "x";
  auto carpeta = q.comando("guardar_archivo", {{"nombre", "a.csv"}, {"datos", "aG9sYQ=="}});
  ASSERT_FALSE(carpeta);
  EXPECT_FALSE(carpeta.error().mensaje.empty());
}

TEST(PuenteEscritorio, AbrirCarpetaSoloLasDosYSoloCarpetas) {
  struct Caso {
    std::string cual;
    std::optional<std::string> carpeta;  // relative to the test folder; none: "carpeta no permitida"
  };
  const std::vector<Caso> casos{
      {"respaldos", "respaldos-config"},
      {"exportaciones", "datos/exportaciones"},
      {"Respaldos", std::nullopt},
      {"../respaldos", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : casos) {
    Puente p;
    auto r = p.comando("abrir_carpeta", {{"cual", c.cual}});
    if (c.carpeta) {
      ASSERT_TRUE(r) << c.cual << ": " << r.error().mensaje;
      EXPECT_TRUE(r->is_null());
      ASSERT_EQ(p.reveladas.size(), 1u);
      EXPECT_EQ(p.reveladas[0], p.tmp.ruta() / *c.carpeta);
      EXPECT_TRUE(fs::is_directory(p.reveladas[0])) << "made before it is shown";
    } else {
      ASSERT_FALSE(r) << c.cual;
      EXPECT_EQ(r.error().mensaje, CARPETA_NO_PERMITIDA);
      EXPECT_TRUE(p.reveladas.empty());
    }
  }
  // A configured backup "folder" that is a file is never handed to the file manager.
  Puente p;
  std::ofstream(p.tmp.ruta() / "respaldos-config") << "no soy carpeta";
  auto r = p.comando("abrir_carpeta", {{"cual", "respaldos"}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensaje, std::make_error_code(std::errc::not_a_directory).message());
  EXPECT_TRUE(p.reveladas.empty());
  // The file manager's failure is the answer.
  Puente q;
  q.c.revelar = [](const fs::path&) -> Hecho { return fallo("sin explorador"); };
  auto f = q.comando("abrir_carpeta", {{"cual", "exportaciones"}});
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error().mensaje, "sin explorador");
}

TEST(PuenteEscritorio, ElegirCarpetaContestaCuandoLaPersonaElige) {
  Puente p;
  std::function<void(std::optional<std::string>)> pendiente;
  p.c.elegir_carpeta = [&](std::function<void(std::optional<std::string>)> listo) { pendiente = std::move(listo); };
  std::vector<Resultado<std::string>> respuestas;
  for (int i = 0; i < 2; ++i) {
    atender_puente(p.c, {R"({"comando":"elegir_carpeta"})", "http://127.0.0.1:8777/",
                         [&](Resultado<std::string> r) { respuestas.push_back(std::move(r)); }});
    EXPECT_EQ(respuestas.size(), static_cast<std::size_t>(i));
    ASSERT_TRUE(pendiente);
    pendiente(i == 0 ? std::optional<std::string>("/home/caja/respaldos") : std::nullopt);
  }
  ASSERT_EQ(respuestas.size(), 2u);
  EXPECT_EQ(respuestas[0], R"("/home/caja/respaldos")");
  EXPECT_EQ(respuestas[1], "null");
}

TEST(Navegacion, SoloElHubSeQuedaEnLaVentana) {
  struct Caso {
    std::string uri;
    Navegacion n;
  };
  const std::vector<Caso> casos{
      {"http://127.0.0.1:8777/", Navegacion::permitir},
      {"http://127.0.0.1:8777", Navegacion::permitir},
      {"http://localhost:8777/?invita=ABC", Navegacion::permitir},
      {"HTTP://LOCALHOST:8777/", Navegacion::permitir},
      {"blob:http://127.0.0.1:8777/4f1c-9a", Navegacion::permitir},
      {"http://127.0.0.1:8765/", Navegacion::externa},
      {"http://192.168.1.20:8777/", Navegacion::externa},
      {"https://ejemplo.mx/ayuda", Navegacion::externa},
      // Credentials in the address: ambiguous about its host, so it goes nowhere.
      {"http://127.0.0.1:8777@evil.example/", Navegacion::descartar},
      {"mailto:soporte@ejemplo.mx", Navegacion::externa},
      {"blob:https://evil.example/1", Navegacion::descartar},
      {"file:///etc/passwd", Navegacion::descartar},
      {"javascript:alert(1)", Navegacion::descartar},
      {"data:text/html,<b>x</b>", Navegacion::descartar},
      {"about:blank", Navegacion::descartar},
      {"ftp://ejemplo.mx/", Navegacion::descartar},
      {"sin-esquema", Navegacion::descartar},
  };
  for (const auto& c : casos) EXPECT_EQ(decidir_navegacion(c.uri, 8777), c.n) << c.uri;
}

}  // namespace
}  // namespace velantro::caja
