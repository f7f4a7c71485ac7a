// The install beside the program and the updater's address rule, on a temporary folder.
#include "main/actualizacion/paquete.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "comun/archivos.hpp"
#include "soporte/carpeta_temporal.hpp"

namespace velantro::caja {
namespace {
namespace fs = std::filesystem;

unsigned modo(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

TEST(InstalarPrograma, ElNuevoEntraYElViejoQuedaComoAnterior) {
  pruebas::CarpetaTemporal tmp;
  const fs::path programa = tmp.ruta() / "prog" / "velantro-caja";
  fs::create_directories(programa.parent_path());
  ASSERT_TRUE(escribir_y_sincronizar(programa, "viejo", 0755));
  ASSERT_TRUE(escribir_y_sincronizar(programa.parent_path() / "velantro-caja.anterior", "más viejo", 0755));
  const fs::path paquete = tmp.ruta() / "descarga";
  ASSERT_TRUE(escribir_y_sincronizar(paquete, "nuevo", 0600));

  auto r = instalar_programa(paquete, programa);
  ASSERT_TRUE(r) << r.error().mensaje;
  EXPECT_EQ(leer_archivo(programa), "nuevo");
  EXPECT_EQ(modo(programa), 0755u);
  EXPECT_EQ(leer_archivo(programa.parent_path() / "velantro-caja.anterior"), "viejo");
  EXPECT_FALSE(fs::exists(programa.parent_path() / "velantro-caja.nueva"));

  // A package that cannot be read changes nothing.
  auto sin = instalar_programa(tmp.ruta() / "no-existe", programa);
  ASSERT_FALSE(sin);
  EXPECT_EQ(leer_archivo(programa), "nuevo");
  EXPECT_EQ(leer_archivo(programa.parent_path() / "velantro-caja.anterior"), "viejo");
}

TEST(ActualizadorPaquete, SoloHttpsOLoopbackYNadaSeDescargaSinPermiso) {
  pruebas::CarpetaTemporal tmp;
  OpcionesPaquete o;
  o.url_manifiesto = "http://servicio.velantro.mx/actualizacion.json";
  o.carpeta_datos = tmp.ruta();
  ActualizadorPaquete a(o);
  auto r = a.revisar();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensaje, "la dirección no es https");
  auto d = a.descargar(Oferta{"3.1.0", std::nullopt, "http://descargas.example/velantro-caja", ""}, {});
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().mensaje, "la dirección no es https");
  EXPECT_FALSE(fs::exists(a.ruta_descarga()));
}

}  // namespace
}  // namespace velantro::caja
