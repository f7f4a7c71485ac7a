// One table of transport faults against the three senders: each cell's exact outcome, and no
// secret in any text. Short limits keep the table quick; one case runs the real limits.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <array>
#include <future>
#include <mutex>

#include "extras/correo.hpp"
#include "extras/tipo_cambio.hpp"
#include "extras/whatsapp.hpp"
#include "soporte/carga.hpp"
#include "soporte/servicios_prueba.hpp"

namespace velantro {
namespace {

using namespace pruebas;
using namespace std::chrono_literals;

// Every line the hub logs while this binary runs; none may hold a secret.
class SumideroCaptura : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<std::string> lineas;

 protected:
  void sink_it_(const spdlog::details::log_msg& m) override { lineas.emplace_back(m.payload.data(), m.payload.size()); }
  void flush_() override {}
};

class SinSecretosEnLaBitacora : public ::testing::Environment {
 public:
  void SetUp() override {
    sumidero_ = std::make_shared<SumideroCaptura>();
    spdlog::default_logger()->sinks().push_back(sumidero_);
  }
  void TearDown() override {
    for (const auto& l : sumidero_->lineas) EXPECT_TRUE(sin_secretos(l)) << l;
  }

 private:
  std::shared_ptr<SumideroCaptura> sumidero_;
};
[[maybe_unused]] auto* const bitacora = ::testing::AddGlobalTestEnvironment(new SinSecretosEnLaBitacora);

enum Emisor { CORREO, WHATSAPP, TIPO_CAMBIO };
constexpr std::array<const char*, 3> SERVICIO{"correo", "whatsapp", "banxico"};

struct Secretos {
  std::string llave = std::string(LLAVE_CORREO);
  std::string token_wa = std::string(TOKEN_WHATSAPP);
  std::string token_bmx = std::string(TOKEN_BANXICO);
};

// One send; the empty text is a success.
std::string enviar(Emisor emisor, const Destino& d, const Secretos& s) {
  Hecho r;
  if (emisor == CORREO) {
    Config c;
    c.correo = ConfigCorreo{s.llave, "caja@local.mx"};
    r = enviar_correo(c, {"a@b.mx"}, "Asunto", "<p>x</p>", {}, d);
  } else if (emisor == WHATSAPP) {
    r = enviar_whatsapp(s.token_wa, "1234567890", "5512345678", "confirmacion", "", {"Ana"}, d);
  } else {
    auto t = consultar_tipo_cambio(s.token_bmx, d);
    if (!t) r = fallo(std::move(t.error()));
  }
  return r ? std::string() : r.error().mensaje;
}

// The three senders at once: the table waits for one limit per cell, not three.
std::array<std::string, 3> los_tres(const std::array<Destino, 3>& d, const Secretos& s = {}) {
  std::array<std::future<std::string>, 3> f;
  for (int i = 0; i < 3; ++i) f[i] = std::async(std::launch::async, [&, i] { return enviar(Emisor(i), d[i], s); });
  return {f[0].get(), f[1].get(), f[2].get()};
}

constexpr auto LIMITE = 700ms;

struct Celda {
  std::string nombre;
  Json respuesta;    // the rule's answer, for every service; null: the listener decides
  std::string modo;  // a listener mode instead of the shared one
  bool tls = false;  // the space's https base (certificate of the fakes' CA)
  Secretos secretos{};
  // Expected texts per sender ({puerto} is the listener's port); empty: success.
  std::array<std::string, 3> esperado;
  bool llega = true;  // whether the fake sees a request
};

std::string puerto_de(const std::string& base) {
  auto a = base.find(':', 6);
  return base.substr(a + 1, base.find('/', a) - a - 1);
}

TEST(FallasDeTransporte, TablaPorEmisor) {
  const std::string tiempo = saliente::texto_tiempo(LIMITE);
  const std::string cortada(saliente::CORTADA);
  auto estado = [](unsigned e) {
    const std::string f = saliente::estado_con_frase(e);
    return std::array<std::string, 3>{"El servicio de correo respondió " + f, "WhatsApp respondió " + f,
                                      "Banxico respondió " + f};
  };
  const std::array<std::string, 3> todos_bien{"", "", ""};
  Secretos con_crlf;
  con_crlf.llave += "\r\nX-Inyectada: 1";
  con_crlf.token_wa += "\r\nX-Inyectada: 1";
  con_crlf.token_bmx += "\nX-Inyectada: 1";
  const std::string cabecera(saliente::CABECERA_INVALIDA);

  const std::vector<Celda> celdas = {
      {"rechazada", nullptr, "rechaza", false, {}, {"conectar", "conectar", "conectar"}, false},
      {"nunca aceptada", nullptr, "no-acepta", false, {}, {tiempo, tiempo, tiempo}, false},
      {"acepta y calla", nullptr, "acepta-y-calla", false, {}, {tiempo, tiempo, tiempo}, false},
      {"cabeza después del límite", {{"estado", 200}, {"demora_ms", 2000}}, "", false, {}, {tiempo, tiempo, tiempo}},
      {"un byte por segundo",
       {{"estado", 200}, {"cuerpo", "{}"}, {"goteo_ms", 1000}},
       "",
       false,
       {},
       {tiempo, tiempo, tiempo}},
      {"cuerpo truncado",
       {{"estado", 200}, {"cuerpo", "{\"bmx\":"}, {"content_length", 500}},
       "",
       false,
       {},
       {"", "", cortada}},
      {"reinicio (RST)", {{"rst", true}}, "", false, {}, {cortada, cortada, cortada}},
      {"cierre sin respuesta", {{"cerrar", true}}, "", false, {}, {cortada, cortada, cortada}},
      {"un 1xx y luego cierre", {{"informativa", 103}}, "", false, {}, {cortada, cortada, cortada}},
      {"307 no se sigue", {{"redirigir", 307}}, "", false, {}, estado(307)},
      {"308 no se sigue", {{"redirigir", 308}}, "", false, {}, estado(308)},
      {"TLS autofirmado", nullptr, "tls-autofirmado", false, {}, {"tls", "tls", "tls"}, false},
      {"TLS de la CA de prueba", nullptr, "", true, {}, todos_bien},
      {"CR/LF en una llave", nullptr, "", false, con_crlf, {cabecera, cabecera, cabecera}, false},
  };
  for (const Celda& c : celdas) {
    SCOPED_TRACE(c.nombre);
    Espacio e = Espacio::nuevo();
    std::string base = c.tls ? e.base_tls() : e.base();
    if (!c.modo.empty()) base = e.oyente(c.modo);
    if (!c.respuesta.is_null())
      for (const char* s : SERVICIO) e.guion({{"servicio", s}, {"respuesta", c.respuesta}});
    const Destino d = destino_en(base, LIMITE);
    const auto obtenido = los_tres({d, d, d}, c.secretos);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(SERVICIO[i]);
      EXPECT_TRUE(sin_secretos(obtenido[i])) << obtenido[i];
      if (c.esperado[i] == "conectar")
        EXPECT_EQ(obtenido[i], fmt::format("No se pudo conectar con 127.0.0.1:{}", puerto_de(base)));
      else if (c.esperado[i] == "tls")
        EXPECT_TRUE(obtenido[i].starts_with("Falló la conexión segura con 127.0.0.1: ")) << obtenido[i];
      else
        EXPECT_EQ(obtenido[i], c.esperado[i]);
    }
    if (c.llega) {
      for (const char* s : SERVICIO) EXPECT_EQ(e.peticiones(s).size(), 1u) << s;
    } else if (c.modo != "tls-autofirmado") {
      EXPECT_TRUE(e.peticiones().empty());
    }
    EXPECT_EQ(e.trampa(), 0u);
  }
}

