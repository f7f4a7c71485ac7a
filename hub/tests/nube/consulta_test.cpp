// The pull's query texts, its readers of rows and tombstones, and the client's failure classes:
// pure functions, as tables.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "comun/tiempo.hpp"
#include "nube/bajada.hpp"
#include "nube/cliente.hpp"

namespace velantro {
namespace {

using Bajada = std::map<std::string, std::int64_t>;
using BajadaId = std::map<std::string, std::string>;

constexpr std::string_view SELECCION = "mesas?select=id,datos,actualizado&";
// The id settles the order among rows with the same time. A page of 500 can end in the middle of
// such a group, and without the second key the next page could skip or repeat some of them.
constexpr std::string_view ORDEN = "&order=actualizado.asc,id.asc&limit=500";

// The expected query when resuming from a known row: anything later, or the same time with a
// greater id. Both arguments must arrive already percent-encoded, and the id with its encoded
// quotes, since they are joined as they are.
std::string llave(std::string_view t, std::string_view id) {
  return std::string(SELECCION) + "or=(actualizado.gt." + std::string(t) + ",and(actualizado.eq." + std::string(t) +
         ",id.gt." + std::string(id) + "))" + std::string(ORDEN);
}
// The expected query when only a time is known. The comparison is strict, so rows at exactly that
// time are not asked for again.
std::string desde(std::string_view t) {
  return std::string(SELECCION) + "actualizado=gt." + std::string(t) + std::string(ORDEN);
}

// Time zero, already encoded. The plus of the zone has to travel as %2B, because a bare one in a
// query can be read as a space.
constexpr std::string_view ORIGEN = "1970-01-01T00%3A00%3A00%2B00%3A00";

TEST(ConsultaTabla, FormasSegunLosCursores) {
  struct Caso {
    const char* nombre;
    Bajada bajada;
    BajadaId bajada_id;
    std::string esperada;
  };
  const std::string t = "2024-05-06T12%3A53%3A20.123456%2B00%3A00";
  // A usable cursor gives the form with time and id. One without a bar, or with nothing before it,
  // falls back to the time in milliseconds, and without that to ORIGEN. So do times that four year
  // digits cannot write: -62'167'219'200'001 is one millisecond before year 0, and
  // 253'402'300'800'000 is the first of year 10000. An id is quoted first and encoded second: a
  // quote becomes \" and then %5C%22.
  const Caso casos[] = {
      {"primera vez", {}, {}, desde(ORIGEN)},
      {"el ejemplo del cursor de llave",
       {},
       {{"mesas", "2024-05-06T12:53:20.123456+00:00|m-1"}},
       "mesas?select=id,datos,actualizado&or=(actualizado.gt.2024-05-06T12%3A53%3A20.123456%2B00%3A00,and(actualizado."
       "eq.2024-05-06T12%3A53%3A20.123456%2B00%3A00,id.gt.%22m-1%22))&order=actualizado.asc,id.asc&limit=500"},
      {"bajada en ms con fracción", {{"mesas", 1715000000123}}, {}, desde("2024-05-06T12%3A53%3A20.123%2B00%3A00")},
      {"bajada en segundos enteros", {{"mesas", 1715000000000}}, {}, desde("2024-05-06T12%3A53%3A20%2B00%3A00")},
      {"bajada antes del año 0", {{"mesas", -62'167'219'200'001}}, {}, desde(ORIGEN)},
      {"bajada después del 9999", {{"mesas", 253'402'300'800'000}}, {}, desde(ORIGEN)},
      {"cursor que empieza con |",
       {{"mesas", 1715000000000}},
       {{"mesas", "|m-1"}},
       desde("2024-05-06T12%3A53%3A20%2B00%3A00")},
      {"cursor sin |", {}, {{"mesas", "m-1"}}, desde(ORIGEN)},
      {"cursor de otra tabla", {}, {{"cuentas", "2024-05-06T12:53:20.123456+00:00|m-1"}}, desde(ORIGEN)},
      {"id con |: sólo parte el primero",
       {},
       {{"mesas", "2024-05-06T12:53:20.123456+00:00|a|b"}},
       llave(t, "%22a%7Cb%22")},
      {"id con comillas y diagonal inversa",
       {},
       {{"mesas", "2024-05-06T12:53:20.123456+00:00|a\"b\\"}},
       llave(t, "%22a%5C%22b%5C%5C%22")},
      {"id con % + & # espacio y coma",
       {},
       {{"mesas", "2024-05-06T12:53:20.123456+00:00|%+&# ,()"}},
       llave(t, "%22%25%2B%26%23%20%2C%28%29%22")},
      {"id no ASCII", {}, {{"mesas", "2024-05-06T12:53:20.123456+00:00|ñ"}}, llave(t, "%22%C3%B1%22")},
      {"id vacío", {}, {{"mesas", "2024-05-06T12:53:20.123456+00:00|"}}, llave(t, "%22%22")},
  };
  for (const Caso& c : casos) EXPECT_EQ(consulta_tabla("mesas", c.bajada, c.bajada_id), c.esperada) << c.nombre;
}

TEST(ConsultaBorrados, LlaveCompletaOHoraSola) {
  // Tombstones are ordered by three keys, since one time may cover several tables and several rows
  // of each.
  const std::string orden = "&order=hora.asc,tabla.asc,fila.asc&limit=500";
  EXPECT_EQ(consulta_borrados(0, {}),
            std::string("borrados?select=tabla,fila,hora&hora=gt.") + std::string(ORIGEN) + orden);
  // The cursor stored under mesas plays no part: tombstones look for their own entry, named
  // borrados, and otherwise use the time.
  EXPECT_EQ(consulta_borrados(1715000000123, {{"mesas", "x|y"}}),
            "borrados?select=tabla,fila,hora&hora=gt.2024-05-06T12%3A53%3A20.123%2B00%3A00" + orden);
  const std::string h = "2024-05-06T12%3A53%3A20.5%2B00%3A00";
  // Only the first two bars separate: the time, then mesas, and all the rest is the row, m|"1,
  // with its own bar kept. The filter goes one level deeper per key: later time, same time and
  // later table, same table and later row.
  EXPECT_EQ(consulta_borrados(0, {{"borrados", "2024-05-06T12:53:20.5+00:00|mesas|m|\"1"}}),
            "borrados?select=tabla,fila,hora&or=(hora.gt." + h + ",and(hora.eq." + h +
                ",tabla.gt.%22mesas%22),and(hora.eq." + h + ",tabla.eq.%22mesas%22,fila.gt.%22m%7C%5C%221%22))" +
                orden);
  // Without both separators, or without a time, the cursor is not used.
  for (std::string roto : {"2024-05-06T12:53:20+00:00|mesas", "|mesas|m"})
    EXPECT_EQ(consulta_borrados(0, {{"borrados", roto}}),
              std::string("borrados?select=tabla,fila,hora&hora=gt.") + std::string(ORIGEN) + orden)
        << roto;
}

TEST(EscaparConsulta, SoloQuedanLosNoReservados) {
  EXPECT_EQ(escapar_consulta(""), "");
  EXPECT_EQ(escapar_consulta("AZaz09-._~"), "AZaz09-._~");
  EXPECT_EQ(escapar_consulta(" #&()+,:\"%/?=\\|"), "%20%23%26%28%29%2B%2C%3A%22%25%2F%3F%3D%5C%7C");
  // Encoding works on bytes, not characters, so the euro sign gives three escapes, with
  // hexadecimal digits in capitals.
  EXPECT_EQ(escapar_consulta("\xE2\x82\xAC"), "%E2%82%AC");
  // This step only adds the quotes and puts a backslash before inner quotes and backslashes.
  // Percent-encoding is separate and comes after it.
  EXPECT_EQ(entre_comillas("a\"b\\c"), "\"a\\\"b\\\\c\"");
}

TEST(LeerFilaNube, AceptaSoloFilasLegibles) {
  struct Caso {
    const char* nombre;
    const char* elemento;
    std::optional<FilaNube> fila;
  };
  // The id and the time must be text, and the time must carry a zone; datos may be missing, which
  // reads as null, or be of another type. The milliseconds lose the last digits of .123456 and end
  // in 123, while the text keeps all six, the precision that the cursors above carry.
  const Caso casos[] = {
      {"completa", R"({"id":"m-1","datos":{"a":1},"actualizado":"2024-05-06T12:53:20.123456+00:00"})",
       FilaNube{"m-1", Json{{"a", 1}}, 1715000000123, "2024-05-06T12:53:20.123456+00:00"}},
      {"sin datos: null", R"({"id":"m-1","actualizado":"2024-05-06T12:53:20+00:00"})",
       FilaNube{"m-1", Json(), 1715000000000, "2024-05-06T12:53:20+00:00"}},
      {"datos de otro tipo", R"({"id":"m","datos":[1],"actualizado":"1970-01-01T00:00:00Z"})",
       FilaNube{"m", Json::array({1}), 0, "1970-01-01T00:00:00Z"}},
      {"no es objeto", R"(["m"])", std::nullopt},
      {"sin id", R"({"datos":{},"actualizado":"2024-05-06T12:53:20+00:00"})", std::nullopt},
      {"id numérico", R"({"id":5,"datos":{},"actualizado":"2024-05-06T12:53:20+00:00"})", std::nullopt},
      {"sin actualizado", R"({"id":"m","datos":{}})", std::nullopt},
      {"actualizado numérico", R"({"id":"m","datos":{},"actualizado":1715000000000})", std::nullopt},
      {"actualizado que no es fecha", R"({"id":"m","datos":{},"actualizado":"ayer"})", std::nullopt},
      {"actualizado sin zona", R"({"id":"m","datos":{},"actualizado":"2024-05-06T12:53:20"})", std::nullopt},
  };
  for (const Caso& c : casos) {
    auto f = leer_fila_nube(Json::parse(c.elemento));
    ASSERT_EQ(f.has_value(), c.fila.has_value()) << c.nombre;
    // Both sides agree that the row is unreadable, so there are no fields to compare.
    if (!f) continue;
    EXPECT_EQ(f->id, c.fila->id) << c.nombre;
    EXPECT_EQ(f->datos, c.fila->datos) << c.nombre;
    EXPECT_EQ(f->ms, c.fila->ms) << c.nombre;
    EXPECT_EQ(f->actualizado, c.fila->actualizado) << c.nombre;
  }
}

TEST(LeerBorrado, AceptaSoloLapidasLegibles) {
  auto b = leer_borrado(Json::parse(R"({"tabla":"mesas","fila":"m-1","hora":"2024-05-06T12:53:20.5+00:00"})"));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->tabla, "mesas");
  EXPECT_EQ(b->fila, "m-1");
  EXPECT_EQ(b->hora, 1715000000500);
  EXPECT_EQ(b->hora_texto, "2024-05-06T12:53:20.5+00:00");
  // In order: not an object, no table, a numeric row, no time, and a time that is not a date. One
  // bad field is enough to discard the whole tombstone.
  for (const char* malo : {R"("x")", R"({"fila":"m","hora":"2024-05-06T12:53:20Z"})",
                           R"({"tabla":"mesas","fila":1,"hora":"2024-05-06T12:53:20Z"})",
                           R"({"tabla":"mesas","fila":"m"})", R"({"tabla":"mesas","fila":"m","hora":"no"})"})
    EXPECT_FALSE(leer_borrado(Json::parse(malo))) << malo;
}

TEST(FechaEstricta, DistingueLoQueNoEsFechaDe1970) {
  EXPECT_EQ(ms_de_rfc3339("1970-01-01T00:00:00+00:00"), std::optional<std::int64_t>(0));
  // Digits beyond the millisecond are cut, not rounded: .999999 stays at 999 instead of moving on
  // to the next second.
  EXPECT_EQ(ms_de_rfc3339("2024-05-06T12:53:20.999999+00:00"), std::optional<std::int64_t>(1715000000999));
  // Before 1970 the cut still goes towards the past, giving -1. Cutting towards zero would turn
  // this instant into 1970 itself.
  EXPECT_EQ(ms_de_rfc3339("1969-12-31T23:59:59.9999Z"), std::optional<std::int64_t>(-1));
  // The strict reader returns nothing for these, while ms_de_fecha returns 0, which is also the
  // valid value of 1970. Code that must tell the two apart needs the strict one. The list includes
  // a day that does not exist, a missing zone and a point with no digits after it.
  for (const char* malo : {"", "basura", "2024-02-30T00:00:00Z", "2024-05-06T12:53:20", "2024-05-06T12:53:20.Z"}) {
    EXPECT_FALSE(ms_de_rfc3339(malo)) << malo;
    EXPECT_EQ(ms_de_fecha(malo), 0) << malo;
  }
}

TEST(ClasificarFallaNube, TransitoriasYRechazadas) {
  // Besides the 5xx answers, three 4xx ones count as passing: 401, 408 and 429. The other 4xx
  // tested below are refusals, where sending the same change again would not help.
  for (unsigned e : {401u, 408u, 429u, 500u, 503u, 599u}) {
    auto f = clasificar_falla_nube(e, "subir mesas");
    EXPECT_EQ(f.clase, ClaseFalla::transitoria) << e;
    EXPECT_EQ(f.mensaje, std::to_string(e) + ": subir mesas");
  }
  for (unsigned e : {400u, 403u, 404u, 409u, 422u, 499u})
    EXPECT_EQ(clasificar_falla_nube(e, "x").clase, ClaseFalla::rechazada) << e;
  EXPECT_EQ(clasificar_falla_nube(409, "subir mesas").mensaje, "409: subir mesas");
  // A redirect is never followed and never sets a change aside: the text is not the body's.
  for (unsigned e : {300u, 301u, 307u, 308u, 399u}) {
    auto f = clasificar_falla_nube(e, "upsert mesas: <html>");
    EXPECT_EQ(f.clase, ClaseFalla::transitoria) << e;
    EXPECT_EQ(f.mensaje, std::to_string(e) + ": redirección no seguida");
  }
}

TEST(SinDiagonalFinal, QuitaTodasLasDelFinal) {
  EXPECT_EQ(sin_diagonal_final("https://x.supabase.co//"), "https://x.supabase.co");
  EXPECT_EQ(sin_diagonal_final("https://x.supabase.co/a/"), "https://x.supabase.co/a");
  // Made only of slashes, the text is trimmed down to nothing, so the trimming has to stop at an
  // empty string.
  EXPECT_EQ(sin_diagonal_final("///"), "");
}

}  // namespace
}  // namespace velantro
