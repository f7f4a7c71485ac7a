// The log entries the rules write inside a batch's transaction.
#include "reglas/bitacora.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "bd/sqlite.hpp"
#include "soporte/registro_prueba.hpp"

namespace velantro {
namespace {

using namespace pruebas;

// The employees are saved before the batch's transaction opens, so what a test writes afterwards
// belongs to that transaction and lasts only if confirmar runs. ctx gathers the rows the rules
// add, and its fixed clock lets ids and times be compared exactly.
class EntradasDeBitacora : public RegistroPrueba {
 protected:
  void SetUp() override {
    RegistroPrueba::SetUp();
    // Saved with B before A, so a session listed as A, B cannot owe its order to insertion. ea and
    // ea2 share a name to show that repeated names collapse into one.
    guardar("empleados", "eb", R"({"nombre":"B"})");
    guardar("empleados", "ea", R"({"nombre":"A"})");
    guardar("empleados", "ea2", R"({"nombre":"A"})");
    guardar("empleados", "sin-nombre", R"({"nombre":""})");
    guardar("empleados", "em2", R"({"nombre":"Mesero Dos"})");
    guardar("empleados", "ed", R"({"nombre":"Dueña Rosa"})");
    ctx.reloj = [] { return HORA_LOTE; };
    auto t = bd::Transaccion::iniciar(c);
    ASSERT_TRUE(t.has_value()) << t.error().mensaje;
    tx.emplace(std::move(*t));
  }
  // An empty por or turno stands for nothing sent: turnoId is then null, and por falls to the
  // session or, without one, to a dash.
  Hecho anotar(std::string_view tipo, std::string_view sujeto, std::string_view por = "", std::string_view turno = "",
               const Json& extra = Json()) {
    return anotar_bitacora(c, ctx, tipo, sujeto, por, "Canceló productos de una cuenta (p. ej. Taco)", turno, extra);
  }
  // Sees rows the open transaction has not committed yet, so tests may count before confirmar.
  std::int64_t entradas() { return entero("select count(*) from bitacora"); }
  void confirmar() {
    auto r = tx->confirmar();
    ASSERT_TRUE(r.has_value()) << r.error().mensaje;
  }

