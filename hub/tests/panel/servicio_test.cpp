// The vendor service's signed requests: the signed text, the signature's form, the base address,
// and every request checked by the fake with its own Ed25519 verification.
#include "panel/servicio.hpp"

#include <gtest/gtest.h>

#include "panel/apoyo.hpp"

namespace velantro {
namespace {

using namespace pruebas;

// The tests follow a mailbox request from the inside out: the text to be signed, the signature and
// JSON body made from it, the base address, and finally pedir_firmado sending it all to the fake.
// The signature covers the installation id, the time and the ids, so the signed text and the body
// must carry the same values or the service refuses the request.
TEST(TextoFirmadoBuzon, PrefijoIdTiempoEIds) {
  const std::string p(PREFIJO_FIRMA_BUZON);
  // With no ids the colon after the time is still written, so the text keeps its fields.
  EXPECT_EQ(texto_firmado_buzon("VL-1", 1700000000123, {}), p + "VL-1:1700000000123:");
  const std::vector<std::string> dos{"a", "b"};
  EXPECT_EQ(texto_firmado_buzon("VL-1", 5, dos), p + "VL-1:5:a,b");
  const std::vector<std::string> raros{"ñ,x", ""};  // nothing is escaped
  EXPECT_EQ(texto_firmado_buzon("VL-1", -1, raros), p + "VL-1:-1:ñ,x,");
}

TEST(PeticionBuzon, FirmaDeterministaDe88CaracteresQueCambiaConElTiempo) {
  HubConRegistro base(0, false);
  const Hub& hub = base.hub();
  dar_identidad(*hub);
  // Ed25519 has no random part, so the same key and text give the same signature; one millisecond
  // more in the third request changes it.
  const auto a = peticion_buzon(*hub, hub->id_instalacion, 1700000000123, {"a", "b"});
  const auto b = peticion_buzon(*hub, hub->id_instalacion, 1700000000123, {"a", "b"});
  const auto c = peticion_buzon(*hub, hub->id_instalacion, 1700000000124, {"a", "b"});
  EXPECT_EQ(a.firma, b.firma);
  EXPECT_NE(a.firma, c.firma);
  // A signature is 64 bytes. In base64 that is 22 groups of four characters, and the last group
  // holds a single byte, hence the two padding signs.
  EXPECT_EQ(a.firma.size(), 88u);
  EXPECT_TRUE(a.firma.ends_with("=="));
  // The keys are in alphabetical order and the time is a number, not text.
  EXPECT_EQ(texto_peticion_buzon(a), R"({"firma":")" + a.firma + R"(","id":")" + hub->id_instalacion +
                                         R"(","ids":["a","b"],"llave":")" + hub->llave_publica +
                                         R"(","ts":1700000000123})");
}

// Only slashes at the end are removed: a leading space stays, and "///" becomes an empty address
// instead of falling back to the default one.
TEST(UrlServicio, SinBarrasFinalesYLaPredeterminada) {
  HubConRegistro base(0, false);
  const Hub& hub = base.hub();
  struct Caso {
    std::optional<std::string> valor;
    std::string esperado;
  };
  for (const Caso& c :
       {Caso{std::nullopt, std::string(URL_SERVICIO_PREDETERMINADA)}, Caso{"https://s.example//", "https://s.example"},
        Caso{"https://s.example/x/", "https://s.example/x"}, Caso{"///", ""},
        Caso{" https://s.example", " https://s.example"}}) {
    // emplace replaces the whole map with an empty one, so the variable set by the previous case
    // cannot reach this one.
    hub->servicios.entorno.emplace();
    if (c.valor) hub->servicios.entorno->emplace("VELANTRO_PANEL_URL", *c.valor);
    EXPECT_EQ(url_servicio(*hub), c.esperado) << c.valor.value_or("(none)");
  }
  // Without the variable the mailbox goes where the panel push goes: the configured address.
  hub->servicios.entorno.emplace();
  hub->config.con([](Config& cfg) { cfg.panel.url = "https://panel.velantro.mx/caja/"; });
  EXPECT_EQ(url_servicio(*hub), "https://panel.velantro.mx/caja");
  // The variable wins over the configured address, which is still set at this point.
  hub->servicios.entorno->emplace("VELANTRO_PANEL_URL", "https://otro.example");
  EXPECT_EQ(url_servicio(*hub), "https://otro.example");
}

TEST(PedirFirmado, ElServicioVerificaCadaFirmaYNingunaRutaLlevaDobleBarra) {
  HubConServicio h;
  // The two extra slashes would give "///api/buzon" if they were not removed before the path is
  // joined.
  h.estado().servicios.entorno->insert_or_assign("VELANTRO_PANEL_URL", h.espacio().base_tls() + "//");
  const auto opciones = opciones_salientes(h.estado().servicios, std::chrono::milliseconds(5000));
  // The poll carries no ids and the acknowledgement carries two, so both forms of the signed text
  // are verified.
  auto sondeo = pedir_firmado(h.estado(), h.estado().id_instalacion, opciones, "/api/buzon", {});
  ASSERT_TRUE(sondeo) << sondeo.error().mensaje;
  EXPECT_EQ(sondeo->estado, 200u) << sondeo->cuerpo;
  auto ack = pedir_firmado(h.estado(), h.estado().id_instalacion, opciones, "/api/buzon/ack", {"a", "b"});
  ASSERT_TRUE(ack);
  EXPECT_EQ(ack->estado, 200u) << ack->cuerpo;

  const Json informe = h.informe();
  EXPECT_EQ(informe["rechazos"], Json::array());
  ASSERT_EQ(informe["acks"].size(), 1u);
  EXPECT_EQ(informe["acks"][0]["ids"], (Json{"a", "b"}));
  for (const Grabada& g : h.espacio().peticiones("proveedor")) {
    EXPECT_EQ(g.destino.find("//api"), std::string::npos) << g.destino;
    // Mailbox requests carry no user-agent header, unlike the panel push.
    EXPECT_EQ(g.cabecera("user-agent"), nullptr);
  }
}

TEST(PedirFirmado, OtraLlaveEsRechazada) {
  HubConServicio h;
  HubConRegistro otra(0, false);
  const Hub& otro = otra.hub();
  otro->reloj = [] { return ahora_ms(); };  // the service checks `ts` against its own clock
  dar_identidad(*otro, 9);
  // Sharing the services sends this hub to the same fake, which was set up for the other hub's
  // identity.
  otro->servicios = h.estado().servicios;
  const auto opciones = opciones_salientes(otro->servicios, std::chrono::milliseconds(5000));
  auto r = pedir_firmado(*otro, otro->id_instalacion, opciones, "/api/buzon", {});
  // The refusal is an HTTP answer, so the call itself succeeds and the caller has to look at the
  // status.
  ASSERT_TRUE(r);
  EXPECT_EQ(r->estado, 401u);
}

}  // namespace
}  // namespace velantro
