/*
 * Checks how a JSON request body becomes a typed value or a ready refusal. `leer_cuerpo` receives
 * the request and a converter, here `registro_de_json`, which reads the members one after another
 * and passes on the first error. The table runs through the stages: a wrong content type gives
 * 415, text that does not parse gives 400, and JSON of the wrong shape gives 422. Refusals are
 * plain text whose wording is part of what is checked. Separate tests look at the values delivered
 * and at the encoding of the error text.
 */
#include "http/cuerpo_json.hpp"

#include <gtest/gtest.h>

#include "comun/texto.hpp"
#include "soporte/estado_prueba.hpp"

namespace velantro {
namespace {

// A sample target with one member for each kind of reader used below: a required text and an
// optional text, list and boolean.
struct Registro {
  std::string codigo;
  std::optional<std::string> zona;
  std::optional<std::vector<std::string>> lista;
  std::optional<bool> bandera;
};

// Members are read in a fixed order and the first failure is returned, so that order decides which
// error is reported when several members are wrong. The name given to `Campos::de` appears in the
// refusal of a non-object as "expected struct Registro".
Resultado<Registro> registro_de_json(const Json& j) {
  auto c = Campos::de(j, "Registro");
  if (!c) return fallo(c.error());
  auto codigo = c->texto("codigo");
  if (!codigo) return fallo(codigo.error());
  auto zona = c->texto_opcional("zona");
  if (!zona) return fallo(zona.error());
  auto lista = c->textos_opcional("lista");
  if (!lista) return fallo(lista.error());
  auto bandera = c->booleano_opcional("bandera");
  if (!bandera) return fallo(bandera.error());
  // Each dereference removes only the result layer. For the optional members what remains is still
  // an optional, so a null or absent member arrives as empty.
  return Registro{*codigo, *zona, *lista, *bandera};
}

struct Caso {
  const char* nombre;
  const char* tipo;  // Content-Type (nullptr: none)
  const char* cuerpo;
  unsigned estado;    // 0: read
  const char* texto;  // whole refusal text, or its beginning when `prefijo`
  bool prefijo = false;
};

// The type check accepts parameters, any letter case and a "+json" suffix, but "application/+json"
// is refused because nothing stands before the suffix. Parse failures are matched by prefix only,
// since the rest is the parser's own wording. For shape errors the full text is compared,
// including the offending value, as in "integer `1234`".
const Caso CASOS[] = {
    {"Bien", "application/json", R"({"codigo":"1234"})", 0, ""},
    {"TipoConParametros", "application/json; charset=utf-8", R"({"codigo":"1234"})", 0, ""},
    {"TipoMayusculas", "Application/JSON", R"({"codigo":"1234"})", 0, ""},
    {"TipoSufijoJson", "application/vnd.velantro+json", R"({"codigo":"1234"})", 0, ""},
    {"MiembrosDeMasSeIgnoran", "application/json", R"({"codigo":"1","otro":[1,{"x":2}]})", 0, ""},
    {"OpcionalesNulos", "application/json", R"({"codigo":"1","zona":null,"lista":null,"bandera":null})", 0, ""},
    {"SinTipo", nullptr, R"({"codigo":"1234"})", 415, "Expected request with `Content-Type: application/json`"},
    {"TextoPlano", "text/plain", R"({"codigo":"1234"})", 415, "Expected request with `Content-Type: application/json`"},
    {"SoloSufijo", "application/+json", R"({"codigo":"1234"})", 415,
     "Expected request with `Content-Type: application/json`"},
    {"OtroTipoJson", "text/json", R"({"codigo":"1234"})", 415,
     "Expected request with `Content-Type: application/json`"},
    {"NoEsJson", "application/json", "{codigo: 1}", 400, "Failed to parse the request body as JSON: ", true},
    {"Vacio", "application/json", "", 400, "Failed to parse the request body as JSON: ", true},
    {"BasuraDespues", "application/json", R"({"codigo":"1"} x)", 400,
     "Failed to parse the request body as JSON: ", true},
    {"FaltaRequerido", "application/json", R"({"zona":"comedor"})", 422,
     "Failed to deserialize the JSON body into the target type: missing field `codigo`"},
    {"TipoEquivocado", "application/json", R"({"codigo":1234})", 422,
     "Failed to deserialize the JSON body into the target type: invalid type: integer `1234`, expected a string"},
    {"OpcionalTipoEquivocado", "application/json", R"({"codigo":"1","zona":true})", 422,
     "Failed to deserialize the JSON body into the target type: invalid type: boolean `true`, expected a string"},
    {"ElementoTipoEquivocado", "application/json", R"({"codigo":"1","lista":["a",2.5]})", 422,
     "Failed to deserialize the JSON body into the target type: invalid type: floating point `2.5`, expected a "
     "string"},
    {"ListaNoEsLista", "application/json", R"({"codigo":"1","lista":"a"})", 422,
     "Failed to deserialize the JSON body into the target type: invalid type: string \"a\", expected a sequence"},
    {"NoEsObjeto", "application/json", R"(["1234"])", 422,
     "Failed to deserialize the JSON body into the target type: invalid type: sequence, expected struct Registro"},
    {"Repetido", "application/json", R"({"codigo":"1","codigo":"2"})", 422,
     "Failed to deserialize the JSON body into the target type: duplicate field `codigo`"},
};

class Cuerpos : public ::testing::TestWithParam<Caso> {};

TEST_P(Cuerpos, LeeORechazaConTextoPlano) {
  const auto& c = GetParam();
  Cabeceras cab;
  // A null type sends no header at all, which is a different case from a header with an unsuitable
  // value.
  if (c.tipo) cab.emplace_back("content-type", c.tipo);
  Peticion p = pruebas::EstadoPrueba::peticion("POST", "/api/x", "127.0.0.1", cab, c.cuerpo);
  auto r = leer_cuerpo<Registro>(p, registro_de_json);
  if (c.estado == 0) {
    ASSERT_TRUE(r.has_value()) << r.error().cuerpo;
    // Accepted cases stop here; LosValoresLlegan checks what the members contain.
    return;
  }
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().estado, c.estado);
  ASSERT_NE(r.error().cabecera("content-type"), nullptr);
  EXPECT_EQ(*r.error().cabecera("content-type"), "text/plain; charset=utf-8");
  if (c.prefijo) {
    EXPECT_TRUE(r.error().cuerpo.starts_with(c.texto)) << r.error().cuerpo;
    // The strict comparison demands some detail after the fixed prefix, so a bare prefix fails.
    EXPECT_GT(r.error().cuerpo.size(), std::string_view(c.texto).size()) << "the reader's detail follows";
  } else {
    EXPECT_EQ(r.error().cuerpo, c.texto);
  }
}

INSTANTIATE_TEST_SUITE_P(Todos, Cuerpos, ::testing::ValuesIn(CASOS), [](const auto& i) { return i.param.nombre; });

TEST(Cuerpos, LosValoresLlegan) {
  Peticion p =
      pruebas::EstadoPrueba::json("/api/x", Json{{"codigo", " 12 "}, {"lista", {"a", "b"}}, {"bandera", false}});
  auto r = leer_cuerpo<Registro>(p, registro_de_json);
  ASSERT_TRUE(r.has_value());
  // The surrounding spaces must survive: reading a text does not trim it.
  EXPECT_EQ(r->codigo, " 12 ");
  EXPECT_FALSE(r->zona.has_value());
  EXPECT_EQ(r->lista, (std::vector<std::string>{"a", "b"}));
  // An empty optional does not equal false, so this also proves that the member was read and not
  // taken as absent.
  EXPECT_EQ(r->bandera, false);
}

// The reader's detail quotes the body's own bytes: those that are not UTF-8 come out as U+FFFD,
// as the answer's label promises.
TEST(Cuerpos, ElDetalleDeUnCuerpoIlegibleEsUtf8) {
  // 0xFF never occurs in UTF-8, and 0xC3 opens a two-byte sequence that the closing quote breaks
  // off. The body is thus unreadable, and its error text would quote invalid bytes if they were
  // passed through.
  Peticion p = pruebas::EstadoPrueba::peticion("POST", "/api/x", "127.0.0.1", {{"content-type", "application/json"}},
                                               "{\"codigo\":\"a\xFF\xC3\"}");
  auto r = leer_cuerpo<Registro>(p, registro_de_json);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().estado, 400u);
  std::string_view resto = r.error().cuerpo;
  while (!resto.empty()) {
    const std::size_t n = largo_utf8(resto);
    // Zero means that no valid character starts here. Stopping at once also keeps the loop from
    // running forever, because removing zero bytes would make no progress.
    ASSERT_GT(n, 0u) << "byte no UTF-8 en: " << r.error().cuerpo;
    resto.remove_prefix(n);
  }
  // Finding the replacement character right after "a" shows that the bad byte was replaced and not
  // dropped.
  EXPECT_NE(r.error().cuerpo.find("a\xEF\xBF\xBD"), std::string::npos) << r.error().cuerpo;
}

}  // namespace
}  // namespace velantro
