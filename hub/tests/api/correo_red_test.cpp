// POST /api/correo's body limit on real connections: 80 MiB for the callers who may attach
// files, the ordinary 2 MiB for a dining-room tablet, decided on the request head.
#include <gtest/gtest.h>

#include "acceso/control_acceso.hpp"
#include "comun/cripto.hpp"
#include "soporte/hub_prueba.hpp"
#include "soporte/red_aislada.hpp"
#include "soporte/servicios_prueba.hpp"

namespace velantro {
namespace {

using namespace pruebas;

constexpr std::string_view TOKEN_TABLETA = "eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee";
constexpr std::size_t MIB = 1024 * 1024;

void sesion(EstadoHub& h, const std::string& token, std::vector<std::string> zonas) {
  const bool admin = std::ranges::find(zonas, "admin") != zonas.end();
  h.sesiones.con([&](auto& t) {
    t[sha256_hex(token)] = SesionEmp{"e-" + token, token, std::move(zonas), admin, h.ahora() + 3'600'000};
  });
}

TEST(CorreoEnRed, SeisAdjuntosGrandesDesdeLaCaja) {
#ifdef VELANTRO_SANITIZE
  GTEST_SKIP() << "72 MB through the JSON reader and writer takes minutes under the sanitizers";
#endif
  Espacio espacio = Espacio::nuevo();
  HubPrueba hub([&](OpcionesHub& o) {
    o.servicios.entorno->insert_or_assign("VELANTRO_CORREO_URL", espacio.base());
    o.servicios.correo = std::chrono::milliseconds(120000);
  });
  hub.estado().config.con([](Config& c) { c.correo = ConfigCorreo{std::string(LLAVE_CORREO), "caja@fonda.mx"}; });
  // Written by hand: the JSON writer takes longer than the send on a debug build.
  std::string cuerpo = R"({"asunto":"Cortes","html":"<p>x</p>","para":["duena@fonda.mx"],"adjuntos":[)";
  const std::string base64(11'999'999, 'A');
  for (int i = 0; i < 6; ++i) {
    if (i) cuerpo += ",";
    cuerpo += R"({"nombre":"corte.pdf","base64":")";
    cuerpo += base64;
    cuerpo += "\"}";
  }
  cuerpo += "]}";
  ASSERT_GT(cuerpo.size(), 6u * 11'999'999);
  auto c = ConexionHttp::abrir("127.0.0.1", hub.puerto(), std::chrono::seconds(120));
  ASSERT_TRUE(c);
  auto r = c->pedir("POST", "/api/correo", cuerpo, {{"content-type", "application/json"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->estado, 200u) << r->cuerpo;
  // The fake answers 200 only to a well-formed mail; the six attachments were counted by size.
  ASSERT_TRUE(espacio.esperar(1));
}

TEST(CorreoEnRed, UnaTabletaDelComedorTieneElLimiteDeSiempre) {
  auto red = RedAislada::crear();
  if (!red) GTEST_SKIP() << "network namespaces unavailable here (needs root and ip)";
  HubPrueba hub;
  EstadoHub& h = hub.estado();
  h.config.con([&](Config& c) {
    c.aparatos.push_back(Aparato{"tab", "Barra", sha256_hex(TOKEN_TABLETA), 1, 1, true, ""});
    publicar_aparatos(h, c.aparatos);
  });
  sesion(h, "tk-mesero", {"comedor"});
  sesion(h, "tk-admin", {"admin"});
  const std::uint16_t puerto = hub.puerto();
  const std::string cuerpo =
      Json{{"asunto", "x"}, {"html", std::string(3 * MIB, 'x')}, {"para", {"a@b.mx"}}, {"tipo", "reservacion"}}.dump();
  auto enviar = [&](const std::string& sesion) {
    return red->en_la_tableta([&]() -> std::pair<unsigned, bool> {
      auto c = ConexionHttp::abrir(red->ip_caja(), puerto);
      if (!c) return {0, false};
      const std::string cabeza = "POST /api/correo HTTP/1.1\r\nHost: " + red->ip_caja() + ":" + std::to_string(puerto) +
                                 "\r\nContent-Type: application/json\r\nX-Enlace: " + std::string(TOKEN_TABLETA) +
                                 "\r\nX-Sesion: " + sesion + "\r\nContent-Length: " + std::to_string(cuerpo.size()) +
                                 "\r\nExpect: 100-continue\r\n\r\n";
      if (!c->enviar(cabeza)) return {0, false};
      auto primera = c->leer_respuesta(true);
      if (!primera) return {0, false};
      if (primera->estado != 100) return {primera->estado, c->cerrada_por_el_par()};
      if (!c->enviar(cuerpo)) return {0, false};
      auto r = c->leer_respuesta();
      return {r ? r->estado : 0, false};
    });
  };
  // Refused on the head: the body is never read and the connection ends.
  EXPECT_EQ(enviar("tk-mesero"), (std::pair<unsigned, bool>{413, true}));
  // An administrator on the same tablet sends it; without mail settings the sender says so.
  EXPECT_EQ(enviar("tk-admin").first, 502u);
}

}  // namespace
}  // namespace velantro