TEST(FallasDeTransporte, LimitesReales) {
#if defined(VELANTRO_SANITIZE)
  GTEST_SKIP() << "tiempos reales solo en el árbol de depuración";
#else
  const ServiciosHub predeterminados;
  EXPECT_EQ(destino_correo(predeterminados).opciones.limite, 30s);
  EXPECT_EQ(destino_whatsapp(predeterminados).opciones.limite, 20s);
  EXPECT_EQ(destino_banxico(predeterminados).opciones.limite, 10s);
  EXPECT_EQ(destino_banxico(predeterminados).opciones.tope_cuerpo, 1024u * 1024u);

  // A head at once and a body trickled over 15 s: the status-only senders are done at the head,
  // the exchange rate gives up at its 10 s.
  Espacio e = Espacio::nuevo();
  for (const char* s : SERVICIO)
    e.guion({{"servicio", s},
             {"respuesta", {{"estado", 200}, {"cuerpo", std::string(15, ' ') + "{}"}, {"goteo_cuerpo_ms", 1000}}}});
  ServiciosHub hub;
  hub.entorno = VariablesEntorno{
      {"VELANTRO_CORREO_URL", e.base()}, {"VELANTRO_WHATSAPP_URL", e.base()}, {"VELANTRO_BANXICO_URL", e.base()}};
  std::array<std::chrono::steady_clock::duration, 3> duracion;
  std::array<std::future<std::string>, 3> f;
  const std::array<Destino, 3> d{destino_correo(hub), destino_whatsapp(hub), destino_banxico(hub)};
  for (int i = 0; i < 3; ++i)
    f[i] = std::async(std::launch::async, [&, i] {
      const auto t0 = std::chrono::steady_clock::now();
      auto r = enviar(Emisor(i), d[i], Secretos{});
      duracion[i] = std::chrono::steady_clock::now() - t0;
      return r;
    });
  EXPECT_EQ(f[0].get(), "");
  EXPECT_EQ(f[1].get(), "");
  EXPECT_EQ(f[2].get(), "Se agotó el tiempo de espera (10 s)");
  // Neither waits for the silent bank's 10 s.
  EXPECT_LT(duracion[0], con_carga(3s, 9s));
  EXPECT_LT(duracion[1], con_carga(3s, 9s));
  // libcurl times the limit on its own clock: this one may read a few microseconds less.
  EXPECT_GE(duracion[2], 9900ms);
  EXPECT_LT(duracion[2], 10s + con_carga(2s));
#endif
}

}  // namespace
}  // namespace velantro