  ContextoLote ctx;
  // Optional because it is filled only once SetUp has begun the transaction; as a derived member
  // it is destroyed before anything the base fixture holds.
  std::optional<bd::Transaccion> tx;
};

TEST_F(EntradasDeBitacora, EntradaSinAutorNiSesion) {
  ASSERT_TRUE(anotar("cancelacion", "cu1").has_value());
  ASSERT_EQ(ctx.filas_extra.size(), 1u);
  const auto& [tabla, f] = ctx.filas_extra.front();
  EXPECT_EQ(tabla, "bitacora");
  EXPECT_FALSE(f.antes.has_value());
  const std::string prefijo = "b-caja-1700000000000-";
  // The last six characters differ between entries, so only their length and their lowercase hex
  // alphabet are checked.
  ASSERT_EQ(f.id.size(), prefijo.size() + 6);
  EXPECT_EQ(f.id.substr(0, prefijo.size()), prefijo);
  EXPECT_EQ(f.id.find_first_not_of("0123456789abcdef", prefijo.size()), std::string::npos);
  Json sin_id = f.datos;
  sin_id.erase("id");
  // The raw string uses the delimiter J because the text itself contains a closing parenthesis
  // followed by a quote, which would end a plain raw string early.
  EXPECT_EQ(texto_canonico(sin_id),
            R"({"datos":{"cuentaId":"cu1"},"hora":"2023-11-14T22:13:20.000Z","origen":"caja","por":"—","sesion":[],)"
            R"J("texto":"Canceló productos de una cuenta (p. ej. Taco)","tipo":"cancelacion","turnoId":null})J");
  EXPECT_EQ(f.datos["id"], f.id);
  confirmar();
  auto guardada = leer("bitacora", f.id);
  ASSERT_TRUE(guardada.has_value());
  EXPECT_TRUE(json_iguales(*guardada, f.datos));
  EXPECT_EQ(entero("select actualizado from bitacora"), HORA_LOTE);
}

struct CasoAutor {
  const char* nombre;
  // A set iterates in id order whatever the literal says: {"eb", "ea"} gives ea first.
  std::set<std::string> empleados;
  const char* por;
  const char* esperado_por;
  const char* esperada_sesion;
  const char* esperado_id = "";    // porId; "" absent
  const char* esperado_dijo = "";  // dijo; "" absent
};

class AutorDeEntrada : public EntradasDeBitacora, public ::testing::WithParamInterface<CasoAutor> {};

TEST_P(AutorDeEntrada, PorYSesion) {
  ctx.credenciales.empleados = GetParam().empleados;
  ASSERT_TRUE(anotar("descuento", "cu1", GetParam().por).has_value());
  ASSERT_EQ(ctx.filas_extra.size(), 1u);
  const Json& e = ctx.filas_extra.front().second.datos;
  EXPECT_EQ(e["por"], GetParam().esperado_por);
  EXPECT_EQ(texto_canonico(e["sesion"]), GetParam().esperada_sesion);
  // The entry is const, so a missing member cannot be created by indexing; contains is asked first
  // and absence is compared as an empty text.
  EXPECT_EQ(e.contains("porId") ? e["porId"] : Json(""), GetParam().esperado_id);
  EXPECT_EQ(e.contains("dijo") ? e["dijo"] : Json(""), GetParam().esperado_dijo);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Casos, AutorDeEntrada,
    ::testing::Values(
        CasoAutor{"dos_sesiones_ordenadas", {"eb", "ea"}, "", "A", R"(["A","B"])", "ea"},
        // The device names someone outside its session: the entry names the session, keeps what was said.
        CasoAutor{"autor_ajeno", {"eb", "ea"}, "Pepe", "A", R"(["A","B"])", "ea", "Pepe"},
        CasoAutor{"la_duena_por_un_mesero", {"em2"}, "Dueña Rosa", "Mesero Dos", R"(["Mesero Dos"])", "em2", "Dueña Rosa"},
        // Spellings of a session name are that employee, written as stored.
        CasoAutor{"otra_grafia", {"eb", "ea"}, "  b ", "B", R"(["A","B"])", "eb"},
        CasoAutor{"espacios_mayusculas_acentos", {"em2", "ed"}, "MESERO   DÓS", "Mesero Dos",
                  R"(["Dueña Rosa","Mesero Dos"])", "em2"},
        CasoAutor{"nombres_repetidos_una_vez", {"ea", "ea2"}, "", "A", R"(["A"])", "ea"},
        CasoAutor{"sin_nombre_o_inexistente", {"sin-nombre", "nadie"}, "", "—", "[]"},
        // No session employee (the main register without a login): what was sent.
        CasoAutor{"sin_sesion", {}, "Pepe", "Pepe", "[]"}),
    [](const auto& info) { return std::string(info.param.nombre); });
// clang-format on

TEST_F(EntradasDeBitacora, TurnoYDatosExtra) {
  // The extra members are laid over the default datos, so the sent cuentaId "otra" replaces "cu1"
  // and folio is added beside it.
  ASSERT_TRUE(anotar("reapertura", "cu1", "", "t1", J(R"({"folio":7,"cuentaId":"otra"})")).has_value());
  const Json& e = ctx.filas_extra.front().second.datos;
  EXPECT_EQ(e["turnoId"], "t1");
  EXPECT_EQ(texto_canonico(e["datos"]), R"({"cuentaId":"otra","folio":7})");
}

// The key is type plus subject. Of four calls the second repeats cancelacion on cu1: it still
// succeeds but adds nothing, which leaves three entries.
TEST_F(EntradasDeBitacora, UnaVezPorTipoYCuentaEnElLote) {
  ASSERT_TRUE(anotar("cancelacion", "cu1").has_value());
  ASSERT_TRUE(anotar("cancelacion", "cu1").has_value());
  ASSERT_TRUE(anotar("descuento", "cu1").has_value());
  ASSERT_TRUE(anotar("cancelacion", "cu2").has_value());
  EXPECT_EQ(ctx.filas_extra.size(), 3u);
  EXPECT_EQ(entradas(), 3);
}

// A failed insert that leaves the transaction open is dropped: the batch goes on without the
// entry, and the key is not tried again in the same batch.
TEST_F(EntradasDeBitacora, InsercionFallidaSeDescartaYLaClaveQueda) {
  // Written inside the same transaction as a witness: it must survive when only the entry is
  // dropped.
  guardar("mesas", "m1", "{}");
  // raise(abort) undoes the failing statement alone and leaves the transaction open, which is the
  // case where the entry may be dropped.
  ejecutar("create temp trigger no_bitacora before insert on bitacora begin select raise(abort, 'no'); end");
  ASSERT_TRUE(anotar("cancelacion", "cu1").has_value());
  EXPECT_TRUE(ctx.filas_extra.empty());
  EXPECT_FALSE(c.en_autocommit());
  // With the trigger gone a second insert would succeed, so the list staying empty shows that the
  // key was remembered.
  ejecutar("drop trigger no_bitacora");
  ASSERT_TRUE(anotar("cancelacion", "cu1").has_value());
  EXPECT_TRUE(ctx.filas_extra.empty());
  confirmar();
  EXPECT_EQ(entradas(), 0);
  EXPECT_TRUE(leer("mesas", "m1").has_value());
}

// A failure after which SQLite has rolled the transaction back is not dropped.
TEST_F(EntradasDeBitacora, FallaQueTerminaLaTransaccionNoSeDescarta) {
  guardar("mesas", "m1", "{}");
  // raise(rollback) ends the whole transaction, so going on would lose the batch's earlier writes
  // while reporting success.
  ejecutar("create temp trigger no_bitacora before insert on bitacora begin select raise(rollback, 'sin lugar'); end");
  auto r = anotar("cancelacion", "cu1");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().mensaje, "sin lugar");
  ASSERT_TRUE(ctx.transaccion_perdida.has_value());
  EXPECT_TRUE(c.en_autocommit());
  EXPECT_FALSE(leer("mesas", "m1").has_value());
  // Nothing else is attempted on a transaction that is gone (the rollback took the trigger too).
  ejecutar("drop trigger if exists no_bitacora");
  // Another type, so the once-per-batch key cannot explain the refusal. The connection is now in
  // autocommit, where an insert would be kept on its own.
  EXPECT_FALSE(anotar("descuento", "cu1").has_value());
  EXPECT_EQ(entradas(), 0);
}

TEST_F(EntradasDeBitacora, TransaccionTerminadaAntesDeEscribirNoDejaLaEntradaSuelta) {
  guardar("mesas", "m1", "{}");
  // The hook ends the transaction just before the entry is written. An insert made after that
  // would commit by itself, outside any batch, so the call must fail and leave no row.
  ctx.antes_de_descartable = [](bd::Conexion& con) { (void)con.ejecutar("ROLLBACK"); };
  auto r = anotar("cancelacion", "cu1");
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(ctx.filas_extra.empty());
  EXPECT_EQ(entradas(), 0);
  EXPECT_FALSE(leer("mesas", "m1").has_value());
}

}  // namespace
}  // namespace velantro
