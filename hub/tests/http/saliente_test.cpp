// The outbound client on its own: the status judge, the header check, its three modes and what
// it puts on the wire, against the loopback fakes.
#include "http/saliente.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "fakes/falsos.hpp"
#include "soporte/carpeta_temporal.hpp"

namespace velantro {
namespace {

using pruebas::Espacio;

TEST(JuezDeEstado, TablaDeEstadosYFrases) {
  struct Caso {
    unsigned estado;
    bool exito;
    std::string texto;
  };
  for (const Caso& c : {Caso{199, false, "199 <unknown status code>"}, Caso{200, true, "200 OK"},
                        Caso{202, true, "202 Accepted"}, Caso{299, true, "299 <unknown status code>"},
                        Caso{300, false, "300 Multiple Choices"}, Caso{401, false, "401 Unauthorized"},
                        Caso{413, false, "413 Payload Too Large"}, Caso{418, false, "418 <unknown status code>"},
                        Caso{422, false, "422 Unprocessable Entity"}, Caso{599, false, "599 <unknown status code>"}}) {
    EXPECT_EQ(saliente::exitoso(c.estado), c.exito) << c.estado;
    EXPECT_EQ(saliente::estado_con_frase(c.estado), c.texto);
  }
}

TEST(CabecerasSalientes, SoloTabuladorEntreLosControles) {
  struct Caso {
    std::string valor;
    bool valido;
  };
  for (const Caso& c :
       {Caso{"Bearer abc", true}, Caso{"a\tb", true}, Caso{"", true}, Caso{"ñandú", true}, Caso{"a\rb", false},
        Caso{"a\nb", false}, Caso{std::string("a\0b", 3), false}, Caso{"a\x01", false}, Caso{"a\x7f", false}})
    EXPECT_EQ(saliente::valor_cabecera_valido(c.valor), c.valido) << c.valor;
}

saliente::Opciones rapidas() { return saliente::Opciones{.limite = std::chrono::milliseconds(3000)}; }

TEST(Saliente, LoQueVaEnElCableEsLoQueNombraQuienLlama) {
  Espacio e = Espacio::nuevo();
  e.guion({{"servicio", "correo"}, {"respuesta", {{"estado", 200}, {"cuerpo", "{}"}}}});
  auto r = saliente::pedir(
      {.metodo = "POST", .url = e.base() + "/emails", .cabeceras = {{"X-Uno", "1"}}, .cuerpo = "abc"}, rapidas());
  ASSERT_TRUE(r) << r.error().mensaje;
  auto ps = e.peticiones();
  ASSERT_EQ(ps.size(), 1u);
  EXPECT_EQ(ps[0].destino, "/e/" + e.id() + "/emails");
  std::vector<std::string> nombres;
  for (auto& [k, v] : ps[0].cabeceras) nombres.push_back(k);
  // No User-Agent, Accept, Expect or form content type of curl's own.
  EXPECT_EQ(nombres, (std::vector<std::string>{"Host", "X-Uno", "Content-Length"}));
  EXPECT_EQ(ps[0].cuerpo, "abc");
}

TEST(Saliente, DireccionesQueNoSirven) {
  for (std::string url :
       {"", "/emails", "ftp://127.0.0.1/x", "file:///etc/passwd", "http://", "127.0.0.1:80/x", "http://exa mple/"}) {
    auto r = saliente::pedir({.url = url}, rapidas());
    ASSERT_FALSE(r) << url;
    EXPECT_EQ(r.error().mensaje, saliente::DIRECCION_INVALIDA) << url;
  }
}

// Where a secret may travel is judged on the address as the call reads it: a user part that
// names this computer, a look-alike host, every loopback form.
TEST(DireccionSaliente, SeJuzgaLoQueLaLlamadaLee) {
  struct Caso {
    std::string url;
    bool segura_local;            // direccion_segura(url, true)
    bool segura;                  // direccion_segura(url, false)
    std::string_view error = "";  // analizar_direccion's refusal, "" when it reads
  };
  const std::string_view USUARIO = saliente::DIRECCION_CON_USUARIO;
  const std::string_view INVALIDA = saliente::DIRECCION_INVALIDA;
  for (const Caso& c : {
           Caso{"https://x", true, true},
           Caso{"https://timbrado.mx/api", true, true},
           Caso{"HTTPS://timbrado.mx", true, true},
           Caso{"http://127.0.0.1", true, false},
           Caso{"http://127.0.0.2:9/x", true, false},
           Caso{"http://127.255.255.254", true, false},
           Caso{"http://[::1]", true, false},
           Caso{"http://[::1]:8765/", true, false},
           Caso{"http://[0:0:0:0:0:0:0:1]", true, false},
           Caso{"http://localhost", true, false},
           Caso{"http://LocalHost:8080/a", true, false},
           Caso{"http://localhost.evil.example", false, false},
           Caso{"http://127.0.0.1.evil.example", false, false},
           Caso{"http://128.0.0.1", false, false},
           Caso{"http://192.168.1.20:9", false, false},
           Caso{"http://[::2]", false, false},
           Caso{"http://[::ffff:127.0.0.1]", false, false},
           // The user part names this computer, the host is elsewhere.
           Caso{"http://127.0.0.1:x@[::1]:9", false, false, USUARIO},
           Caso{"http://localhost:1@evil.example/", false, false, USUARIO},
           Caso{"http://localhost@evil.example", false, false, USUARIO},
           Caso{"https://usuario:clave@timbrado.mx", false, false, USUARIO},
           Caso{"https://:clave@timbrado.mx", false, false, USUARIO},
           Caso{"https://u;opcion@timbrado.mx", false, false, USUARIO},
           Caso{"ftp://127.0.0.1", false, false, INVALIDA},
           Caso{"127.0.0.1:80", false, false, INVALIDA},
           Caso{"", false, false, INVALIDA},
       }) {
    EXPECT_EQ(saliente::direccion_segura(c.url, true), c.segura_local) << c.url;
    EXPECT_EQ(saliente::direccion_segura(c.url, false), c.segura) << c.url;
    auto d = saliente::analizar_direccion(c.url);
    EXPECT_EQ(d ? std::string() : d.error().mensaje, c.error) << c.url;
  }
}

TEST(Saliente, UnaDireccionConUsuarioNoSaleDeLaCaja) {
  Espacio e = Espacio::nuevo();
  std::string url = e.base() + "/emails";
  url.insert(url.find("://") + 3, "127.0.0.1:clave@");
  auto r = saliente::pedir({.metodo = "POST", .url = url, .cuerpo = "{}"}, rapidas());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensaje, saliente::DIRECCION_CON_USUARIO);
  EXPECT_TRUE(e.peticiones().empty());
}

TEST(Saliente, CuerpoHastaElTopeDeQuienLlama) {
  Espacio e = Espacio::nuevo();
  const std::string cien(100, 'a');
  e.guion({{"servicio", "banxico"}, {"respuesta", {{"estado", 200}, {"cuerpo", cien}}}});
  const std::string url = e.base() + "/SieAPIRest/service/v1/series/SF43718/datos/oportuno";
  auto o = rapidas();
  o.tope_cuerpo = 100;
  auto justo = saliente::pedir({.url = url}, o);
  ASSERT_TRUE(justo) << justo.error().mensaje;
  EXPECT_EQ(justo->cuerpo, cien);
  EXPECT_EQ(saliente::cuerpo_json(*justo).error().mensaje, saliente::NO_JSON);
  o.tope_cuerpo = 99;
  auto pasa = saliente::pedir({.url = url}, o);
  ASSERT_FALSE(pasa);
  EXPECT_EQ(pasa.error().mensaje, "La respuesta pasa de 99 bytes");
}

TEST(Saliente, SoloEstadoTerminaEnLaCabeza) {
  Espacio e = Espacio::nuevo();
  // A head and then a body that never ends: the status is all that is read.
  e.guion({{"servicio", "correo"}, {"respuesta", {{"estado", 202}, {"sin_fin", true}}}});
  auto r = saliente::pedir_estado({.metodo = "POST", .url = e.base() + "/emails", .cuerpo = "x"}, rapidas());
  ASSERT_TRUE(r) << r.error().mensaje;
  EXPECT_EQ(*r, 202u);
}

TEST(Saliente, DescargaConProgreso) {
  pruebas::CarpetaTemporal tmp;
  Espacio e = Espacio::nuevo();
  const std::string paquete(5000, 'z');
  e.guion({{"servicio", "banxico"}, {"llamada", 1}, {"respuesta", {{"estado", 200}, {"cuerpo", paquete}}}});
  e.guion({{"servicio", "banxico"}, {"llamada", 2}, {"respuesta", {{"estado", 404}, {"cuerpo", "no"}}}});
  const std::string url = e.base() + "/SieAPIRest/service/v1/series/SF43718/datos/oportuno";
  std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> avances;
  auto r = saliente::descargar({.url = url}, rapidas(), tmp.ruta() / "p.bin",
                               [&](std::uint64_t h, std::optional<std::uint64_t> t) {
                                 avances.emplace_back(h, t);
                                 return true;
                               });
  ASSERT_TRUE(r) << r.error().mensaje;
  EXPECT_EQ(r->estado, 200u);
  std::ifstream f(tmp.ruta() / "p.bin", std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  EXPECT_EQ(s.str(), paquete);
  ASSERT_FALSE(avances.empty());
  EXPECT_EQ(avances.back().first, 5000u);
  EXPECT_EQ(avances.back().second, std::optional<std::uint64_t>(5000));

  // Another status ends at its head and leaves the file alone.
  std::ofstream(tmp.ruta() / "q.bin") << "antes";
  auto no = saliente::descargar({.url = url}, rapidas(), tmp.ruta() / "q.bin");
  ASSERT_TRUE(no) << no.error().mensaje;
  EXPECT_EQ(no->estado, 404u);
  // Stopping from the progress callback is the cut text.
  e.guion({{"servicio", "banxico"}, {"respuesta", {{"estado", 200}, {"cuerpo", paquete}}}});
  auto parada = saliente::descargar({.url = url}, rapidas(), tmp.ruta() / "r.bin", [](auto, auto) { return false; });
  ASSERT_FALSE(parada);
  EXPECT_EQ(parada.error().mensaje, saliente::CORTADA);
}

// The connections the fake saw, in the order of its records.
std::vector<unsigned> conexiones_de(const std::vector<pruebas::Grabada>& ps) {
  std::vector<unsigned> v;
  for (const auto& g : ps) v.push_back(g.conexion);
  return v;
}

TEST(ConexionGuardada, LasLlamadasSucesivasVanPorUnaConexion) {
  Espacio e = Espacio::nuevo();
  const saliente::Pedido correo{.metodo = "POST", .url = e.base() + "/emails", .cuerpo = "{}"};
  saliente::Conexion guardada;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(saliente::pedir(correo, rapidas(), guardada));
  // Without one, each call connects anew.
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(saliente::pedir(correo, rapidas()));
  auto c = conexiones_de(e.peticiones());
  ASSERT_EQ(c.size(), 5u);
  EXPECT_EQ(c[1], c[0]);
  EXPECT_EQ(c[2], c[0]);
  EXPECT_NE(c[3], c[0]);
  EXPECT_NE(c[4], c[3]);
}

// The server ends the kept connection at the second call: after reading that request without
// answering it ("cerrar"), or after answering the first one without saying so ("luego_cerrar").
// libcurl would resend a request that found its reused connection closed; only a GET may be.
TEST(ConexionGuardada, UnaConexionQueSeCierraNuncaRepiteUnPost) {
  struct Caso {
    std::string nombre, metodo, servicio, ruta, falla;
    int llamada;
  };
  const std::string sie = "/SieAPIRest/service/v1/series/SF43718/datos/oportuno";
  for (const Caso& c : {Caso{"POST sin respuesta", "POST", "correo", "/emails", "cerrar", 2},
                        Caso{"POST tras un cierre callado", "POST", "correo", "/emails", "luego_cerrar", 1},
                        Caso{"GET sin respuesta", "GET", "banxico", sie, "cerrar", 2}}) {
    SCOPED_TRACE(c.nombre);
    Espacio e = Espacio::nuevo();
    e.guion({{"servicio", c.servicio}, {"llamada", c.llamada}, {"respuesta", {{"real", true}, {c.falla, true}}}});
    const saliente::Pedido pedido{
        .metodo = c.metodo,
        .url = e.base() + c.ruta,
        .cabeceras = {{"Authorization", "Bearer k"}, {"Bmx-Token", "t"}, {"Accept", "application/json"}},
        .cuerpo = c.metodo == "POST" ? "{}" : ""};
    saliente::Conexion guardada;
    auto primera = saliente::pedir(pedido, rapidas(), guardada);
    if (c.llamada == 1) {
      ASSERT_TRUE(primera) << primera.error().mensaje;
    }
    auto segunda = saliente::pedir(pedido, rapidas(), guardada);
    auto ps = e.peticiones();
    if (c.falla == "cerrar" && c.metodo == "POST") {
      // Written once, unanswered: an error, and no second copy on a new connection.
      ASSERT_FALSE(segunda);
      EXPECT_EQ(segunda.error().mensaje, saliente::CORTADA);
      EXPECT_EQ(ps.size(), 2u);
    } else if (c.falla == "cerrar") {
      // The same fault on a GET: libcurl's own resend, on a new connection, answers it.
      ASSERT_TRUE(segunda) << segunda.error().mensaje;
      ASSERT_EQ(ps.size(), 3u);
      EXPECT_NE(ps[2].conexion, ps[1].conexion);
    } else if (segunda) {
      // Seen closed before the write: the request goes once, on a fresh connection.
      ASSERT_EQ(ps.size(), 2u);
      EXPECT_NE(ps[1].conexion, ps[0].conexion);
    } else {
      // Closed while being written: an error, the request received at most once.
      EXPECT_EQ(segunda.error().mensaje, saliente::CORTADA);
      EXPECT_LE(ps.size(), 2u);
    }
    // The handle goes on serving, never over the connection that was closed.
    auto tercera = saliente::pedir(pedido, rapidas(), guardada);
    ASSERT_TRUE(tercera) << tercera.error().mensaje;
    EXPECT_NE(e.peticiones().back().conexion, ps[c.llamada - 1].conexion);
  }
}

}  // namespace
}  // namespace velantro
