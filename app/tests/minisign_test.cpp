// The update manifest, versions and the package verifier, on files made by Debian's minisign
// with the test key pair of this folder.
#include "main/actualizacion/minisign.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "comun/archivos.hpp"
#include "comun/cripto.hpp"
#include "main/actualizacion/manifiesto.hpp"
#include "main/actualizacion/paquete.hpp"
#include "soporte/carpeta_temporal.hpp"

namespace velantro::caja {
namespace {
namespace fs = std::filesystem;

const fs::path PRUEBAS = VELANTRO_PRUEBAS_APP;

std::string b64(std::string_view t) { return a_base64({reinterpret_cast<const std::uint8_t*>(t.data()), t.size()}); }

// Signs with minisign: "ED" by default, legacy "Ed" with -l.
std::string firmar(const fs::path& archivo, const std::string& comentario, bool legado = false,
                   const fs::path& secreta = PRUEBAS / "llave_pruebas.key") {
  const fs::path firma = archivo.string() + ".minisig";
  const std::string orden = "minisign -S -q " + std::string(legado ? "-l " : "") + "-s '" + secreta.string() +
                            "' -m '" + archivo.string() + "' -x '" + firma.string() + "' -t '" + comentario +
                            "' </dev/null";
  EXPECT_EQ(std::system(orden.c_str()), 0) << orden;
  return leer_archivo(firma).value_or("");
}

LlaveMinisign llave_pruebas() {
  auto k = leer_llave_minisign_base64(b64(*leer_archivo(PRUEBAS / "llave_pruebas.pub")));
  EXPECT_TRUE(k);
  return *k;
}

TEST(Minisign, LaLlaveDeLaCompilacionEsElArchivoEnBase64) {
  const std::string texto = *leer_archivo(PRUEBAS / "llave_pruebas.pub");
  EXPECT_EQ(b64(texto).size(), 152u);
  EXPECT_TRUE(leer_llave_minisign_base64(b64(texto)));
  EXPECT_FALSE(leer_llave_minisign_base64("no es base64!"));
  EXPECT_FALSE(leer_llave_minisign_base64(b64("untrusted comment: x\nRWQ=\n")));
  EXPECT_FALSE(leer_llave_minisign_base64(b64(texto.substr(texto.find('\n') + 1))));
}

TEST(Minisign, VerificaLosArchivosDeMinisign) {
  pruebas::CarpetaTemporal tmp;
  const fs::path paquete = tmp.ruta() / "velantro-caja";
  ASSERT_TRUE(escribir_y_sincronizar(paquete, std::string(200000, 'v') + "fin"));
  const std::string comentario = "velantro-caja 3.1.0 linux-x86_64";
  const std::string ed = firmar(paquete, comentario);
  const std::string legado = firmar(paquete, comentario, true);
  ASSERT_EQ(ed.find("\n"), legado.find("\n"));
  // Another key pair, made now.
  const fs::path otra_pub = tmp.ruta() / "otra.pub", otra_sec = tmp.ruta() / "otra.key";
  ASSERT_EQ(std::system(
                ("minisign -G -W -q -p '" + otra_pub.string() + "' -s '" + otra_sec.string() + "' </dev/null").c_str()),
            0);
  const std::string de_otra = firmar(paquete, comentario, false, otra_sec);

  auto firma_con = [](std::string texto, std::string_view de, std::string_view a) {
    texto.replace(texto.find(de), de.size(), a);
    return texto;
  };
  struct Caso {
    std::string nombre;
    std::string firma;
    bool valida;
  };
  const std::vector<Caso> casos{
      {"ED", ed, true},
      {"Ed", legado, true},
      {"otra llave", de_otra, false},
      {"comentario cambiado", firma_con(ed, comentario, "velantro-caja 9.9.9 linux-x86_64"), false},
      {"truncada", ed.substr(0, ed.size() / 2), false},
      {"vacía", "", false},
  };
  const auto k = llave_pruebas();
  for (const auto& c : casos) {
    auto f = leer_firma_minisign(c.firma);
    const bool ok = f && verificar_minisign(k, *f, paquete);
    EXPECT_EQ(ok, c.valida) << c.nombre;
  }
  auto f_ed = leer_firma_minisign(ed);
  ASSERT_TRUE(f_ed);
  EXPECT_TRUE(f_ed->prehash);
  EXPECT_EQ(f_ed->comentario_confiable, comentario);
  EXPECT_FALSE(leer_firma_minisign(legado)->prehash);

  // One byte changed, one byte added, the file cut: both forms refuse.
  const std::string original = *leer_archivo(paquete);
  std::vector<std::string> cambios{original, original + "x", original.substr(0, original.size() - 1)};
  cambios[0][1000] = 'w';
  for (const auto& contenido : cambios) {
    ASSERT_TRUE(escribir_y_sincronizar(paquete, contenido));
    EXPECT_FALSE(verificar_minisign(k, *leer_firma_minisign(ed), paquete));
    EXPECT_FALSE(verificar_minisign(k, *leer_firma_minisign(legado), paquete));
  }
  fs::remove(paquete);
  EXPECT_FALSE(verificar_minisign(k, *leer_firma_minisign(ed), paquete));
}

TEST(Minisign, ElPaqueteDebeDecirSuVersionYPlataforma) {
  pruebas::CarpetaTemporal tmp;
  OpcionesPaquete o;
  o.carpeta_datos = tmp.ruta();
  o.llave = llave_pruebas();
  ActualizadorPaquete a(o);
  ASSERT_TRUE(escribir_y_sincronizar(a.ruta_descarga(), "programa nuevo"));
  struct Caso {
    std::string comentario, version;
    bool valida;
  };
  const std::vector<Caso> casos{
      {"velantro-caja 3.1.0 linux-x86_64", "3.1.0", true},
      {"velantro-caja 3.2.0 linux-x86_64", "3.1.0", false},  // a real package of another version
      {"velantro-caja 3.1.0 windows-x86_64", "3.1.0", false},
      {"velantro-caja 3.1.0 linux-x86_64 ", "3.1.0", false},
      {"timestamp:1700000000\tfile:velantro-caja", "3.1.0", false},  // minisign's default comment
  };
  for (const auto& c : casos) {
    const std::string firma = firmar(a.ruta_descarga(), c.comentario);
    EXPECT_EQ(a.verificar(Oferta{c.version, std::nullopt, "https://x/p", firma}).has_value(), c.valida) << c.comentario;
  }
}

TEST(Versiones, XYZComoNumeros) {
  struct Caso {
    std::string nueva;
    bool mas_nueva;
  };
  const std::vector<Caso> casos{
      {"3.0.2", true},   {"3.1.0", true},           {"4.0.0", true},    {"3.0.10", true},  {"10.0.0", true},
      {"3.0.1", false},  {"3.0.0", false},          {"2.99.99", false}, {"3.0", false},    {"3.0.1.1", false},
      {"v3.0.2", false}, {"3.0.2-beta", false},     {"3..2", false},    {"+3.0.2", false}, {"3.0.2 ", false},
      {"", false},       {"9999999999.0.0", false},
  };
  for (const auto& c : casos) EXPECT_EQ(es_mas_nueva(c.nueva, "3.0.1"), c.mas_nueva) << c.nueva;
}

TEST(Manifiesto, OfertaSoloUnaVersionMayorParaEstaPlataforma) {
  const std::string firma = b64("untrusted comment: x\nRUQ=\ntrusted comment: y\nAA==\n");
  auto manifiesto = [&](std::string version, std::string extra = "") {
    return R"({"version":")" + version + R"(","notas":"Mejoras",)" + extra +
           R"("plataformas":{"linux-x86_64":{"url":"https://d.example/velantro-caja","firma":")" + firma + R"("}}})";
  };
  auto r = leer_manifiesto(manifiesto("3.2.0"), "3.0.1");
  ASSERT_TRUE(r && *r);
  EXPECT_EQ((*r)->version, "3.2.0");
  EXPECT_EQ((*r)->notas, "Mejoras");
  EXPECT_EQ((*r)->url, "https://d.example/velantro-caja");
  EXPECT_TRUE((*r)->firma.starts_with("untrusted comment: x\n"));

  struct Caso {
    std::string nombre, texto;
    bool error;  // else: no offer
  };
  const std::vector<Caso> casos{
      {"la misma versión", manifiesto("3.0.1"), false},
      {"una anterior", manifiesto("2.9.0"), false},
      {"sin esta plataforma", R"({"version":"4.0.0","plataformas":{"windows-x86_64":{}}})", false},
      {"sin plataformas", R"({"version":"4.0.0"})", false},
      {"no es JSON", "<html>", true},
      {"versión no x.y.z", manifiesto("4.0"), true},
      {"sin versión", R"({"plataformas":{}})", true},
      {"notas que no son texto", R"({"version":"4.0.0","notas":3,"plataformas":{}})", true},
      {"sin firma", R"({"version":"4.0.0","plataformas":{"linux-x86_64":{"url":"https://x/y"}}})", true},
      {"firma no Base64", R"({"version":"4.0.0","plataformas":{"linux-x86_64":{"url":"https://x/y","firma":"%%"}}})",
       true},
  };
  for (const auto& c : casos) {
    auto m = leer_manifiesto(c.texto, "3.0.1");
    if (c.error) {
      EXPECT_FALSE(m) << c.nombre;
    } else {
      ASSERT_TRUE(m) << c.nombre << ": " << m.error().mensaje;
      EXPECT_FALSE(*m) << c.nombre;
    }
  }
  auto sin_notas = leer_manifiesto(
      R"({"version":"3.0.2","notas":null,"plataformas":{"linux-x86_64":{"url":"https://x/y","firma":""}}})", "3.0.1");
  ASSERT_TRUE(sin_notas && *sin_notas);
  EXPECT_FALSE((*sin_notas)->notas);
}

TEST(Manifiesto, HttpsOHttpSoloALoopback) {
  struct Caso {
    std::string url;
    bool permitida;
  };
  const std::vector<Caso> casos{
      {"https://servicio.velantro.mx/descargas/actualizacion.json", true},
      {"HTTPS://x.example/a", true},
      {"http://127.0.0.1:9000/a", true},
      {"http://127.9.8.7/a", true},
      {"http://localhost:1/a", true},
      {"http://[::1]:80/a", true},
      {"http://servicio.velantro.mx/a", false},
      {"http://127.0.0.1.evil.example/a", false},
      {"http://127.0.0.1@evil.example/a", false},
      {"http://1270.0.0.1/a", false},
      {"http://", false},
      {"ftp://127.0.0.1/a", false},
      {"file:///etc/passwd", false},
  };
  for (const auto& c : casos) EXPECT_EQ(direccion_permitida(c.url), c.permitida) << c.url;
}

}  // namespace
}  // namespace velantro::caja
