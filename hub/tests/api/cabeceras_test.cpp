// Against a started hub: every kind of answer leaves with the three default headers, once each,
// and only HTML pages outside /api/ carry the content policy.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "acceso/control_acceso.hpp"
#include "soporte/hub_prueba.hpp"

namespace velantro {
namespace {

using pruebas::ConexionHttp;
using pruebas::HubPrueba;
using pruebas::RespuestaHttp;

struct CasoCabeceras {
  const char* nombre;
  std::string peticion;  // raw bytes; "%H" is replaced by the Host value
  unsigned estado;
  bool politica;
};

// The rows share one started hub, built before the first and deleted after the last. A row must
// therefore not leave behind a change that another row would notice.
class CabecerasDeSiempre : public ::testing::TestWithParam<CasoCabeceras> {
 protected:
  static void SetUpTestSuite() {
    // Puts into the web folder the two files that the page and script rows ask for.
    hub_ = new HubPrueba([](OpcionesHub& o) {
      std::filesystem::create_directories(o.carpeta_web / "assets");
      std::ofstream(o.carpeta_web / "index.html") << "<!doctype html>";
      std::ofstream(o.carpeta_web / "assets" / "app.js") << "export {}";
    });
  }
  static void TearDownTestSuite() {
    delete hub_;
    hub_ = nullptr;
  }
  static HubPrueba* hub_;
};
HubPrueba* CabecerasDeSiempre::hub_ = nullptr;

// Fills in the Host value, which the rows cannot hold because the port is known once the hub runs.
// The search restarts from the beginning after each replacement, so `host` must not itself contain
// the marker or the loop would not end.
std::string con_host(std::string t, const std::string& host) {
  for (auto i = t.find("%H"); i != std::string::npos; i = t.find("%H")) t.replace(i, 2, host);
  return t;
}

TEST_P(CabecerasDeSiempre, UnaVezCadaUna) {
  const auto& c = GetParam();
  auto con = ConexionHttp::abrir("127.0.0.1", hub_->puerto());
  ASSERT_TRUE(con);
  ASSERT_TRUE(con->enviar(con_host(c.peticion, "127.0.0.1:" + std::to_string(hub_->puerto()))));
  // The flag tells the reader that this answers a HEAD, which has no body even when Content-Length
  // announces one.
  auto r = con->leer_respuesta(c.peticion.starts_with("HEAD"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->estado, c.estado) << r->cuerpo;
  for (auto [nombre, valor] : {std::pair{"cache-control", "no-cache"}, std::pair{"x-frame-options", "DENY"},
                               std::pair{"x-content-type-options", "nosniff"}}) {
    // Counted apart from the value, since a header sent twice with the right value would pass the
    // comparison below.
    EXPECT_EQ(r->cuantas(nombre), 1u) << nombre;
    if (const std::string* v = r->cabecera(nombre)) {
      EXPECT_EQ(*v, valor) << nombre;
    }
  }
  EXPECT_EQ(r->cabecera("content-security-policy") != nullptr, c.politica);
  if (c.politica) {
    EXPECT_EQ(*r->cabecera("content-security-policy"), CSP_HTML);
  }
}

// One byte over the limit. Just its size is used: the row announces this length and sends no body,
// so the 413 has to come from the header.
const std::string CUERPO_GRANDE = std::string(LIMITE_CUERPO_JSON + 1, ' ');

// The policy does not follow the status: the 404 for /mesas/12 is a page and carries it, while the
// 200 for the script does not. The last row lacks the colon after Host, so it is refused as
// unreadable and must still carry the three default headers.
INSTANTIATE_TEST_SUITE_P(
    Rutas, CabecerasDeSiempre,
    ::testing::Values(
        CasoCabeceras{"la_pagina", "GET / HTTP/1.1\r\nHost: %H\r\n\r\n", 200, true},
        CasoCabeceras{"ruta_de_la_pagina", "GET /mesas/12 HTTP/1.1\r\nHost: %H\r\n\r\n", 404, true},
        CasoCabeceras{"un_script", "GET /assets/app.js HTTP/1.1\r\nHost: %H\r\n\r\n", 200, false},
        CasoCabeceras{"head_de_la_pagina", "HEAD / HTTP/1.1\r\nHost: %H\r\n\r\n", 200, true},
        CasoCabeceras{"api_sin_ruta", "GET /api/nada HTTP/1.1\r\nHost: %H\r\n\r\n", 404, false},
        CasoCabeceras{"api_json", "GET /api/info HTTP/1.1\r\nHost: %H\r\n\r\n", 200, false},
        CasoCabeceras{"reintentar_la_nube",
                      "POST /api/nube/reintentar HTTP/1.1\r\nHost: %H\r\nContent-Length: 0\r\n\r\n", 200, false},
        CasoCabeceras{"metodo_que_no_tiene", "PUT /api/ops HTTP/1.1\r\nHost: %H\r\nContent-Length: 0\r\n\r\n", 405,
                      false},
        CasoCabeceras{"host_ajeno", "GET / HTTP/1.1\r\nHost: ejemplo.com\r\n\r\n", 403, false},
        CasoCabeceras{"cuerpo_de_mas",
                      "POST /api/ops HTTP/1.1\r\nHost: %H\r\nContent-Type: application/json\r\nContent-Length: " +
                          std::to_string(CUERPO_GRANDE.size()) + "\r\n\r\n",
                      413, false},
        CasoCabeceras{"peticion_ilegible", "GET / HTTP/1.1\r\nHost %H\r\n\r\n", 400, false}),
    [](const auto& i) { return std::string(i.param.nombre); });

}  // namespace
}  // namespace velantro
