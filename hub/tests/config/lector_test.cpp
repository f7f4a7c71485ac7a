// The strict reader of caja.json: what makes a file damaged and what a missing member becomes.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "config/config.hpp"

namespace velantro {
namespace {

// A valid file holding only the required members, with one member replaced, removed (value
// nullptr) or added per entry. Values are raw JSON text.
std::string archivo(std::vector<std::pair<std::string, const char*>> cambios = {}) {
  // These three members are the whole required set, each held as raw JSON text, which is why the
  // texts carry their own inner quotes and the port has none. With no changes the result is
  // {"nombre":"Caja","puerto":8765,"clave_hash":""}.
  std::vector<std::pair<std::string, std::string>> miembros = {
      {"nombre", "\"Caja\""}, {"puerto", "8765"}, {"clave_hash", "\"\""}};
  // Entries are applied in order, and a replaced member moves to the end, so the cases also vary
  // the order of the members. Two entries with one name leave only the last, so this helper cannot
  // write a member twice at the top level; the case that needs that spells out its whole text.
  for (const auto& [clave, valor] : cambios) {
    std::erase_if(miembros, [&](const auto& m) { return m.first == clave; });
    // A nullptr leaves the member out, while the text "null" writes a JSON null. The two are
    // different cases for the reader: {"puerto", nullptr} tests a missing port and {"puerto",
    // "null"} a null one.
    if (valor) miembros.emplace_back(clave, valor);
  }
  std::string s = "{";
  for (std::size_t i = 0; i < miembros.size(); ++i) {
    if (i) s += ",";
    // Neither the name nor the value is escaped or checked, which lets a case put in text of the
    // wrong type or form. A new case must bring its own quotes around a JSON string.
    s += "\"" + miembros[i].first + "\":" + miembros[i].second;
  }
  return s + "}";
}

// What the reader must give for archivo() with no changes, so the name and port here have to
// change together with the ones there. The other members stay as Config constructs them, which
// makes each comparison with this value a check of the defaults too.
Config minima() {
  Config c;
  c.nombre = "Caja";
  c.puerto = 8765;
  return c;
}

// The name becomes the last part of the test's name, so it must be unique within its list and hold
// only letters, digits and underscores. The text is an owning string because archivo() returns a
// temporary that a plain pointer would outlive.
struct CasoDanado {
  const char* nombre;
  std::string texto;
};

// Kept apart from ArchivoLeido because the two check opposite results. Both are instantiated under
// the prefix Config, and the fixture name tells them apart, as in
// Config/ArchivoDanado.NoSeLee/sin_nombre.
class ArchivoDanado : public testing::TestWithParam<CasoDanado> {};

// Only the refusal is checked, not its message, so a case shows something only if its text has a
// single fault. That is why most cases change one member of a valid file.
TEST_P(ArchivoDanado, NoSeLee) {
  auto r = leer_config(GetParam().texto);
  EXPECT_FALSE(r.has_value()) << GetParam().texto;
}

// The number cases sit just outside each range: 65536 for the port, one past either end of int64,
// and 4294967296 for the uint32 count. Form counts as well as value: 8765.0 and 1e3 are refused
// although both are whole numbers within range. The cut text is the first 23 of 47 characters,
// {"nombre":"Caja","puert, so it ends inside a member name.
INSTANTIATE_TEST_SUITE_P(
    Config, ArchivoDanado,
    testing::Values(
        // Required members
        CasoDanado{"sin_nombre", archivo({{"nombre", nullptr}})},
        CasoDanado{"sin_puerto", archivo({{"puerto", nullptr}})},
        CasoDanado{"sin_clave_hash", archivo({{"clave_hash", nullptr}})},
        CasoDanado{"panel_sin_activo", archivo({{"panel", R"({"codigo_hash":"ab"})"}})},
        CasoDanado{"nube_sin_clave", archivo({{"nube", R"({"url":"u","llave":"l","correo":"c"})"}})},
        CasoDanado{"correo_sin_remitente", archivo({{"correo", R"({"api_key":"k"})"}})},
        CasoDanado{"aparato_sin_creado",
                   archivo({{"aparatos", R"([{"id":"a1b2c3d4e5f6","nombre":"Barra","token_hash":"00"}])"}})},
        CasoDanado{"aparato_sin_id", archivo({{"aparatos", R"([{"nombre":"B","token_hash":"00","creado":1}])"}})},
        // null where the tables do not allow it
        CasoDanado{"nombre_nulo", archivo({{"nombre", "null"}})},
        CasoDanado{"puerto_nulo", archivo({{"puerto", "null"}})},
        CasoDanado{"tokens_nulo", archivo({{"tokens", "null"}})},
        CasoDanado{"aparatos_nulo", archivo({{"aparatos", "null"}})},
        CasoDanado{"panel_nulo", archivo({{"panel", "null"}})},
        CasoDanado{"bajada_nulo", archivo({{"bajada", "null"}})},
        CasoDanado{"actualizar_solo_nulo", archivo({{"actualizar_solo", "null"}})},
        CasoDanado{"id_instalacion_nulo", archivo({{"id_instalacion", "null"}})},
        CasoDanado{"whatsapp_mes_nulo", archivo({{"whatsapp_mes", "null"}})},
        CasoDanado{"token_nulo", archivo({{"tokens", R"(["t",null])"}})},
        CasoDanado{"aparato_nulo", archivo({{"aparatos", "[null]"}})},
        CasoDanado{"visto_nulo",
                   archivo({{"aparatos", R"([{"id":"a","nombre":"B","token_hash":"0","creado":1,"visto":null}])"}})},
        CasoDanado{"url_de_nube_nula", archivo({{"nube", R"({"url":null,"llave":"l","correo":"c","clave":"k"})"}})},
        CasoDanado{"cursor_nulo", archivo({{"bajada", R"({"ventas":null})"}})},
        // Wrong types
        CasoDanado{"nombre_numero", archivo({{"nombre", "5"}})},
        CasoDanado{"puerto_texto", archivo({{"puerto", "\"8765\""}})},
        CasoDanado{"clave_hash_booleano", archivo({{"clave_hash", "false"}})},
        CasoDanado{"tokens_texto", archivo({{"tokens", "\"t\""}})},
        CasoDanado{"token_numero", archivo({{"tokens", R"(["t",1])"}})},
        CasoDanado{"aparatos_objeto", archivo({{"aparatos", "{}"}})},
        CasoDanado{"aprobado_texto",
                   archivo({{"aparatos", R"([{"id":"a","nombre":"B","token_hash":"0","creado":1,"aprobado":"si"}])"}})},
        CasoDanado{"nube_texto", archivo({{"nube", "\"https://x\""}})},
        CasoDanado{"carpeta_respaldo_numero", archivo({{"carpeta_respaldo", "5"}})},
        CasoDanado{"bajada_con_texto", archivo({{"bajada", R"({"ventas":"1"})"}})},
        CasoDanado{"bajada_id_con_numero", archivo({{"bajada_id", R"({"ventas":1})"}})},
        CasoDanado{"asistente_hecho_entero", archivo({{"asistente_hecho", "1"}})},
        CasoDanado{"panel_activo_texto", archivo({{"panel", R"({"activo":"true"})"}})},
        // Integers: whole, plain and in range
        CasoDanado{"puerto_con_fraccion", archivo({{"puerto", "8765.0"}})},
        CasoDanado{"puerto_exponente", archivo({{"puerto", "1e3"}})},
        CasoDanado{"puerto_negativo", archivo({{"puerto", "-1"}})},
        CasoDanado{"puerto_65536", archivo({{"puerto", "65536"}})},
        CasoDanado{"borrado_fraccion", archivo({{"ultimo_borrado_bajado", "1.5"}})},
        CasoDanado{"borrado_sobre_int64", archivo({{"ultimo_borrado_bajado", "9223372036854775808"}})},
        CasoDanado{"borrado_bajo_int64", archivo({{"ultimo_borrado_bajado", "-9223372036854775809"}})},
        CasoDanado{"creado_exponente",
                   archivo({{"aparatos", R"([{"id":"a","nombre":"B","token_hash":"0","creado":1E12}])"}})},
        CasoDanado{"cursor_con_fraccion", archivo({{"bajada", R"({"ventas":17.25})"}})},
        // whatsapp_mes is exactly [text, uint32]
        CasoDanado{"mes_un_elemento", archivo({{"whatsapp_mes", R"(["2024-06"])"}})},
        CasoDanado{"mes_tres_elementos", archivo({{"whatsapp_mes", R"(["2024-06",3,0])"}})},
        CasoDanado{"mes_vacio", archivo({{"whatsapp_mes", "[]"}})},
        CasoDanado{"mes_objeto", archivo({{"whatsapp_mes", R"({"mes":"2024-06","cuenta":3})"}})},
        CasoDanado{"mes_al_reves", archivo({{"whatsapp_mes", R"([3,"2024-06"])"}})},
        CasoDanado{"mes_cuenta_negativa", archivo({{"whatsapp_mes", R"(["2024-06",-1])"}})},
        CasoDanado{"mes_cuenta_sobre_uint32", archivo({{"whatsapp_mes", R"(["2024-06",4294967296])"}})},
        CasoDanado{"mes_cuenta_nula", archivo({{"whatsapp_mes", R"(["2024-06",null])"}})},
        // The text as a whole
        CasoDanado{"miembro_dos_veces", R"({"nombre":"A","puerto":1,"clave_hash":"","nombre":"B"})"},
        CasoDanado{"miembro_de_panel_dos_veces", archivo({{"panel", R"({"activo":true,"activo":false})"}})},
        CasoDanado{"texto_despues", archivo() + " {}"},
        CasoDanado{"cortado", archivo().substr(0, archivo().size() / 2)}, CasoDanado{"vacio", ""},
        CasoDanado{"lista", "[" + archivo() + "]"}, CasoDanado{"nulo", "null"}),
    [](const auto& info) { return std::string(info.param.nombre); });

// The expected value is a plain function pointer, so minima and lambdas without captures both fit,
// and a lambda that captures would not compile. It is called when the test runs, not when the
// cases are registered.
struct CasoLeido {
  const char* nombre;
  std::string texto;
  Config (*esperado)();
};

class ArchivoLeido : public testing::TestWithParam<CasoLeido> {};

TEST_P(ArchivoLeido, DaLaConfiguracion) {
  auto r = leer_config(GetParam().texto);
  // This must be an ASSERT, since the next line dereferences the result, which needs a value. The
  // streamed error is evaluated only when the assertion fails, which is when there is one to read.
  ASSERT_TRUE(r.has_value()) << r.error().mensaje << "\n" << GetParam().texto;
  // Comparing the whole configuration, not just the members a case names, also catches a value
  // that lands in the wrong member.
  EXPECT_EQ(*r, GetParam().esperado()) << GetParam().texto;
}

// These are the counterparts of the refused cases: null is accepted for six members, an unknown
// member is skipped whatever it holds, and whitespace may surround the object while other text may
// not.
INSTANTIATE_TEST_SUITE_P(
    Config, ArchivoLeido,
    testing::Values(
        // Missing optional members take their defaults (actualizar_solo true, the panel of a new
        // configuration, an empty WhatsApp month).
        CasoLeido{"solo_requeridos", archivo(), minima},
        CasoLeido{"nulos_permitidos",
                  archivo({{"nube", "null"},
                           {"carpeta_respaldo", "null"},
                           {"ip_preferida", "null"},
                           {"correo", "null"},
                           {"banxico_token", "null"},
                           {"whatsapp_token", "null"}}),
                  minima},
        CasoLeido{"miembro_desconocido", archivo({{"sucursal", R"({"x":[1,null,2.5]})"}}), minima},
        CasoLeido{"espacio_alrededor", " \n\t" + archivo() + "\r\n ", minima},
        CasoLeido{"en_otro_orden",
                  R"({"whatsapp_mes":["2024-06",3],"clave_hash":"h","actualizar_solo":false,"puerto":80,"nombre":"N"})",
                  [] {
                    // Starts from a bare Config instead of minima() because the text gives its own
                    // value for all three required members. The two-element array ["2024-06",3] is
                    // split over two fields, the month and its count.
                    Config c;
                    c.nombre = "N";
                    c.puerto = 80;
                    c.clave_hash = "h";
                    c.actualizar_solo = false;
                    c.whatsapp_mes_clave = "2024-06";
                    c.whatsapp_mes_cuenta = 3;
                    return c;
                  }},
        CasoLeido{"aparato_sin_opcionales",
                  archivo({{"aparatos", R"([{"creado":-5,"token_hash":"ff","nombre":"Barra","id":"a1b2c3d4e5f6"}])"}}),
                  [] {
                    // The device's members come in reverse order and without visto or aprobado,
                    // which are optional. A negative creado is accepted: the value has to be an
                    // integer, not a plausible time.
                    Config c = minima();
                    // Designated initializers must follow the order in which the struct declares
                    // its members, whatever order the JSON uses. Those not named keep their
                    // defaults.
                    c.aparatos.push_back({.id = "a1b2c3d4e5f6", .nombre = "Barra", .token_hash = "ff", .creado = -5});
                    return c;
                  }},
        CasoLeido{"panel_solo_activo", archivo({{"panel", R"({"activo":true})"}}),
                  [] {
                    // activo is the one member a panel object must have. The refused case
                    // panel_sin_activo gives codigo_hash without it.
                    Config c = minima();
                    c.panel.activo = true;
                    return c;
                  }},
        CasoLeido{"textos_vacios_en_nube", archivo({{"nube", R"({"url":"","llave":"","correo":"","clave":""})"}}),
                  [] {
                    Config c = minima();
                    // An object with four empty texts passes because its members are all there;
                    // leaving out clave, as nube_sin_clave does, makes the file damaged.
                    c.nube = ConfigNube{};
                    return c;
                  }},
        CasoLeido{"limites_de_enteros",
                  archivo({{"puerto", "65535"},
                           {"ultimo_borrado_bajado", "-9223372036854775808"},
                           {"bajada", R"({"ventas":9223372036854775807,"mesas":-0})"},
                           {"whatsapp_mes", R"(["",4294967295])"}}),
                  [] {
                    // Each number is the last one that fits, so together with the refused
                    // neighbours these cases fix both sides of the limit: 65535 is read and 65536
                    // is not.
                    Config c = minima();
                    c.puerto = 65535;
                    // Taken from numeric_limits because C++ reads -9223372036854775808 as a minus
                    // applied to a literal that is too large for int64.
                    c.ultimo_borrado_bajado = std::numeric_limits<std::int64_t>::min();
                    // The text writes -0 for mesas, which counts as a plain integer and gives 0.
                    c.bajada = {{"ventas", std::numeric_limits<std::int64_t>::max()}, {"mesas", 0}};
                    c.whatsapp_mes_cuenta = 4294967295u;
                    return c;
                  }},
        CasoLeido{"puerto_cero", archivo({{"puerto", "0"}}),
                  [] {
                    Config c = minima();
                    // Zero is the lower end of the accepted range; -1 is among the refused cases.
                    c.puerto = 0;
                    return c;
                  }},
        CasoLeido{"anulables_con_valor",
                  archivo({{"carpeta_respaldo", R"("/respaldos")"},
                           {"ip_preferida", R"("192.168.1.20")"},
                           {"correo", R"({"remitente":"caja@x.mx","api_key":"k","otro":1})"},
                           {"banxico_token", R"("b")"},
                           {"whatsapp_token", R"("")"},
                           {"bajada_id", R"({"ventas":"2024-06-01T00:00:00Z|v1"})"}}),
                  [] {
                    // The correo object carries an extra member, otro, so unknown members are
                    // skipped inside nested objects as well as at the top level.
                    Config c = minima();
                    c.carpeta_respaldo = "/respaldos";
                    c.ip_preferida = "192.168.1.20";
                    c.correo = ConfigCorreo{.api_key = "k", .remitente = "caja@x.mx"};
                    c.banxico_token = "b";
                    c.whatsapp_token = "";
                    // bajada_id maps names to texts and bajada maps them to integers. Each refuses
                    // the other's type, as bajada_con_texto and bajada_id_con_numero show.
                    c.bajada_id = {{"ventas", "2024-06-01T00:00:00Z|v1"}};
                    return c;
                  }}),
    [](const auto& info) { return std::string(info.param.nombre); });

}  // namespace
}  // namespace velantro
