// The vendor's technician against a started hub: login by the vendor password or by a service
// ticket signed with a test key (every refusal of a ticket as one table), the attempt limit,
// the token's life, and the two vendor actions.
#include "acceso/proveedor.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <thread>

#include "acceso/control_acceso.hpp"
#include "acceso/seguridad.hpp"
#include "acceso/sesiones.hpp"
#include "bd/almacen.hpp"
#include "comun/fabrica.hpp"
#include "comun/secreto.hpp"
#include "comun/texto.hpp"
#include "fmt/format.h"
#include "soporte/caja_en_marcha.hpp"
#include "soporte/cliente_ws.hpp"
#include "soporte/documentos.hpp"

namespace velantro {
namespace {

using namespace pruebas;

constexpr std::string_view CLAVE_PROVEEDOR = "clave-del-tecnico";

// Fixture for the vendor's login and actions, sent from a paired tablet. entrar() returns the
// whole response so that refusals can be examined, while token() expects success and hands back
// the vendor token that accion() then sends in x-super.
class Proveedor : public CajaEnMarcha {
 protected:
  void poner_clave(std::string_view clave) {
    // Puts the hash straight into the configuration instead of going through the vendor action, so
    // a test can start with a password already set.
    const std::string hash = hash_secreto(clave);
    h().config.con([&](Config& c) { c.super_hash = hash; });
  }
  Respuesta entrar(const Json& cuerpo, std::string_view ip = IP_TABLETA) {
    return pedir("POST", "/api/super", cuerpo, ip, {{"x-enlace", "token-tab"}});
  }
  std::string token(const Json& cuerpo) {
    Respuesta r = entrar(cuerpo);
    // EXPECT rather than ASSERT, because GoogleTest's fatal checks work just in functions that
    // return void. On a refusal the token comes back empty.
    EXPECT_EQ(r.estado, 200u) << r.cuerpo;
    return cuerpo_de(r).value("super", "");
  }
  Respuesta accion(const std::string& super, const Json& cuerpo) {
    return pedir("POST", "/api/super/accion", cuerpo, IP_TABLETA, {{"x-enlace", "token-tab"}, {"x-super", super}});
  }
  // The payload of a valid ticket for this hub, with `hasta` = now + the given offset.
  std::string carga(std::int64_t dentro = 3'600'000, std::string_view kid = "k1") {
    return fmt::format(R"({{"hasta":{},"instalacion":"{}","kid":"{}","tipo":"servicio"}})", ahora.load() + dentro,
                       h().id_instalacion, kid);
  }
  void SetUp() override {
    // A paired tablet: the vendor logs in from one.
    h().config.con([&](Config& c) {
      // The configuration holds the hash of the tablet's token, while requests send the token
      // itself in x-enlace, so the two texts must match. A derived fixture with its own SetUp has
      // to call this one, or its tablet is not paired.
      c.aparatos.push_back(Aparato{"tab", "Tableta", sha256_hex("token-tab"), 1, 1, true, std::string(IP_TABLETA)});
      publicar_aparatos(h(), c.aparatos);
    });
  }
};

TEST_F(Proveedor, PorContrasenaYPorBoleto) {
  // The order matters: until a password is set, an empty body gets its own message, and the same
  // body sent after poner_clave() gets the general refusal. A blank ticket gets the general
  // refusal from the start.
  Respuesta sin_nada = entrar(Json::object());
  EXPECT_EQ(sin_nada.estado, 401u);
  EXPECT_EQ(cuerpo_de(sin_nada), (Json{{"error", MENSAJE_SIN_CLAVE_PROVEEDOR}}));
  EXPECT_EQ(cuerpo_de(entrar(Json{{"boletoServicio", "  "}})), (Json{{"error", MENSAJE_PROVEEDOR_INCORRECTO}}));

  Respuesta por_boleto = entrar(Json{{"boletoServicio", boleto(carga())}});
  ASSERT_EQ(por_boleto.estado, 200u) << por_boleto.cuerpo;
  // A ticket opens the session even though no password exists yet; tieneClave tells the client
  // which of the two situations it is in.
  EXPECT_EQ(cuerpo_de(por_boleto)["tieneClave"], false);
  EXPECT_EQ(cuerpo_de(por_boleto).value("super", "").size(), 48u);

  poner_clave(CLAVE_PROVEEDOR);
  Respuesta por_clave = entrar(Json{{"clave", CLAVE_PROVEEDOR}});
  ASSERT_EQ(por_clave.estado, 200u) << por_clave.cuerpo;
  EXPECT_EQ(cuerpo_de(por_clave)["tieneClave"], true);
  EXPECT_EQ(cuerpo_de(entrar(Json{{"clave", "otra"}})), (Json{{"error", MENSAJE_PROVEEDOR_INCORRECTO}}));
  EXPECT_EQ(cuerpo_de(entrar(Json::object())), (Json{{"error", MENSAJE_PROVEEDOR_INCORRECTO}}));

  // A ticket refused, the right password in the same body: in.
  Respuesta ambos = entrar(Json{{"clave", CLAVE_PROVEEDOR}, {"boletoServicio", boleto(carga(-1))}});
  EXPECT_EQ(ambos.estado, 200u) << ambos.cuerpo;
}

// Public doors to the fixture's protected members. The lambdas of the table receive a
// TablaBoletos&, and C++ does not let the derived test class reach protected members through a
// reference to its base.
class TablaBoletos : public Proveedor {
 public:
  std::string carga_publica(std::int64_t dentro = 3'600'000, std::string_view kid = "k1") { return carga(dentro, kid); }
  std::string instalacion() { return h().id_instalacion; }
  std::int64_t hora() { return ahora.load(); }
};

std::string sin_kid(const std::string& carga) {
  // The payload is written out again before boleto() signs it, so the signature matches the new
  // text and the missing kid is the one difference.
  Json j = Json::parse(carga);
  j.erase("kid");
  return j.dump();
}

// The ticket's text with its signature part changed by `f`.
std::string con_firma(const std::string& texto, const std::function<std::string(std::string)>& f) {
  // Keeps the payload and the dot, and passes f just what follows.
  const auto p = texto.find('.');
  return texto.substr(0, p + 1) + f(texto.substr(p + 1));
}

TEST_F(TablaBoletos, CadaCasoDeUnBoleto) {
  using P = TablaBoletos;
  // Each row holds a name, a function that builds the ticket, and whether it must be accepted.
  // Building is put off until the row runs because it needs this hub's installation id and clock.
  // Rows tend to differ from a valid ticket in one point, so a refusal can be traced to one rule.
  // The time limits come in pairs: 259200000 ms, three days, is accepted and one more is not.
  const std::vector<std::pair<const char*, std::pair<std::function<std::string(P&)>, bool>>> casos = {
      {"valido", {[](P& t) { return boleto(t.carga_publica()); }, true}},
      {"sin_kid_usa_k1", {[](P& t) { return boleto(sin_kid(t.carga_publica())); }, true}},
      {"sin_kid_firmado_con_k2", {[](P& t) { return boleto(sin_kid(t.carga_publica()), llave_k2()); }, false}},
      {"k2", {[](P& t) { return boleto(t.carga_publica(3'600'000, "k2"), llave_k2()); }, true}},
      {"k2_firmado_con_k1", {[](P& t) { return boleto(t.carga_publica(3'600'000, "k2")); }, false}},
      {"K1_mayuscula", {[](P& t) { return boleto(t.carga_publica(3'600'000, "K1")); }, false}},
      {"k4", {[](P& t) { return boleto(t.carga_publica(3'600'000, "k4")); }, false}},
      {"kid_vacio", {[](P& t) { return boleto(t.carga_publica(3'600'000, "")); }, false}},
      {"k3_sin_llave", {[](P& t) { return boleto(t.carga_publica(3'600'000, "k3")); }, false}},
      {"relleno_en_la_carga",
       {[](P& t) {
          std::string c = t.carga_publica();
          // The payload must encode to a length that is not a multiple of 4, where padding would
          // have a place. One space is enough: 90 bytes give 120 characters, 91 give 122. The
          // space is signed too and is harmless in JSON, which leaves the "=" as the reason for
          // refusal.
          while (a_base64url(std::span(reinterpret_cast<const std::uint8_t*>(c.data()), c.size())).size() % 4 == 0)
            c += " ";
          const std::string b = boleto(c);
          return b.substr(0, b.find('.')) + "=" + b.substr(b.find('.'));
        },
        false}},
      {"relleno_en_la_firma",
       {[](P& t) { return con_firma(boleto(t.carga_publica()), [](std::string f) { return f + "=="; }); }, false}},
      {"alfabeto_estandar",
       {[](P& t) {
          // A payload whose text needs "-" or "_" in base64url, written with "+" and "/".
          for (int i = 0;; ++i) {
            // Moving hasta by a millisecond changes the signed bytes and so the signature. The
            // search covers the whole ticket, so the character may turn up in either part.
            const std::string c = t.carga_publica(3'600'000 + i);
            std::string b = boleto(c);
            if (b.find_first_of("-_") == std::string::npos) continue;
            for (char& x : b) x = x == '-' ? '+' : x == '_' ? '/' : x;
            return b;
          }
        },
        false}},
      {"bits_sobrantes",
       {[](P& t) {
          return con_firma(boleto(t.carga_publica()), [](std::string f) {
            // 64 bytes in 86 characters: the last one carries 4 bits that must be zero.
            char& u = f.back();
            // 86 characters hold 516 bits for 512 of signature. With the 4 spare bits at zero the
            // last character can be A, Q, g or w, values 0, 16, 32 and 48; the next letter sets
            // the lowest spare bit. A lenient decoder would still get the same 64 bytes, so the
            // refusal has to come from checking the spare bits.
            u = u == 'A' ? 'B' : u == 'Q' ? 'R' : u == 'g' ? 'h' : 'x';
            return f;
          });
        },
        false}},
      {"sin_punto",
       {[](P& t) {
          std::string b = boleto(t.carga_publica());
          b.erase(b.find('.'), 1);
          return b;
        },
        false}},
      {"dos_puntos", {[](P& t) { return boleto(t.carga_publica()) + ".AAAA"; }, false}},
      {"blancos_alrededor", {[](P& t) { return " \t" + boleto(t.carga_publica()) + "\r\n"; }, true}},
      {"carga_cambiada",
       {[](P& t) {
          const std::string c = t.carga_publica();
          const std::string firmado = boleto(c);
          const std::string otra = c + " ";  // the same record, other bytes
          // Joins the new payload to the signature of the old one: the signature covers the bytes
          // sent, not the record they parse to.
          return a_base64url(std::span(reinterpret_cast<const std::uint8_t*>(otra.data()), otra.size())) +
                 firmado.substr(firmado.find('.'));
        },
        false}},
      {"hasta_ahora", {[](P& t) { return boleto(t.carga_publica(0)); }, false}},
      {"hasta_ya_paso", {[](P& t) { return boleto(t.carga_publica(-1)); }, false}},
      {"hasta_tres_dias", {[](P& t) { return boleto(t.carga_publica(259'200'000)); }, true}},
      {"hasta_tres_dias_y_un_ms", {[](P& t) { return boleto(t.carga_publica(259'200'001)); }, false}},
      {"instalacion_en_minusculas",
       {[](P& t) {
          // No kid here, so the key is k1, as in sin_kid_usa_k1. The installation id is compared
          // without regard to case, unlike kid and tipo, whose rows with changed case are refused.
          return boleto(fmt::format(R"({{"hasta":{},"instalacion":"{}","tipo":"servicio"}})", t.hora() + 1000,
                                    minusculas(t.instalacion())));
        },
        true}},
      {"instalacion_con_blancos",
       {[](P& t) {
          return boleto(fmt::format(R"({{"hasta":{},"instalacion":"  {} ","tipo":"servicio"}})", t.hora() + 1000,
                                    t.instalacion()));
        },
        true}},
      {"instalacion_con_un_caracter_de_mas",
       {[](P& t) {
          // Rules out a comparison by prefix.
          return boleto(
              fmt::format(R"({{"hasta":{},"instalacion":"{}X","tipo":"servicio"}})", t.hora() + 1000, t.instalacion()));
        },
        false}},
      {"otra_instalacion",
       {[](P& t) {
          return boleto(fmt::format(R"({{"hasta":{},"instalacion":"VL-0000-0000-0000-0000","tipo":"servicio"}})",
                                    t.hora() + 1000));
        },
        false}},
      {"tipo_Servicio",
       {[](P& t) {
          return boleto(
              fmt::format(R"({{"hasta":{},"instalacion":"{}","tipo":"Servicio"}})", t.hora() + 1000, t.instalacion()));
        },
        false}},
      {"hasta_con_exponente",
       {[](P& t) {
          // The same number in value, but written as a JSON float; hasta has to be a plain
          // integer.
          return boleto(fmt::format(R"({{"hasta":{}e0,"instalacion":"{}","tipo":"servicio"}})", t.hora() + 1000,
                                    t.instalacion()));
        },
        false}},
      {"hasta_con_punto_decimal",
       {[](P& t) {
          return boleto(fmt::format(R"({{"hasta":{}.0,"instalacion":"{}","tipo":"servicio"}})", t.hora() + 1000,
                                    t.instalacion()));
        },
        false}},
      {"forma_de_arreglo",
       {[](P& t) { return boleto(fmt::format(R"(["servicio","{}",{}])", t.instalacion(), t.hora() + 1000)); }, true}},
      {"arreglo_firmado_con_k2",
       {[](P& t) {
          // The array form has no place for a kid, so it is checked against k1 and a signature by
          // k2 fails.
          return boleto(fmt::format(R"(["servicio","{}",{}])", t.instalacion(), t.hora() + 1000), llave_k2());
        },
        false}},
  };
  int n = 0;
  for (const auto& [nombre, caso] : casos) {
    SCOPED_TRACE(nombre);
    // From a single address, the run of refused rows would soon reach the limit of five and answer
    // 429 where the table expects 401.
    const std::string ip = "192.168.3." + std::to_string(++n);  // a fresh count of attempts each
    Respuesta r = entrar(Json{{"boletoServicio", caso.first(*this)}}, ip);
    EXPECT_EQ(r.estado, caso.second ? 200u : 401u) << r.cuerpo;
    if (!caso.second) {
      // The same message for each refusal, so the answer does not tell which check failed.
      EXPECT_EQ(cuerpo_de(r), (Json{{"error", MENSAJE_PROVEEDOR_INCORRECTO}}));
    }
  }
}

TEST_F(Proveedor, CincoFallasBloqueanUnBoletoValido) {
  poner_clave(CLAVE_PROVEEDOR);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(entrar(Json{{"clave", "mala"}}).estado, 401u);
  // A valid ticket and, below, the right password are both turned away: the limit comes before
  // either is checked, and the two ways in share one count.
  Respuesta r = entrar(Json{{"boletoServicio", boleto(carga())}});
  EXPECT_EQ(r.estado, 429u);
  EXPECT_EQ(cuerpo_de(r), (Json{{"error", "Demasiados intentos: espera 15 minuto(s)"}}));
  EXPECT_EQ(entrar(Json{{"clave", CLAVE_PROVEEDOR}}).estado, 429u);
}

TEST_F(Proveedor, ContrasenasMalasEnParaleloNoPasanDelLimite) {
  poner_clave(CLAVE_PROVEEDOR);
  std::atomic<int> no_bloqueadas{0};
  std::vector<std::thread> hilos;
  for (int i = 0; i < 12; ++i)
    hilos.emplace_back([&] {
      if (entrar(Json{{"clave", "mala"}}).estado == 401) ++no_bloqueadas;
    });
  for (auto& t : hilos) t.join();
  // Of twelve parallel requests, five reach the password check, the same number as in sequence.
  // The counter is atomic because the threads raise it at the same time.
  EXPECT_EQ(no_bloqueadas.load(), 5);
}

TEST_F(Proveedor, ElTokenDuraUnaHora) {
  const std::string t = token(Json{{"boletoServicio", boleto(carga())}});
  // A probe that changes nothing: with a live token this five-character password is refused with
  // 400, and without one the answer is 403.
  const Json corta{{"accion", "clave"}, {"clave", "corta"}};
  ahora += DURACION_PROVEEDOR_MS - 1;
  EXPECT_EQ(accion(t, corta).estado, 400u) << "still the vendor";
  // Now exactly at the end of the token's life, which is already too late. The call a millisecond
  // earlier did not extend it.
  ahora += 1;
  Respuesta r = accion(t, corta);
  EXPECT_EQ(r.estado, 403u);
  EXPECT_EQ(cuerpo_de(r), (Json{{"error", MENSAJE_SOLO_PROVEEDOR}}));
  EXPECT_EQ(accion("", corta).estado, 403u);
}

TEST_F(Proveedor, LaContrasenaDelProveedor) {
  const std::string t = token(Json{{"boletoServicio", boleto(carga())}});
  // The minimum is counted in characters: by bytes these 18 would pass the limit of 10. One more
  // letter makes ten characters and is accepted.
  const std::string nueve = "ñáéíóúüÑÁ";  // 9 characters, 18 bytes
  Respuesta corta = accion(t, Json{{"accion", "clave"}, {"clave", nueve}});
  EXPECT_EQ(corta.estado, 400u);
  EXPECT_EQ(cuerpo_de(corta), (Json{{"error", "La contraseña del proveedor debe tener al menos 10 caracteres"}}));
  const std::string diez = nueve + "é";
  EXPECT_EQ(cuerpo_de(accion(t, Json{{"accion", "clave"}, {"clave", diez}})), (Json{{"ok", true}}));
  // Read back from the data on disk, not from the running hub.
  EXPECT_TRUE(cargar_config(datos()).config.super_hash.starts_with("pbkdf2$")) << "saved, never in the clear";

  Respuesta r = entrar(Json{{"clave", diez}});
  ASSERT_EQ(r.estado, 200u);
  EXPECT_EQ(cuerpo_de(r)["tieneClave"], true);
  EXPECT_EQ(cuerpo_de(accion(t, Json{{"accion", "otra"}})), (Json{{"error", "acción desconocida"}}));

  romper_guardado();
  // With saving broken the answer is a 500, yet the new password is already in use, as the login
  // below shows. A caller must not read this error as "nothing changed".
  Respuesta sin_guardar = accion(t, Json{{"accion", "clave"}, {"clave", "otra-clave-mas"}});
  EXPECT_EQ(sin_guardar.estado, 500u);
  EXPECT_TRUE(cuerpo_de(sin_guardar).value("error", "").starts_with("No se pudo guardar la configuración: "));
  EXPECT_EQ(entrar(Json{{"clave", "otra-clave-mas"}}).estado, 200u) << "the change holds in memory";
}

class Dueno : public Proveedor {
 protected:
  void SetUp() override {
    // The tablet has to be paired first. The owner then starts inactive and with the factory code,
    // so the test can see both change; Ana is an ordinary employee beside the owner.
    Proveedor::SetUp();
    guardar("ajustes", "unico", Json{{"negocio", {{"nombreComercial", "Fonda"}}}});
    guardar("empleados", "e-ana", Json{{"id", "e-ana"}, {"nombre", "Ana"}, {"codigo", hash_secreto("5555")}});
    guardar("empleados", "e-dueno",
            Json{{"id", "e-dueno"},
                 {"nombre", "Lupe"},
                 {"esDueno", true},
                 {"activo", false},
                 {"codigo", hash_secreto(fabrica().codigo_dueno)}});
  }
  Respuesta entrar_con_codigo(const std::string& codigo) {
    return desde_caja("POST", "/api/entrar", Json{{"codigo", codigo}});
  }
};

TEST_F(Dueno, UnCodigoNuevoParaElDueno) {
  ASSERT_EQ(seguridad_pendiente(h()),
            (std::vector<std::string>{"claveLocal", "codigoDueno", "codigoAutorizacion", "codigoPanelVentas"}));
  const std::string sesion_dueno = "sesion-del-dueno";
  h().sesiones.con([&](auto& t) {
    // Stored under the hash of its token, with an hour still to run, so if it stops working the
    // cause is not its age.
    t[sha256_hex(sesion_dueno)] = SesionEmp{"e-dueno", "Lupe", {"admin"}, true, ahora.load() + 3'600'000};
  });
  auto ws = ClienteWs::abrir("127.0.0.1", caja().puerto(), "/ws?aparato=caja");
  ASSERT_TRUE(ws.has_value());
  // Reading one message before the action shows that the connection is being served, so the later
  // broadcast cannot be missed for lack of a listener.
  ASSERT_TRUE(ws->leer_texto().has_value());

  const std::string t = token(Json{{"boletoServicio", boleto(carga())}});
  Respuesta r = accion(t, Json{{"accion", "dueno"}});
  ASSERT_EQ(r.estado, 200u) << r.cuerpo;
  const std::string codigo = cuerpo_de(r).value("codigo", "");
  EXPECT_TRUE(std::regex_match(codigo, std::regex("[0-9]{6}"))) << codigo;
  EXPECT_EQ(cuerpo_de(r)["ok"], true);

  EXPECT_TRUE(resolver_credenciales(h(), sesion_dueno, "", "").empleados.empty()) << "the owner's sessions end";
  // Comes before the login with the new code, which shows that the old one was replaced rather
  // than joined by a second.
  EXPECT_EQ(entrar_con_codigo(fabrica().codigo_dueno).estado, 401u) << "the old code opens nothing";
  Respuesta nueva = entrar_con_codigo(codigo);
  ASSERT_EQ(nueva.estado, 200u) << "the owner is active again: " << nueva.cuerpo;
  EXPECT_EQ(cuerpo_de(nueva)["empleado"]["id"], "e-dueno");

  const Json dueno = leer("empleados", "e-dueno").value();
  EXPECT_EQ(dueno["activo"], true);
  EXPECT_TRUE(verificar_codigo(dueno.value("codigo", ""), codigo));
  const Json ajustes = leer("ajustes", "unico").value();
  // The same code is stored twice, with the owner and as the recovery code in the settings. Both
  // must accept it, though the stored texts differ.
  EXPECT_TRUE(verificar_codigo(ajustes.value("codigoRecuperacion", ""), codigo));
  EXPECT_NE(ajustes.value("codigoRecuperacion", ""), dueno.value("codigo", "")) << "each with its own salt";
  EXPECT_EQ(ajustes["negocio"]["nombreComercial"], "Fonda");
  // Of the four pending items just codigoDueno has gone; the vendor action settles nothing else.
  EXPECT_EQ(seguridad_pendiente(h()),
            (std::vector<std::string>{"claveLocal", "codigoAutorizacion", "codigoPanelVentas"}));

  std::optional<Json> ops;
  // Reads until 500 ms pass without a message, skipping other kinds and keeping the last "ops"
  // one.
  while (auto texto = ws->leer_texto(std::chrono::milliseconds(500))) {
    Json e = J(*texto);
    if (e.value("t", "") == "ops") ops = e;
  }
  ASSERT_TRUE(ops.has_value()) << "the devices hear of it";
  EXPECT_EQ((*ops)["de"], "caja");
  // Both records travel in one message, the employee first and the settings second.
  ASSERT_EQ((*ops)["ops"].size(), 2u);
  EXPECT_EQ((*ops)["ops"][0]["tabla"], "empleados");
  EXPECT_EQ((*ops)["ops"][0]["filas"][0]["id"], "e-dueno");
  EXPECT_EQ((*ops)["ops"][0]["filas"][0]["datos"]["activo"], true);
  EXPECT_EQ((*ops)["ops"][1]["tabla"], "ajustes");
  // Searches the whole message, so neither a hash nor the plain code may appear in any field.
  EXPECT_EQ(ops->dump().find("pbkdf2"), std::string::npos) << "secrets hidden";
  EXPECT_EQ(ops->dump().find(codigo), std::string::npos);
}

TEST_F(Dueno, SinDuenoNadaCambia) {
  // Replaces the owner's record with one where esDueno is a text instead of true. That does not
  // make an owner, so the action must find none. The new record has no codigo either, which lets
  // the last check show that none was written.
  guardar("empleados", "e-dueno", Json{{"id", "e-dueno"}, {"nombre", "Lupe"}, {"esDueno", "sí"}});
  const auto antes = leer("ajustes", "unico");
  const std::string t = token(Json{{"boletoServicio", boleto(carga())}});
  Respuesta r = accion(t, Json{{"accion", "dueno"}});
  EXPECT_EQ(r.estado, 404u);
  EXPECT_EQ(cuerpo_de(r), (Json{{"error", "No hay dueño registrado"}}));
  EXPECT_EQ(leer("ajustes", "unico"), antes);
  EXPECT_EQ(leer("empleados", "e-dueno").value().count("codigo"), 0u);
}

TEST(CodigoDueno, SeisDigitosConCeros) {
  EXPECT_EQ(codigo_de_azar(0), "000000");
  EXPECT_EQ(codigo_de_azar(42), "000042");
  EXPECT_EQ(codigo_de_azar(999999), "999999");
  // 0xFFFFF is 1048575, the largest 20-bit number. Folding the 48576 values from 1000000 upwards
  // back into range would make the codes 000000 to 048575 twice as likely, so they give no value
  // instead.
  EXPECT_EQ(codigo_de_azar(1000000), std::nullopt) << "drawn again: every code equally likely";
  EXPECT_EQ(codigo_de_azar(0xFFFFF), std::nullopt);
}

}  // namespace
}  // namespace velantro
