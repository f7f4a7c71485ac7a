// GET /api/bitacora: the query record, the filters and the limit, and who may read the log.
#include "api/bitacora.hpp"

#include <gtest/gtest.h>

#include <string>

#include "soporte/caja_prueba.hpp"

namespace velantro {
namespace {

using namespace pruebas;

// A row expects either a filter or an error. When `error` is filled the test returns before
// looking at `filtro`, so those rows leave it as {}.
struct CasoConsulta {
  const char* nombre;
  const char* consulta;
  FiltroBitacora filtro;
  std::string error;  // non-empty: the reader's detail
};

class ConsultaBitacora : public ::testing::TestWithParam<CasoConsulta> {};

// Calls the query reader alone, without a request or a store. The error compared here is the bare
// detail; the sentence put in front of it in the HTTP answer is checked in
// UnaConsultaIlegibleEs400EnTextoPlano.
TEST_P(ConsultaBitacora, SeLeeComoElRegistro) {
  auto f = filtro_de_consulta(GetParam().consulta);
  if (!GetParam().error.empty()) {
    ASSERT_FALSE(f.has_value());
    EXPECT_EQ(f.error().mensaje, GetParam().error);
    return;
  }
  ASSERT_TRUE(f.has_value()) << f.error().mensaje;
  EXPECT_EQ(f->desde, GetParam().filtro.desde);
  EXPECT_EQ(f->hasta, GetParam().filtro.hasta);
  EXPECT_EQ(f->tipo, GetParam().filtro.tipo);
  EXPECT_EQ(f->limite, GetParam().filtro.limite);
}

// Decoding turns + into a space and %3A into a colon, while a broken escape such as %zz stays as
// typed. That is why a plus sign must arrive as %2B7 to read as 7. Keys are decoded before they
// are compared, so %64esde counts as a second desde. Repeating an unknown key is harmless. The
// reader keeps limite=-3 as it is, since the range is applied later by leer_bitacora; it refuses
// just what does not fit 64 bits, such as twenty nines.
INSTANTIATE_TEST_SUITE_P(
    Casos, ConsultaBitacora,
    ::testing::Values(
        CasoConsulta{"vacia", "", {}, ""},
        CasoConsulta{"todo",
                     "desde=2025-03-01&hasta=2025-03-31&tipo=cancelacion&limite=50",
                     {"2025-03-01", "2025-03-31", "cancelacion", 50},
                     ""},
        CasoConsulta{"decodificada",
                     "desde=2025-03-01T10%3A00&tipo=nota+de+caja%21",
                     {"2025-03-01T10:00", "", "nota de caja!", {}},
                     ""},
        CasoConsulta{"por_ciento_suelto", "tipo=100%&hasta=%zz", {"", "%zz", "100%", {}}, ""},
        CasoConsulta{"otras_claves_ignoradas", "zona=x&zona=y&limite=3", {"", "", "", 3}, ""},
        CasoConsulta{"pares_vacios", "&&limite=-3&", {"", "", "", -3}, ""},
        CasoConsulta{"mas_al_inicio", "limite=%2B7", {"", "", "", 7}, ""},
        CasoConsulta{"limite_vacio", "limite=", {}, "cannot parse integer from empty string"},
        CasoConsulta{"limite_sin_igual", "limite", {}, "cannot parse integer from empty string"},
        CasoConsulta{"limite_texto", "limite=diez", {}, "invalid digit found in string"},
        CasoConsulta{"limite_fraccion", "limite=1.5", {}, "invalid digit found in string"},
        CasoConsulta{"limite_solo_signo", "limite=-", {}, "invalid digit found in string"},
        CasoConsulta{"limite_enorme", "limite=99999999999999999999", {}, "number too large to fit in target type"},
        CasoConsulta{
            "limite_muy_negativo", "limite=-99999999999999999999", {}, "number too small to fit in target type"},
        CasoConsulta{"clave_repetida", "tipo=a&desde=x&tipo=b", {}, "duplicate field `tipo`"},
        CasoConsulta{"clave_codificada_repetida", "desde=a&%64esde=b", {}, "duplicate field `desde`"}),
    [](const auto& i) { return std::string(i.param.nombre); });

class Bitacora : public CajaPrueba {
 public:
  // The id is both the row key and a member of the stored JSON, because ids() reads it back from
  // the entry itself.
  void entrada(const std::string& id, const std::string& hora, const std::string& tipo = "nota") {
    guardar("bitacora", id, Json{{"id", id}, {"hora", hora}, {"tipo", tipo}});
  }
  // Goes straight to leer_bitacora, past the route and its access check, so the filter tests need
  // no session. The order of the result is kept, which lets the tests check sorting as well as
  // selection.
  std::vector<std::string> ids(const FiltroBitacora& f) {
    auto r = h().bd.con([&](bd::Conexion& c) { return leer_bitacora(c, f); });
    EXPECT_TRUE(r.has_value()) << r.error().mensaje;
    std::vector<std::string> v;
    // The expectation above does not stop the function, so a failed read must be skipped here; it
    // then yields an empty list beside the reported failure.
    if (r)
      for (const auto& e : *r) v.push_back(e.value("id", "?"));
    return v;
  }
  // Runs the handler directly, with `ip` as the caller's address. That address decides whether the
  // request counts as the till or as a device, and `extra` carries the session headers.
  Respuesta pedir(const std::string& consulta, std::string_view ip, Cabeceras extra = {}) {
    auto p = peticion("GET", "/api/bitacora?" + consulta, {}, ip, std::move(extra));
    return api_bitacora(hub(), p);
  }
};

TEST_F(Bitacora, FiltraPorHoraYTipoLoMasNuevoPrimero) {
  entrada("a", "2025-02-28T23:59:59.999Z");
  entrada("b", "2025-03-01T00:00:00.000Z", "cancelacion");
  entrada("c", "2025-03-01T18:04:05.123Z");
  entrada("d", "2025-03-02T08:00:00.000Z", "cancelacion");

  // No bound and no type: the four come back in the reverse of their stored order, newest first.
  EXPECT_EQ(ids({}), (std::vector<std::string>{"d", "c", "b", "a"}));
  // A bare date sorts before every entry of that day.
  EXPECT_EQ(ids({"2025-03-01", "", "", {}}), (std::vector<std::string>{"d", "c", "b"}));
  // The same text order makes `hasta` leave out the day it names: "2025-03-01" is a prefix of b's
  // hour and sorts before it, so even the entry at midnight is excluded.
  EXPECT_EQ(ids({"", "2025-03-01", "", {}}), (std::vector<std::string>{"a"}));
  // Together the two bounds cover 1 March alone: b and c lie between them, while d, at 08:00 on 2
  // March, sorts after the bare upper date.
  EXPECT_EQ(ids({"2025-03-01", "2025-03-02", "", {}}), (std::vector<std::string>{"c", "b"}));
  EXPECT_EQ(ids({"", "", "cancelacion", {}}), (std::vector<std::string>{"d", "b"}));
  // Two entries match the type, d and b; the limit of 1 keeps the newer.
  EXPECT_EQ(ids({"", "", "cancelacion", 1}), (std::vector<std::string>{"d"}));
  // A value is always bound, never spliced into the statement.
  EXPECT_TRUE(ids({"", "", "x' or '1'='1", {}}).empty());
}

TEST_F(Bitacora, ElLimiteSeAcotaDeUnoAVeinteMil) {
  h().bd.con([](bd::Conexion& c) {
    // One recursive statement writes b1 to b20005, five more than the ceiling, so a cut at 20000
    // is visible. The hour is padded to eight digits because it is compared as text: without the
    // zeros, 9 would sort after 10.
    ASSERT_TRUE(c.ejecutar("with recursive n(i) as (select 1 union all select i + 1 from n where i < 20005) "
                           "insert into bitacora (id, datos, actualizado) select 'b' || i, "
                           "json_object('id', 'b' || i, 'hora', printf('2025-03-01T%08d', i)), 0 from n")
                    .has_value());
  });
  struct Caso {
    std::optional<std::int64_t> limite;
    std::size_t cuantas;
  };
  // Values below 1 are raised to 1, a missing limit means 5000, and 20000 is the highest count
  // given: 50000 is lowered to it.
  for (const Caso& c : {Caso{0, 1}, Caso{-5, 1}, Caso{1, 1}, Caso{{}, 5000}, Caso{20000, 20000}, Caso{50000, 20000}}) {
    FiltroBitacora f;
    f.limite = c.limite;
    // The -999 appears just in the failure message, to mark the row that has no limit.
    EXPECT_EQ(ids(f).size(), c.cuantas) << c.limite.value_or(-999);
  }
  // The cut falls on the oldest entries: the highest numbers have the latest hours and are kept.
  EXPECT_EQ(ids({"", "", "", 2}), (std::vector<std::string>{"b20005", "b20004"}));
}

TEST_F(Bitacora, LaCajaLaVeSinSesionYUnAparatoSoloConAdministracion) {
  entrada("a", "2025-03-01T00:00:00.000Z");
  const Respuesta caja = pedir("", IP_CAJA);
  EXPECT_EQ(caja.estado, 200u);
  EXPECT_EQ(cuerpo_de(caja), J(R"({"entradas":[{"hora":"2025-03-01T00:00:00.000Z","id":"a","tipo":"nota"}]})"));

  // A live session is not enough from a tablet: this one holds a zone but no administration right,
  // and gets the same 403 as a request with no session.
  const Respuesta mesero = pedir("", IP_TABLETA, {{"x-sesion", sesion("e-1", "Luis", {"comedor"})}});
  EXPECT_EQ(mesero.estado, 403u);
  EXPECT_EQ(cuerpo_de(mesero), error_de("La bitácora se ve en Administración"));
  EXPECT_EQ(pedir("", IP_TABLETA).estado, 403u);

  EXPECT_EQ(pedir("", IP_TABLETA, {{"x-sesion", sesion_admin()}}).estado, 200u);
  // The table is keyed by the hash of the token, while the request header carries the token
  // itself.
  h().tokens_proveedor.con([&](auto& t) { t[sha256_hex("super-1")] = ahora.load() + 60'000; });
  EXPECT_EQ(pedir("", IP_TABLETA, {{"x-super", "super-1"}}).estado, 200u);
}

TEST_F(Bitacora, UnaConsultaIlegibleEs400EnTextoPlano) {
  // Refused before any right is looked at, as the query is read before the handler.
  const Respuesta r = pedir("limite=&tipo=x", IP_TABLETA);
  EXPECT_EQ(r.estado, 400u);
  EXPECT_EQ(r.cuerpo, "Failed to deserialize query string: cannot parse integer from empty string");
  ASSERT_NE(r.cabecera("content-type"), nullptr);
  // Searching backwards from position 0 can match just at the start, so this is a prefix test and
  // a charset may follow the type.
  EXPECT_EQ(r.cabecera("content-type")->rfind("text/plain", 0), 0u);
}

TEST_F(Bitacora, FallaDelAlmacenEs500) {
  h().bd.con([](bd::Conexion& c) { ASSERT_TRUE(c.ejecutar("drop table bitacora").has_value()); });
  // Asked from the till's address, so the access check passes and the failing table is what gets
  // answered.
  const Respuesta r = pedir("tipo=x", IP_CAJA);
  EXPECT_EQ(r.estado, 500u);
  EXPECT_EQ(cuerpo_de(r), error_de("no such table: bitacora"));
}

}  // namespace
}  // namespace velantro
