// POST /api/imprimir, called as a handler: rights, registration, decoding, size, delivery.
#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "api/imprimir.hpp"
#include "comun/cripto.hpp"
#include "fakes/impresora_falsa.hpp"
#include "soporte/envios_prueba.hpp"
#include "soporte/hub_con_registro.hpp"

namespace velantro {
namespace {

using pruebas::HubConRegistro;
using pruebas::ImpresoraFalsa;
using Modo = ImpresoraFalsa::Modo;

// Both refusals are 403, so only the text tells which check stopped the request.
constexpr std::string_view SIN_DERECHOS = "Entra con tu código para imprimir";
constexpr std::string_view NO_REGISTRADA = "Esa impresora no está dada de alta en Administración → Impresora";

// The length comes from the view, so zero bytes inside the data are encoded too.
std::string base64(std::string_view s) {
  return a_base64(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
}

class ApiImprimir : public ::testing::Test {
 protected:
  // The tables are keyed by the hash of each token, while the requests below carry the plain token
  // in a header. Ana has no zones but is an administrator; Leo has neither.
  ApiImprimir() {
    const auto hasta = h.estado().ahora() + 60'000;
    h.estado().sesiones.con([&](auto& t) {
      t[sha256_hex("ses-mesero")] = SesionEmp{"e1", "Luis", {"comedor"}, false, hasta};
      t[sha256_hex("ses-admin")] = SesionEmp{"e2", "Ana", {}, true, hasta};
      // This one expires at the very moment it is made. It has a zone and administrator rights, so
      // only the expiry can be the reason for its refusal.
      t[sha256_hex("ses-vencida")] = SesionEmp{"e3", "Eva", {"comedor"}, true, h.estado().ahora()};
      t[sha256_hex("ses-sin-zonas")] = SesionEmp{"e4", "Leo", {}, false, hasta};
    });
    h.estado().tokens_proveedor.con([&](auto& t) { t[sha256_hex("tecnico")] = hasta; });
  }

  // Replaces the whole list of printers, so a test may call it again to start over with another
  // one.
  void registrar(std::vector<Json> impresoras) { h.ajustes({{"impresoras", impresoras}}); }

  // The default header is the waiter's valid session, so tests that are not about rights get past
  // that check.
  Respuesta pedir(const Json& cuerpo, Cabeceras cabeceras = {{"x-sesion", "ses-mesero"}}) {
    return pedir_texto(cuerpo.dump(), std::move(cabeceras));
  }
  // Takes the body as raw text, so that broken JSON and repeated keys can be sent, which a Json
  // value cannot hold. With con_tipo false the content type is left out.
  Respuesta pedir_texto(std::string cuerpo, Cabeceras cabeceras, bool con_tipo = true) {
    Peticion p;
    p.metodo = "POST";
    p.destino = p.ruta = "/api/imprimir";
    p.ip_par = "192.168.1.40";
    p.cabeceras = std::move(cabeceras);
    if (con_tipo) p.cabeceras.emplace_back("content-type", "application/json");
    p.cuerpo = std::move(cuerpo);
    // The answer as the network layer would send it, once the printer is done.
    std::promise<Respuesta> respuesta;
    // The callback may run at once or later, from a print queue, and the future covers both. The
    // promise is captured by reference, which holds because get() keeps this function from
    // returning before the answer is set.
    completar(api_imprimir(h.hub(), p, envios.enviar()), [&](Respuesta r) { respuesta.set_value(std::move(r)); });
    return respuesta.get_future().get();
  }

  // The order of these two matters: members are destroyed in reverse, so the print queues go
  // first, while the hub still exists.
  HubConRegistro h;
  pruebas::ColasImpresionPrueba envios;
};

// When the body has no error field, the whole body comes back between angle brackets. The
// comparison then fails and shows what was really answered.
Json error_en(const Respuesta& r) {
  auto j = leer_json(r.cuerpo);
  return j && j->is_object() && j->contains("error") ? (*j)["error"] : Json("<" + r.cuerpo + ">");
}

TEST_F(ApiImprimir, RelevaLosBytesSinTocarlos) {
  ImpresoraFalsa impresora;
  registrar({{{"ip", "127.0.0.1"}, {"puerto", impresora.puerto()}}});
  // Commands of every kind: the relay neither reads nor changes them.
  const std::string bytes("\x1B@\x1Bp\x00\x19\xFA\x1DV\x42\x00\n", 12);
  // The unknown field otro is ignored and does not make the body invalid.
  const auto r = pedir({{"ip", "127.0.0.1"}, {"puerto", impresora.puerto()}, {"datos", base64(bytes)}, {"otro", 1}});
  EXPECT_EQ(r.estado, 200u);
  EXPECT_EQ(leer_json(r.cuerpo), std::optional<Json>(Json{{"ok", true}}));
  const auto t = impresora.esperar_trabajos(1);
  ASSERT_EQ(t.size(), 1u);
  // The payload holds two zero bytes, which is why it was built with its length of 12. Built from
  // the bare literal it would end after four bytes, and the test would miss a relay that cuts at
  // zero.
  EXPECT_EQ(t[0].bytes, bytes);
}

// Here pasa means that the caller gets past the check of rights, not that anything is printed.
struct CasoDerechos {
  const char* nombre;
  Cabeceras cabeceras;
  bool pasa;
};

class DerechosImprimir : public ApiImprimir, public ::testing::WithParamInterface<CasoDerechos> {};

// The printer is not registered: a caller with rights gets the second refusal, one without the first.
TEST_P(DerechosImprimir, PrimeroLosDerechos) {
  // No printer is registered and the address is unknown, so both outcomes are 403. If registration
  // were checked first, callers without rights would see the other text and learn which printers
  // exist.
  const auto r = pedir({{"ip", "10.9.9.9"}, {"datos", ""}}, GetParam().cabeceras);
  EXPECT_EQ(r.estado, 403u);
  EXPECT_EQ(error_en(r), GetParam().pasa ? NO_REGISTRADA : SIN_DERECHOS);
}

// A session needs a zone or administrator rights, and the provider's token works without any
// session. An x-permiso header alone opens nothing. The names become test names, so they keep to
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Casos, DerechosImprimir,
                         ::testing::Values(CasoDerechos{"sin_credenciales", {}, false},
                                           CasoDerechos{"sesion_con_zona", {{"x-sesion", "ses-mesero"}}, true},
                                           CasoDerechos{"administrador_sin_zonas", {{"x-sesion", "ses-admin"}}, true},
                                           CasoDerechos{"token_del_proveedor", {{"x-super", "tecnico"}}, true},
                                           CasoDerechos{"sesion_vencida", {{"x-sesion", "ses-vencida"}}, false},
                                           CasoDerechos{
                                               "sesion_sin_zonas_ni_admin", {{"x-sesion", "ses-sin-zonas"}}, false},
                                           CasoDerechos{"token_desconocido", {{"x-sesion", "otra"}}, false},
                                           CasoDerechos{"solo_permiso_no_basta", {{"x-permiso", "cualquiera"}}, false}),
                         [](const auto& info) { return std::string(info.param.nombre); });

// The cases are built before any fake printer exists, so its port is not known yet and a
// placeholder has to stand in for it.
struct CasoRegistro {
  const char* nombre;
  Json registrada;  // "P" in puerto stands for the fake's port
  Json pedida;
  unsigned estado;
};

class RegistroImprimir : public ApiImprimir, public ::testing::WithParamInterface<CasoRegistro> {};

// Works on its own copy, so the shared case stays as written. Numbers, null and a missing puerto
// pass through untouched; contains() goes first because indexing a missing key would add it as
// null.
Json con_puerto(Json j, std::uint16_t puerto) {
  if (j.contains("puerto") && j["puerto"] == "P") j["puerto"] = puerto;
  return j;
}

TEST_P(RegistroImprimir, BuscaLaImpresora) {
  const auto& c = GetParam();
  ImpresoraFalsa impresora;
  // Another printer comes first in the list, so a lookup that reads only the first entry fails.
  registrar({{{"ip", "10.0.0.1"}}, con_puerto(c.registrada, impresora.puerto())});
  Json cuerpo = con_puerto(c.pedida, impresora.puerto());
  cuerpo["datos"] = base64("hola");
  const auto r = pedir(cuerpo);
  EXPECT_EQ(r.estado, c.estado) << r.cuerpo;
  if (c.estado == 403) {
    EXPECT_EQ(error_en(r), NO_REGISTRADA);
  }
  // A 200 alone would not prove delivery, so the fake must also have received one job.
  if (c.estado == 200) {
    EXPECT_EQ(impresora.esperar_trabajos(1).size(), 1u);
  }
}

// An address matches after trimming, the no-break space U+00A0 included, and the port must match
// too. The activa and marca fields play no part. A registered ip that is the number 127 does not
// match the text "127", and a null puerto in the request means 9100, not "whatever is registered".
INSTANTIATE_TEST_SUITE_P(
    Casos, RegistroImprimir,
    ::testing::Values(
        CasoRegistro{"igual", {{"ip", "127.0.0.1"}, {"puerto", "P"}}, {{"ip", "127.0.0.1"}, {"puerto", "P"}}, 200},
        CasoRegistro{"otro_puerto", {{"ip", "127.0.0.1"}, {"puerto", 9}}, {{"ip", "127.0.0.1"}, {"puerto", "P"}}, 403},
        CasoRegistro{"otra_ip", {{"ip", "127.0.0.2"}, {"puerto", "P"}}, {{"ip", "127.0.0.1"}, {"puerto", "P"}}, 403},
        CasoRegistro{"registrada_con_blancos",
                     {{"ip", " 127.0.0.1\u00A0"}, {"puerto", "P"}},
                     {{"ip", "127.0.0.1"}, {"puerto", "P"}},
                     200},
        // Matched once trimmed, but sent to the text as received, which is no address: 502.
        CasoRegistro{
            "pedida_con_blancos", {{"ip", "127.0.0.1"}, {"puerto", "P"}}, {{"ip", "127.0.0.1 "}, {"puerto", "P"}}, 502},
        CasoRegistro{"apagada_y_de_otra_marca_igual_releva",
                     {{"ip", "127.0.0.1"}, {"puerto", "P"}, {"activa", false}, {"marca", "epson"}},
                     {{"ip", "127.0.0.1"}, {"puerto", "P"}},
                     200},
        CasoRegistro{"ip_registrada_no_texto", {{"ip", 127}, {"puerto", "P"}}, {{"ip", "127"}, {"puerto", "P"}}, 403},
        CasoRegistro{"puerto_nulo_es_9100",
                     {{"ip", "127.0.0.1"}, {"puerto", "P"}},
                     {{"ip", "127.0.0.1"}, {"puerto", nullptr}},
                     403}),
    [](const auto& info) { return std::string(info.param.nombre); });

// Without puerto on either side both are 9100: the request passes to the sending step (nothing
// listens on 9100 here, or something does; either way it is no refusal of registration).
TEST_F(ApiImprimir, SinPuertoCoincideCon9100) {
  // All four registrations count as port 9100: no port, the plain number, 74636, which wraps in 16
  // bits to 74636 - 65536 = 9100, and a text, which is no number and falls back to the default
  // even though it reads 9101.
  for (const Json& registrada :
       {Json{{"ip", "127.0.0.1"}}, Json{{"ip", "127.0.0.1"}, {"puerto", 9100}},
        Json{{"ip", "127.0.0.1"}, {"puerto", 9100 + 65536}}, Json{{"ip", "127.0.0.1"}, {"puerto", "9101"}}}) {
    registrar({registrada});
    const auto r = pedir({{"ip", "127.0.0.1"}, {"datos", ""}});
    EXPECT_TRUE(r.estado == 200 || r.estado == 502) << registrada.dump() << " " << r.cuerpo;
  }
  // The same value as a real number is honoured, so it no longer matches the default of the
  // request.
  registrar({{{"ip", "127.0.0.1"}, {"puerto", 9101}}});
  EXPECT_EQ(pedir({{"ip", "127.0.0.1"}, {"datos", ""}}).estado, 403u);
}

TEST_F(ApiImprimir, SinListaNadaEstaRegistrado) {
  // A missing list and a list that is a text both mean that no printer is registered: the answer
  // is the normal refusal, not a server error.
  for (const Json& ajustes : {Json::object(), Json{{"impresoras", "127.0.0.1"}}}) {
    h.ajustes(ajustes);
    const auto r = pedir({{"ip", "127.0.0.1"}, {"datos", ""}});
    EXPECT_EQ(r.estado, 403u);
    EXPECT_EQ(error_en(r), NO_REGISTRADA);
  }
}

// The field error is read only for refusals and recibidos only for a 200, so refusals can leave
// the latter out.
struct CasoDatos {
  const char* nombre;
  std::string datos;
  unsigned estado;
  std::string error;
  std::size_t recibidos = 0;
};

class DatosImprimir : public ApiImprimir, public ::testing::WithParamInterface<CasoDatos> {};

TEST_P(DatosImprimir, DecodificaYMide) {
  const auto& c = GetParam();
  ImpresoraFalsa impresora;
  registrar({{{"ip", "127.0.0.1"}, {"puerto", impresora.puerto()}}});
  const auto r = pedir({{"ip", "127.0.0.1"}, {"puerto", impresora.puerto()}, {"datos", c.datos}});
  EXPECT_EQ(r.estado, c.estado);
  if (c.estado != 200) {
    EXPECT_EQ(error_en(r), c.error);
    // Bad data must be refused before connecting, so the printer never sees a connection.
    EXPECT_EQ(impresora.aceptadas(), 0u);
  } else {
    const auto t = impresora.esperar_trabajos(1);
    ASSERT_EQ(t.size(), 1u);
    // For the empty case this is 0: the printer still gets a connection, and it closes without a
    // byte.
    EXPECT_EQ(t[0].bytes.size(), c.recibidos);
  }
}

// Decoding is strict. "aGk=" is "hi", but in "aGl=" the l is 37, binary 100101, whose last two
// bits belong to no byte and must be zero. The limit counts decoded bytes: 524288 and 524289 bytes
// both encode to 699052 characters, so a check on the length of the text could not tell them
// apart.
INSTANTIATE_TEST_SUITE_P(
    Casos, DatosImprimir,
    ::testing::Values(CasoDatos{"vacio_conecta_y_suelta", "", 200, "", 0},
                      CasoDatos{"sin_relleno", "aGk", 400, "datos ilegibles"},
                      CasoDatos{"alfabeto_url", "_-8=", 400, "datos ilegibles"},
                      CasoDatos{"con_salto_de_linea", "aGk=\n", 400, "datos ilegibles"},
                      CasoDatos{"bits_sobrantes", "aGl=", 400, "datos ilegibles"},
                      CasoDatos{"justo_512_kib", a_base64(std::vector<std::uint8_t>(524288, 0x1B)), 200, "", 524288},
                      CasoDatos{"un_byte_de_mas", a_base64(std::vector<std::uint8_t>(524289, 0x1B)), 400,
                                "demasiado grande para un ticket"}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST_F(ApiImprimir, FalloDeLaImpresoraEs502ConSuTexto) {
  // This fake refuses connections. The expected text comes from strerror at run time, because its
  // wording depends on the platform.
  ImpresoraFalsa apagada(Modo::rechazar);
  registrar({{{"ip", "127.0.0.1"}, {"puerto", apagada.puerto()}}});
  const auto r = pedir({{"ip", "127.0.0.1"}, {"puerto", apagada.puerto()}, {"datos", base64("x")}});
  EXPECT_EQ(r.estado, 502u);
  EXPECT_EQ(error_en(r), std::strerror(ECONNREFUSED));
}

// The body rule comes first, as the HTTP layer would apply it before the handler.
TEST_F(ApiImprimir, CuerposQueNoSonElRegistro) {
  // A missing content type gives 415, text that is not JSON gives 400, and JSON of the wrong shape
  // gives 422. The last group includes ports outside 0 to 65535, a port sent as text, a repeated
  // key and an array in place of the object.
  struct Caso {
    std::string cuerpo;
    bool con_tipo;
    unsigned estado;
  } casos[] = {
      {R"({"ip":"127.0.0.1","datos":""})", false, 415},
      {"{no es json", true, 400},
      {R"({"ip":"127.0.0.1"})", true, 422},
      {R"({"datos":""})", true, 422},
      {R"({"ip":"127.0.0.1","puerto":70000,"datos":""})", true, 422},
      {R"({"ip":"127.0.0.1","puerto":-1,"datos":""})", true, 422},
      {R"({"ip":"127.0.0.1","puerto":"9100","datos":""})", true, 422},
      {R"({"ip":"127.0.0.1","ip":"127.0.0.2","datos":""})", true, 422},
      {R"(["127.0.0.1",9100,""])", true, 422},
  };
  // No credentials are sent, so any case that reached the check of rights would get 403. The
  // expected statuses therefore also prove the order.
  for (const auto& c : casos) EXPECT_EQ(pedir_texto(c.cuerpo, {}, c.con_tipo).estado, c.estado) << c.cuerpo;
}

}  // namespace
}  // namespace velantro
