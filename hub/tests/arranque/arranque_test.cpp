/*
 * Starts real hubs on temporary folders and checks what a start leaves on disk, in memory and on
 * the network, and what a stop gives back. Most tests build a HubPrueba, whose constructor starts
 * the hub after a lambda has edited its options, so whatever the start must read or run into
 * (files, stored sessions, a busy port) has to be in place before that. Tests of persistence start
 * a second hub on the same folder once the first is destroyed. The suite for choosing the port
 * works on a bare state and starts nothing.
 */
#include "arranque/arranque.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bd/almacen.hpp"
#include "comun/archivos.hpp"
#include "config/config.hpp"
#include "soporte/carpeta_temporal.hpp"
#include "soporte/hub_prueba.hpp"

namespace velantro {
namespace {

namespace fs = std::filesystem;
using pruebas::CarpetaTemporal;
using pruebas::EscuchaPrueba;
using pruebas::HubPrueba;

// A fixed clock in milliseconds lets the session cases sit exactly on the moment of expiry or one
// millisecond to either side.
constexpr std::int64_t AHORA = 1'750'000'000'000;

// Reads in binary so that the comparison is byte for byte. A file that cannot be opened gives an
// empty string.
std::string leer(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// A database that cannot be opened or queried gives an empty set, so the caller's contains checks
// fail instead of the helper. The loop ends on an error as well as after the last row.
std::set<std::string> tablas_de(const fs::path& db) {
  std::set<std::string> nombres;
  auto c = bd::Conexion::abrir(db);
  if (!c) return nombres;
  auto s = c->preparar("select name from sqlite_master where type = 'table'");
  if (!s) return nombres;
  while (true) {
    auto paso = s->paso();
    if (!paso || !*paso) break;
    if (auto n = s->columna_texto(0)) nombres.insert(*n);
  }
  return nombres;
}

TEST(Arranque, PrimerArranqueEnUnaCarpetaVacia) {
  HubPrueba h([](OpcionesHub& o) { o.reloj = [] { return AHORA; }; });
  EstadoHub& e = h.estado();

  ASSERT_TRUE(fs::exists(h.datos() / "identidad.dat"));
  struct stat st {};
  ASSERT_EQ(::stat(h.datos().c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: 0700 gives the folder to its
  // owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // rfind with position 0 can match only at the start, so a result of 0 means the id begins with
  // "VL-".
  ASSERT_EQ(e.id_instalacion.rfind("VL-", 0), 0u) << e.id_instalacion;
  EXPECT_EQ(e.llave_publica.size(), 64u);
  Config esperada = config_inicial();
  // The id is the only value a first start may change, so the initial configuration plus that id
  // must equal both the file and the copy in memory.
  esperada.id_instalacion = e.id_instalacion;
  EXPECT_EQ(leer(h.datos() / "caja.json"), texto_config(esperada));
  EXPECT_EQ(e.config.copia(), esperada);

  auto tablas = tablas_de(h.datos() / "registro.db");
  for (auto t : bd::TABLAS) EXPECT_TRUE(tablas.contains(std::string(t))) << t;
  for (auto t : {"cola_nube", "cola_rechazada", "archivo_turnos", "meta"}) EXPECT_TRUE(tablas.contains(t)) << t;

  // The other members at their start values.
  EXPECT_EQ(e.ahora(), AHORA);
  EXPECT_EQ(e.carpeta_datos, h.datos());
  EXPECT_EQ(e.carpeta_web, h.web());
  ASSERT_NE(e.canal, nullptr);
  EXPECT_FALSE(e.problema.copia().has_value());
  EXPECT_TRUE(e.sesiones.copia().empty());
  EXPECT_EQ(e.actualizacion.copia().estado, "no-disponible");
  EXPECT_FALSE(e.nube_en_linea.copia());
}

TEST(Arranque, ElSegundoArranqueConservaLaIdentidad) {
  CarpetaTemporal datos;
  auto mismo = [&](OpcionesHub& o) { o.carpeta_datos = datos.ruta(); };
  std::string id;
  {
    // The inner scope destroys the first hub before the second opens the same folder.
    HubPrueba h(mismo);
    id = h.estado().id_instalacion;
  }
  HubPrueba h(mismo);
  EXPECT_EQ(h.estado().id_instalacion, id);
  EXPECT_EQ(h.estado().config.copia().id_instalacion, id);
}

TEST(Arranque, UsaLaPlataformaDada) {
  CarpetaTemporal datos;
  auto con_equipo = [&](std::string equipo) {
    // equipo is captured by value because the outer lambda's parameter is gone by the time the
    // inner one runs, while datos outlives both and can be a reference.
    return [&datos, equipo](OpcionesHub& o) {
      o.carpeta_datos = datos.ruta();
      PlataformaIdentidad p;
      p.id_equipo = [equipo] { return equipo; };
      o.plataforma = p;
    };
  };
  std::string id_a;
  {
    HubPrueba h(con_equipo("equipo-a"));
    id_a = h.estado().id_instalacion;
  }
  {
    // Shows that the id is stable on the same machine; without this, a different id for "equipo-b"
    // would prove nothing.
    HubPrueba h(con_equipo("equipo-a"));
    EXPECT_EQ(h.estado().id_instalacion, id_a);
  }
  // The file was protected for another machine: a new identity.
  HubPrueba h(con_equipo("equipo-b"));
  EXPECT_NE(h.estado().id_instalacion, id_a);
}

TEST(Arranque, UnaConfiguracionRecuperadaDejaElAviso) {
  CarpetaTemporal datos;
  Config guardada = config_inicial();
  guardada.nombre = "Taquería El Güero";
  {
    // Each stream is a temporary that closes at the end of its statement, so both files are
    // complete before the hub starts.
    std::ofstream(datos.ruta() / "caja.json") << "{ dañado";
    std::ofstream(datos.ruta() / "caja.json.bak") << texto_config(guardada);
  }
  HubPrueba h([&](OpcionesHub& o) { o.carpeta_datos = datos.ruta(); });
  EXPECT_EQ(h.estado().problema.copia(), std::optional<std::string>(AVISO_CONFIG_RECUPERADA));
  EXPECT_EQ(h.estado().config.copia().nombre, guardada.nombre);
}

TEST(Arranque, PuertoCeroDaUnSoloPuertoALasDosEscuchas) {
  HubPrueba h;
  std::uint16_t p = h.puerto();
  ASSERT_NE(p, 0);
  EXPECT_TRUE(sirve_ipv6(h.estado()));
  // Both addresses are asked on the same port number, which is what proves that the two listeners
  // share it.
  for (std::string host : {"127.0.0.1", "::1"}) {
    auto r = h.pedir("GET", "/", {}, {}, host);
    ASSERT_TRUE(r) << host;
    EXPECT_EQ(r->estado, 404u) << host;  // no web folder: the fallback's empty 404
    EXPECT_NE(r->cabecera("x-frame-options"), nullptr) << host;
  }
}

TEST(Arranque, ConElPuertoIpv6OcupadoSirveSoloIpv4) {
  // The system chooses a port that is free on IPv6, but its IPv4 twin may be taken. Up to ten
  // ports are tried before the test gives up.
  for (int intento = 0; intento < 10; ++intento) {
    // Has to stay open while the hub starts, since this socket is what keeps the IPv6 port busy.
    auto v6 = EscuchaPrueba::abrir(true, 0);
    ASSERT_TRUE(v6);
    std::uint16_t p = v6->puerto();
    if (!pruebas::puerto_ipv4_libre(p)) continue;
    std::optional<HubPrueba> h;
    try {
      h.emplace([p](OpcionesHub& o) { o.puerto_forzado = p; });
    } catch (const std::exception&) {
      continue;  // someone took the IPv4 port in between
    }
    EXPECT_EQ(h->puerto(), p);
    EXPECT_FALSE(sirve_ipv6(h->estado()));
    auto r = h->pedir("GET", "/");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->estado, 404u);
    return;
  }
  FAIL() << "no se encontró un puerto libre en IPv4 con su par IPv6 ocupado";
}

TEST(Arranque, UnPuertoOcupadoFallaConElMensajeDelSistemaTrasGuardarLaConfiguracion) {
  auto v4 = EscuchaPrueba::abrir(false, 0);
  ASSERT_TRUE(v4);
  CarpetaTemporal tmp;
  OpcionesHub o;
  // A subfolder that does not exist yet, so the start also has to create it.
  o.carpeta_datos = tmp.ruta() / "datos";
  o.puerto_forzado = v4->puerto();
  // Called directly, without HubPrueba, so that the returned error can be examined.
  auto r = iniciar_hub(o);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensaje, std::strerror(EADDRINUSE));
  // The configuration is written before the port is opened, so the new id is on disk even though
  // the start failed.
  auto texto = leer_archivo(o.carpeta_datos / "caja.json");
  ASSERT_TRUE(texto);
  auto guardada = leer_config(*texto);
  ASSERT_TRUE(guardada);
  EXPECT_EQ(guardada->id_instalacion.rfind("VL-", 0), 0u);
}

struct CasoSesiones {
  const char* nombre;
  std::optional<std::string> meta;  // none: no meta value at all
  std::set<std::string> restauradas;
};

// Only the expiry varies, so a session's fate in the cases below depends on that number alone.
std::string sesion(std::int64_t hasta) {
  return R"({"admin":false,"empleado_id":"e1","hasta":)" + std::to_string(hasta) +
         R"(,"nombre":"Ana","zonas":["piso"]})";
}

class RestaurarSesiones : public ::testing::TestWithParam<CasoSesiones> {};

TEST_P(RestaurarSesiones, SoloLasQueNoVencieron) {
  const auto& c = GetParam();
  CarpetaTemporal datos;
  if (c.meta) {
    // This connection closes at the end of the block, before the hub opens the same database.
    auto conexion = bd::abrir_registro(datos.ruta());
    ASSERT_TRUE(conexion) << conexion.error().mensaje;
    ASSERT_TRUE(bd::guardar_meta(*conexion, "sesiones", *c.meta));
  }
  HubPrueba h([&](OpcionesHub& o) {
    o.carpeta_datos = datos.ruta();
    o.reloj = [] { return AHORA; };
  });
  auto sesiones = h.estado().sesiones.copia();
  std::set<std::string> claves;
  for (const auto& [k, s] : sesiones) {
    claves.insert(k);
    // Strictly greater: a session that ends at this very millisecond has already expired.
    EXPECT_GT(s.hasta, AHORA);
  }
  EXPECT_EQ(claves, c.restauradas);
  if (c.meta) {
    // The stored value is left as it was.
    auto conexion = h.estado().bd.bloquear();
    EXPECT_EQ(bd::leer_meta(*conexion, "sesiones"), c.meta);
  }
}

// In the first case with a value, "a" ends at AHORA and "c" five milliseconds earlier, so only
// "b", at AHORA + 1, returns. The invalid JSON case lacks its closing brace. In the last case one
// malformed entry discards the whole value, including "a", which had not expired.
INSTANTIATE_TEST_SUITE_P(
    Arranque, RestaurarSesiones,
    ::testing::Values(
        CasoSesiones{"sin_valor", std::nullopt, {}},
        CasoSesiones{"vencida_justo_ahora_y_un_ms_despues",
                     "{\"a\":" + sesion(AHORA) + ",\"b\":" + sesion(AHORA + 1) + ",\"c\":" + sesion(AHORA - 5) + "}",
                     {"b"}},
        CasoSesiones{
            "todas_vigentes", "{\"a\":" + sesion(AHORA + 60000) + ",\"b\":" + sesion(AHORA + 1) + "}", {"a", "b"}},
        CasoSesiones{"json_invalido", "{\"a\":" + sesion(AHORA + 1), {}},
        CasoSesiones{"no_es_objeto", "[" + sesion(AHORA + 1) + "]", {}},
        CasoSesiones{"una_que_no_es_sesion", "{\"a\":" + sesion(AHORA + 1) + ",\"b\":{\"hasta\":1}}", {}}),
    [](const auto& i) { return std::string(i.param.nombre); });

struct CasoPuerto {
  const char* nombre;
  std::optional<std::uint16_t> forzado;
  std::uint16_t guardado;
  std::uint16_t esperado;
};

class PuertoHub : public ::testing::TestWithParam<CasoPuerto> {};

// A forced port wins over the saved one, so 4321 beats 9100. Without a forced port, a saved 0
// means 8765.
TEST_P(PuertoHub, ForzadoAntesQueGuardado) {
  const auto& c = GetParam();
  EstadoHub e;
  e.puerto_forzado = c.forzado;
  e.config.bloquear()->puerto = c.guardado;
  EXPECT_EQ(puerto_hub(e), c.esperado);
}

INSTANTIATE_TEST_SUITE_P(Arranque, PuertoHub,
                         ::testing::Values(CasoPuerto{"guardado", std::nullopt, 9100, 9100},
                                           CasoPuerto{"guardado_cero_es_el_usual", std::nullopt, 0, 8765},
                                           CasoPuerto{"forzado", 4321, 9100, 4321},
                                           CasoPuerto{"forzado_con_guardado_cero", 4321, 0, 4321}),
                         [](const auto& i) { return std::string(i.param.nombre); });

TEST(Arranque, ConPuertoGuardadoCeroEscuchaEn8765) {
  if (!pruebas::puerto_ipv4_libre(8765)) GTEST_SKIP() << "el puerto 8765 está ocupado en esta máquina";
  CarpetaTemporal datos;
  Config c = config_inicial();
  c.puerto = 0;
  ASSERT_TRUE(guardar_config(c, datos.ruta()));
  std::optional<HubPrueba> h;
  try {
    h.emplace([&](OpcionesHub& o) {
      o.carpeta_datos = datos.ruta();
      // With no forced port left in the options, the saved zero decides.
      o.puerto_forzado.reset();
    });
  } catch (const std::exception& e) {
    // The port may be taken between the check above and the start, which is no failure of the hub.
    GTEST_SKIP() << "otro proceso tomó el 8765: " << e.what();
  }
  EXPECT_EQ(h->puerto(), 8765);
  auto r = pruebas::pedir_http("127.0.0.1", 8765, "GET", "/");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->estado, 404u);
}

TEST(Arranque, DetenerCierraTodoYLiberaElPuerto) {
  std::optional<HubPrueba> h(std::in_place);
  std::uint16_t p = h->puerto();
  // Left open and idle across the stop, to check that the hub closes connections that are still
  // alive.
  auto abierta = pruebas::ConexionHttp::abrir("127.0.0.1", p);
  ASSERT_TRUE(abierta);
  auto r = abierta->pedir("GET", "/");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->cabecera("connection"), nullptr);  // kept alive

  // A second owner of the state, which allows it to be inspected after the stop and its remaining
  // owners to be counted.
  Hub hub = h->hub();
  ASSERT_TRUE(hub->verificacion);
  EXPECT_EQ(hub->verificacion->tamano(), hilos_verificacion());
  h->detener();
  // The code-checking pool stops with its hub (no thread outlives it); a late check still answers.
  EXPECT_EQ(hub->verificacion->tamano(), 0u);
  // With no threads left the answer must still be right: "1234" is at index 1 of the list.
  EXPECT_EQ(primer_codigo_valido({"1111", "1234"}, "1234", hub->verificacion.get()), 1u);
  EXPECT_TRUE(abierta->cerrada_por_el_par());
  EXPECT_FALSE(pruebas::ConexionHttp::abrir("127.0.0.1", p));
  EXPECT_TRUE(pruebas::puerto_ipv4_libre(p));
  // Gives up the test hub's own reference; only then can the count below fall to the one held
  // here.
  h.reset();
  // Nothing the runtime ran (router, connections, background tasks) still holds the state.
  EXPECT_EQ(hub.use_count(), 1);
}

}  // namespace
}  // namespace velantro
