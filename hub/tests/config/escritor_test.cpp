// The exact text of caja.json, byte for byte, and its way back through the reader.
#include <gtest/gtest.h>

#include <string>

#include "config/config.hpp"

namespace velantro {
namespace {

// Fixes the layout as well as the values: members in a set order that isn't alphabetical, two
// spaces of indent, empty lists and objects on one line, null for unset options, and no newline at
// the end. The month and its count are two fields in Config but one array in the file.
TEST(TextoConfig, ConfiguracionNueva) {
  const std::string esperado =
      "{\n"
      "  \"nombre\": \"Mi Restaurante\",\n"
      "  \"puerto\": 8765,\n"
      "  \"clave_hash\": \"\",\n"
      "  \"tokens\": [],\n"
      "  \"aparatos\": [],\n"
      "  \"nube\": null,\n"
      "  \"carpeta_respaldo\": null,\n"
      "  \"bajada\": {},\n"
      "  \"bajada_id\": {},\n"
      "  \"ultimo_borrado_bajado\": 0,\n"
      "  \"asistente_hecho\": false,\n"
      "  \"ip_preferida\": null,\n"
      "  \"id_instalacion\": \"\",\n"
      "  \"panel\": {\n"
      "    \"activo\": false,\n"
      "    \"codigo_hash\": \"\",\n"
      "    \"secreto\": \"\",\n"
      "    \"url\": \"\"\n"
      "  },\n"
      "  \"actualizar_solo\": true,\n"
      "  \"super_hash\": \"\",\n"
      "  \"correo\": null,\n"
      "  \"banxico_token\": null,\n"
      "  \"whatsapp_token\": null,\n"
      "  \"whatsapp_mes\": [\n"
      "    \"\",\n"
      "    0\n"
      "  ]\n"
      "}";
  EXPECT_EQ(texto_config(config_inicial()), esperado);
}

// Every member set, two devices, negative times, and texts that need each kind of escape.
Config completa() {
  Config c = config_inicial();
  // Quotes and the backslash are escaped, while accents and the emoji go out as plain UTF-8.
  c.nombre = "Taquería \"El Güero\" \\ 🌮";
  c.puerto = 65535;
  c.clave_hash = "pbkdf2$60000$00ff$abcd";
  c.tokens = {"viejo"};
  // The second device leaves out visto, aprobado and ip, and the writer still prints their
  // defaults: 0, false and an empty string.
  c.aparatos = {
      {.id = "a1b2c3d4e5f6",
       .nombre = "Barra\tnorte",
       .token_hash = "ff",
       .creado = 1717200000000,
       .visto = -3,
       .aprobado = true,
       .ip = "192.168.1.30"},
      {.id = "0123456789ab", .nombre = "Cocina\n\r\b\f", .token_hash = "00", .creado = 0},
  };
  c.nube = ConfigNube{.url = "https://n.example", .llave = "ll", .correo = "dueño@x.mx", .clave = "s\x01\x1f\x7f"};
  c.carpeta_respaldo = "/home/caja/Respaldos";
  // Given with ventas first but written with mesas first: the keys come out sorted, so the text
  // doesn't depend on the order of insertion.
  c.bajada = {{"ventas", 1717200000123}, {"mesas", -1}};
  c.bajada_id = {{"ventas", "2024-06-01T00:00:00.123Z|v-9"}};
  // The lowest 64-bit integer. It is spelled as a subtraction because 9223372036854775808 without
  // its sign doesn't fit a signed 64-bit literal.
  c.ultimo_borrado_bajado = -9223372036854775807 - 1;
  c.asistente_hecho = true;
  c.ip_preferida = "10.0.0.2";
  c.id_instalacion = "VL-ABCD-EFGH-JKMN-PQRS";
  c.panel = ConfigPanel{.activo = true, .codigo_hash = "cd", .secreto = "x", .url = "https://p.example"};
  c.actualizar_solo = false;
  c.super_hash = "pbkdf2$1$00$11";
  c.correo = ConfigCorreo{.api_key = "re_123", .remitente = "caja@x.mx"};
  // Set but empty, which is not the same as unset: it must be written as "" while the initial
  // configuration writes null.
  c.banxico_token = "";
  c.whatsapp_token = "wa";
  c.whatsapp_mes_clave = "2024-06";
  // The largest 32-bit unsigned value; passing through a signed 32-bit integer on the way would
  // turn it into -1.
  c.whatsapp_mes_cuenta = 4294967295u;
  return c;
}

TEST(TextoConfig, ConfiguracionCompleta) {
  const std::string esperado =
      "{\n"
      "  \"nombre\": \"Taquería \\\"El Güero\\\" \\\\ 🌮\",\n"
      "  \"puerto\": 65535,\n"
      "  \"clave_hash\": \"pbkdf2$60000$00ff$abcd\",\n"
      "  \"tokens\": [\n"
      "    \"viejo\"\n"
      "  ],\n"
      "  \"aparatos\": [\n"
      "    {\n"
      "      \"id\": \"a1b2c3d4e5f6\",\n"
      "      \"nombre\": \"Barra\\tnorte\",\n"
      "      \"token_hash\": \"ff\",\n"
      "      \"creado\": 1717200000000,\n"
      "      \"visto\": -3,\n"
      "      \"aprobado\": true,\n"
      "      \"ip\": \"192.168.1.30\"\n"
      "    },\n"
      "    {\n"
      "      \"id\": \"0123456789ab\",\n"
      "      \"nombre\": \"Cocina\\n\\r\\b\\f\",\n"
      "      \"token_hash\": \"00\",\n"
      "      \"creado\": 0,\n"
      "      \"visto\": 0,\n"
      "      \"aprobado\": false,\n"
      "      \"ip\": \"\"\n"
      "    }\n"
      "  ],\n"
      "  \"nube\": {\n"
      "    \"url\": \"https://n.example\",\n"
      "    \"llave\": \"ll\",\n"
      "    \"correo\": \"dueño@x.mx\",\n"
      "    \"clave\": \"s\\u0001\\u001f\x7f\"\n"
      "  },\n"
      "  \"carpeta_respaldo\": \"/home/caja/Respaldos\",\n"
      "  \"bajada\": {\n"
      "    \"mesas\": -1,\n"
      "    \"ventas\": 1717200000123\n"
      "  },\n"
      "  \"bajada_id\": {\n"
      "    \"ventas\": \"2024-06-01T00:00:00.123Z|v-9\"\n"
      "  },\n"
      "  \"ultimo_borrado_bajado\": -9223372036854775808,\n"
      "  \"asistente_hecho\": true,\n"
      "  \"ip_preferida\": \"10.0.0.2\",\n"
      "  \"id_instalacion\": \"VL-ABCD-EFGH-JKMN-PQRS\",\n"
      "  \"panel\": {\n"
      "    \"activo\": true,\n"
      "    \"codigo_hash\": \"cd\",\n"
      "    \"secreto\": \"x\",\n"
      "    \"url\": \"https://p.example\"\n"
      "  },\n"
      "  \"actualizar_solo\": false,\n"
      "  \"super_hash\": \"pbkdf2$1$00$11\",\n"
      "  \"correo\": {\n"
      "    \"api_key\": \"re_123\",\n"
      "    \"remitente\": \"caja@x.mx\"\n"
      "  },\n"
      "  \"banxico_token\": \"\",\n"
      "  \"whatsapp_token\": \"wa\",\n"
      "  \"whatsapp_mes\": [\n"
      "    \"2024-06\",\n"
      "    4294967295\n"
      "  ]\n"
      "}";
  // Comparing the whole string means that a new, renamed or reordered member has to be changed
  // here and in the initial text as well.
  EXPECT_EQ(texto_config(completa()), esperado);
}

TEST(TextoConfig, ElLectorDevuelveLoEscrito) {
  // The two configurations cover unset and set options, empty and filled lists, and the extreme
  // numbers, so a member that the writer prints but the reader drops shows up as a difference.
  for (const Config& c : {config_inicial(), completa()}) {
    auto leida = leer_config(texto_config(c));
    ASSERT_TRUE(leida.has_value()) << leida.error().mensaje;
    EXPECT_EQ(*leida, c);
  }
}

TEST(TextoConfig, UnMiembroDesconocidoNoSeVuelveAEscribir) {
  // The three known members are enough for the reader to accept the text, and the others take
  // defaults. The unknown one is ignored, not refused, so a configuration that holds it still
  // loads.
  auto leida = leer_config(R"({"nombre":"N","puerto":1,"clave_hash":"","modo_antiguo":{"a":1}})");
  ASSERT_TRUE(leida.has_value()) << leida.error().mensaje;
  const std::string texto = texto_config(*leida);
  // Config has no place to keep unknown members, so loading and then saving a file drops them from
  // it.
  EXPECT_EQ(texto.find("modo_antiguo"), std::string::npos) << texto;
}

}  // namespace
}  // namespace velantro
