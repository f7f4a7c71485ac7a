#include "http/router.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/rutas.hpp"
#include "soporte/peticiones.hpp"

namespace velantro {
namespace {

Manejador responde(std::string texto) {
  return [texto](Peticion&) { return texto_plano(200, texto); };
}

Peticion peticion_router(std::string metodo, std::string ruta) {
  return pruebas::peticion_de(std::move(metodo), std::move(ruta));
}

Router router_de_rutas() {
  Router r;
  r.ruta("GET", "/api/info", responde("info"));
  r.ruta("POST", "/api/ops", responde("ops"), 10);
  r.ruta("GET", "/api/config", responde("config get"));
  r.ruta("POST", "/api/config", responde("config post"));
  r.ruta_prefijo("GET", "/api/timbrado/", responde("timbrado get"));
  r.ruta_prefijo("POST", "/api/timbrado/", responde("timbrado post"), 100);
  // An exact path under the prefix is its own route.
  r.ruta("GET", "/api/timbrado/estado", responde("estado"));
  r.respaldo(responde("respaldo"));
  return r;
}

struct CasoDespacho {
  const char* nombre;
  const char* metodo;
  const char* ruta;
  unsigned estado;
  const char* cuerpo;
  const char* permitidos;  // Allow on a 405
};

class Despacho : public ::testing::TestWithParam<CasoDespacho> {};

TEST_P(Despacho, EligeLaRutaOElRespaldo) {
  const auto& c = GetParam();
  Router r = router_de_rutas();
  auto p = peticion_router(c.metodo, c.ruta);
  Respuesta res = r.atender(p);
  EXPECT_EQ(res.estado, c.estado);
  if (c.estado == 405) {
    ASSERT_NE(res.cabecera("allow"), nullptr);
    EXPECT_EQ(*res.cabecera("allow"), c.permitidos);
  } else {
    EXPECT_EQ(res.cuerpo, c.cuerpo);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Router, Despacho,
    ::testing::Values(CasoDespacho{"exacta", "GET", "/api/info", 200, "info", ""},
                      CasoDespacho{"barra_final_no_es_la_ruta", "GET", "/api/info/", 200, "respaldo", ""},
                      CasoDespacho{"dos_metodos_misma_ruta_get", "GET", "/api/config", 200, "config get", ""},
                      CasoDespacho{"dos_metodos_misma_ruta_post", "POST", "/api/config", 200, "config post", ""},
                      CasoDespacho{"metodo_ajeno", "PUT", "/api/config", 405, "", "GET, POST"},
                      CasoDespacho{"metodo_ajeno_una_ruta", "DELETE", "/api/ops", 405, "", "POST"},
                      CasoDespacho{"prefijo", "GET", "/api/timbrado/a/b", 200, "timbrado get", ""},
                      CasoDespacho{"prefijo_post", "POST", "/api/timbrado/a/b", 200, "timbrado post", ""},
                      CasoDespacho{"prefijo_metodo_ajeno", "PUT", "/api/timbrado/x", 405, "", "GET, POST"},
                      CasoDespacho{"exacta_gana_al_prefijo", "GET", "/api/timbrado/estado", 200, "estado", ""},
                      CasoDespacho{"prefijo_sin_cola", "GET", "/api/timbrado", 200, "respaldo", ""},
                      CasoDespacho{"desconocida_bajo_api", "GET", "/api/nada", 200, "respaldo", ""},
                      CasoDespacho{"raiz", "GET", "/", 200, "respaldo", ""},
                      CasoDespacho{"mayusculas_no_coinciden", "GET", "/API/INFO", 200, "respaldo", ""}),
    [](const auto& i) { return std::string(i.param.nombre); });

TEST(Router, LimiteDeCuerpoPorRuta) {
  Router r = router_de_rutas();
  EXPECT_EQ(r.limite_cuerpo("POST", "/api/ops"), 10u);
  EXPECT_EQ(r.limite_cuerpo("POST", "/api/timbrado/x"), 100u);
  EXPECT_EQ(r.limite_cuerpo("GET", "/api/info"), LIMITE_CUERPO_JSON);
  // Paths no route claims (the fallback) and methods a path does not have: the default.
  EXPECT_EQ(r.limite_cuerpo("POST", "/subir"), LIMITE_CUERPO_JSON);
  EXPECT_EQ(r.limite_cuerpo("PUT", "/api/ops"), LIMITE_CUERPO_JSON);
}

// The access checks are declared with the route, and the layers read them on the request.
TEST(Router, LaPoliticaSeDeclaraConLaRutaYLaLeenLasCapas) {
  Router r;
  r.ruta("GET", "/api/config", responde("config"), {.solo_caja = true});
  r.ruta("GET", "/api/info", responde("info"), {.limite_cuerpo = 5, .sin_enlace = true});
  r.ruta_prefijo("POST", "/api/timbrado/", responde("timbrado"), {.solo_caja = true});
  r.respaldo(responde("respaldo"));
  PoliticaRuta vista;
  r.capa([&vista](Peticion& p, const Siguiente& s) {
    vista = p.politica;
    return s(p);
  });
  struct Caso {
    const char* metodo;
    const char* ruta;
    bool solo_caja, sin_enlace;
    std::size_t limite;
  };
  for (const Caso& c :
       {Caso{"GET", "/api/config", true, false, LIMITE_CUERPO_JSON},
        // Another method: a 405 under the path's checks, with no body to read.
        Caso{"POST", "/api/config", true, false, LIMITE_CUERPO_JSON}, Caso{"GET", "/api/info", false, true, 5},
        Caso{"POST", "/api/info", false, true, LIMITE_CUERPO_JSON},
        Caso{"POST", "/api/timbrado/a", true, false, LIMITE_CUERPO_JSON},
        Caso{"GET", "/api/nada", false, false, LIMITE_CUERPO_JSON}}) {
    SCOPED_TRACE(std::string(c.metodo) + " " + c.ruta);
    const PoliticaRuta pol = r.politica(c.metodo, c.ruta);
    EXPECT_EQ(pol.solo_caja, c.solo_caja);
    EXPECT_EQ(pol.sin_enlace, c.sin_enlace);
    EXPECT_EQ(pol.limite_cuerpo, c.limite);
    auto p = peticion_router(c.metodo, c.ruta);
    r.atender(p);
    EXPECT_EQ(vista.solo_caja, c.solo_caja);
    EXPECT_EQ(vista.sin_enlace, c.sin_enlace);
  }
}

TEST(Router, SinRespaldoUnaRutaDesconocidaEs404Vacio) {
  Router r;
  r.ruta("GET", "/a", responde("a"));
  auto p = peticion_router("GET", "/b");
  Respuesta res = r.atender(p);
  EXPECT_EQ(res.estado, 404u);
  EXPECT_TRUE(res.cuerpo.empty());
}

TEST(Router, LasCapasEnvuelvenDeAfueraHaciaAdentro) {
  std::vector<std::string> traza;
  Router r;
  r.ruta("GET", "/a", [&](Peticion&) {
    traza.push_back("manejador");
    return texto_plano(200, "a");
  });
  for (std::string nombre : {"interior", "media", "exterior"})
    r.capa([&traza, nombre](Peticion& p, const Siguiente& s) {
      traza.push_back(nombre + " ida");
      auto res = s(p);
      traza.push_back(nombre + " vuelta");
      return res;
    });
  auto p = peticion_router("GET", "/a");
  r.atender(p);
  EXPECT_EQ(traza, (std::vector<std::string>{"exterior ida", "media ida", "interior ida", "manejador",
                                             "interior vuelta", "media vuelta", "exterior vuelta"}));
}

TEST(Router, UnaCapaPuedeContestarSinLlamarAlManejador) {
  bool llamado = false;
  Router r;
  r.ruta("GET", "/a", [&](Peticion&) {
    llamado = true;
    return texto_plano(200, "a");
  });
  r.capa([](Peticion&, const Siguiente&) { return texto_plano(401, "no"); });
  auto p = peticion_router("GET", "/a");
  EXPECT_EQ(r.atender(p).estado, 401u);
  EXPECT_FALSE(llamado);
}

TEST(Router, UnaExcepcionDelManejadorEs500YPasaPorLasCapas) {
  Router r;
  r.ruta("GET", "/a", [](Peticion&) -> Respuesta { throw std::runtime_error("ruta secreta /a?token=x"); });
  r.capa([](Peticion& p, const Siguiente& s) {
    auto res = s(p);
    res.poner_cabecera("x-capa", "si");
    return res;
  });
  auto p = peticion_router("GET", "/a");
  Respuesta res = r.atender(p);
  EXPECT_EQ(res.estado, 500u);
  // JSON like every error of the hub; the client never sees the exception's text.
  EXPECT_EQ(res.cuerpo, R"({"error":"Error interno del hub"})");
  EXPECT_EQ(*res.cabecera("content-type"), "application/json");
  ASSERT_NE(res.cabecera("x-capa"), nullptr);
}

TEST(Router, AtenderConCambiaSoloElInterior) {
  bool llamado = false;
  Router r;
  r.ruta("POST", "/a", [&](Peticion&) {
    llamado = true;
    return texto_plano(200, "a");
  });
  r.capa([](Peticion& p, const Siguiente& s) {
    auto res = s(p);
    res.poner_cabecera("x-capa", "si");
    return res;
  });
  auto p = peticion_router("POST", "/a");
  Respuesta res = r.atender_con(p, [](Peticion&) { return texto_plano(413, "Payload Too Large"); });
  EXPECT_EQ(res.estado, 413u);
  EXPECT_FALSE(llamado);
  EXPECT_NE(res.cabecera("x-capa"), nullptr);
}

// The head check: the layers judge the head with the route's own check in place of the route;
// the handler never runs.
struct CasoCabeza {
  const char* nombre;
  const char* ruta;
  const char* token;  // x-enlace; the layer refuses without "ok"
  const char* super;  // x-super; "/propia" refuses without it
  unsigned rechazo;   // 0: let through
};

class RevisarCabezaRouter : public ::testing::TestWithParam<CasoCabeza> {};

TEST_P(RevisarCabezaRouter, LasCapasYLaRutaDecidenAntesDelCuerpo) {
  const auto& c = GetParam();
  bool manejador = false;
  Router r;
  const Manejador marcar = [&](Peticion&) {
    manejador = true;
    return texto_plano(200, "");
  };
  r.ruta("POST", "/simple", marcar, 10);
  r.ruta("POST", "/propia", marcar, PoliticaRuta{.limite_cuerpo = 10}, [](Peticion& p) -> std::optional<Respuesta> {
    if (!p.cabecera("x-super")) return texto_plano(403, "sin super");
    return std::nullopt;
  });
  r.capa([](Peticion& p, const Siguiente& s) {
    const std::string* t = p.cabecera("x-enlace");
    if (!t || *t != "ok") return texto_plano(401, "sin enlace");
    auto res = s(p);
    res.poner_cabecera("x-capa", "si");
    return res;
  });
  auto p = peticion_router("POST", c.ruta);
  if (*c.token) p.cabeceras.emplace_back("x-enlace", c.token);
  if (*c.super) p.cabeceras.emplace_back("x-super", c.super);
  auto rechazo = r.revisar_cabeza(p);
  EXPECT_FALSE(manejador);
  if (c.rechazo) {
    ASSERT_TRUE(rechazo);
    EXPECT_EQ(rechazo->estado, c.rechazo);
  } else {
    EXPECT_FALSE(rechazo) << rechazo->estado;
  }
}

INSTANTIATE_TEST_SUITE_P(Router, RevisarCabezaRouter,
                         ::testing::Values(CasoCabeza{"capa_rechaza", "/simple", "", "", 401},
                                           CasoCabeza{"capa_deja_pasar", "/simple", "ok", "", 0},
                                           CasoCabeza{"ruta_desconocida", "/otra", "ok", "", 0},
                                           CasoCabeza{"capa_antes_que_la_ruta", "/propia", "", "si", 401},
                                           CasoCabeza{"ruta_rechaza", "/propia", "ok", "", 403},
                                           CasoCabeza{"ruta_deja_pasar", "/propia", "ok", "si", 0}),
                         [](const auto& i) { return std::string(i.param.nombre); });

// The header layers of the hub's own router, against answers that already carry some of them.
struct CasoCabeceras {
  const char* nombre;
  Cabeceras propias;  // what the handler sets
  Cabeceras esperadas;
};

bool mismo_nombre(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

class CabecerasPorDefecto : public ::testing::TestWithParam<CasoCabeceras> {};

TEST_P(CabecerasPorDefecto, SeAgreganSoloSiFaltan) {
  const auto& c = GetParam();
  auto hub = std::make_shared<EstadoHub>();
  Router r = armar_router(hub);
  r.ruta("GET", "/x", [&](Peticion&) {
    Respuesta res;
    res.cabeceras = c.propias;
    return res;
  });
  auto p = peticion_router("GET", "/x");
  Respuesta res = r.atender(p);
  for (const auto& [nombre, valor] : c.esperadas) {
    std::size_t veces = 0;
    for (const auto& h : res.cabeceras)
      if (mismo_nombre(h.first, nombre)) {
        ++veces;
        EXPECT_EQ(h.second, valor) << nombre;
      }
    EXPECT_EQ(veces, 1u) << nombre;
  }
}

const Cabeceras POR_DEFECTO{
    {"cache-control", "no-cache"}, {"x-frame-options", "DENY"}, {"x-content-type-options", "nosniff"}};

INSTANTIATE_TEST_SUITE_P(
    Router, CabecerasPorDefecto,
    ::testing::Values(
        CasoCabeceras{"ninguna_propia", {}, POR_DEFECTO},
        CasoCabeceras{"cache_control_propio",
                      {{"cache-control", "max-age=31536000, immutable"}},
                      {{"cache-control", "max-age=31536000, immutable"},
                       {"x-frame-options", "DENY"},
                       {"x-content-type-options", "nosniff"}}},
        CasoCabeceras{
            "todas_propias",
            {{"cache-control", "no-store"}, {"x-frame-options", "SAMEORIGIN"}, {"x-content-type-options", "x"}},
            {{"cache-control", "no-store"}, {"x-frame-options", "SAMEORIGIN"}, {"x-content-type-options", "x"}}},
        CasoCabeceras{"nombre_en_otra_grafia",
                      {{"Cache-Control", "private"}},
                      {{"Cache-Control", "private"}, {"x-frame-options", "DENY"}}}),
    [](const auto& i) { return std::string(i.param.nombre); });

}  // namespace
}  // namespace velantro
