// The backup writer on the injected clock and zone: its name, its content, pruning, the
// scheduler's check, and writes that fail half-way.
#include "respaldos/respaldos.hpp"

#include <date/tz.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "bd/almacen.hpp"
#include "comun/archivos.hpp"
#include "soporte/caja_prueba.hpp"

namespace velantro {
namespace {

namespace fs = std::filesystem;
using pruebas::J;

// 2026-03-01T18:00:00Z is 12:00 in Mexico City.
constexpr std::string_view NOMBRE_AHORA = "respaldo-fonda-lupita-2026-03-01-1200.json";

// Each test gets a hub state with its own data folder and a clock, `ahora`, that the test moves by
// hand. Zone and business name are set here because both go into the file name: with the clock
// untouched a backup is called NOMBRE_AHORA. Programmed backups are not switched on, so the
// once-a-day interval and the default of 30 files apply until a test saves other settings.
class Respaldos : public pruebas::CajaPrueba {
 protected:
  Respaldos() {
    h().zona = date::locate_zone("America/Mexico_City");
    ajustes(J(R"({"negocio": {"nombreComercial": "Fonda Lupita"},
                  "facturacion": {"servicio": {"token": "tk-timbrado", "url": "https://t.example"}}})"));
  }
  // The write limit outlives a test, and one test below ends with it still set, so it is lifted
  // here whatever way the test ends.
  ~Respaldos() override { cortar_escrituras_tras(std::nullopt); }
  void ajustes(const Json& a) { guardar("ajustes", "unico", a); }
  fs::path carpeta() { return h().carpeta_datos / "respaldos"; }
  // Lists whatever the folder holds, foreign files and subfolders included, so that a leftover
  // temporary shows up in the comparisons. It sorts because directory_iterator promises no order,
  // and a missing folder gives an empty list.
  std::vector<std::string> archivos() {
    std::vector<std::string> v;
    if (!fs::exists(carpeta())) return v;
    for (const auto& e : fs::directory_iterator(carpeta())) v.push_back(e.path().filename().string());
    std::ranges::sort(v);
    return v;
  }
  // The unnamed stream closes at the end of the statement, so the file is complete for the next
  // line. The folder must exist already: ofstream does not create it and would fail without a
  // word.
  void tocar(const std::string& nombre) { std::ofstream(carpeta() / nombre) << "{}"; }
  // Uses EXPECT because ASSERT cannot return from a function that has a result. After a failure it
  // goes on with a null Json.
  Json leer_respaldo(const std::string& nombre) {
    auto t = leer_archivo(carpeta() / nombre);
    EXPECT_TRUE(t.has_value()) << nombre;
    auto j = t ? leer_json(*t) : std::nullopt;
    EXPECT_TRUE(j.has_value()) << nombre;
    return j.value_or(Json());
  }
  std::string meta(std::string_view k) {
    // A key without a value reads as "<ninguno>", so it cannot be mistaken for a stored empty
    // text.
    return h().bd.con([&](bd::Conexion& c) { return bd::leer_meta(c, k).value_or("<ninguno>"); });
  }
};

TEST(Slug, MinusculasLetrasYDigitosDeCualquierEscritura) {
  auto slug = [](const Json& nombre) { return slug_respaldo(Json{{"negocio", {{"nombreComercial", nombre}}}}); };
  // Each character that is neither letter nor digit becomes one hyphen, and runs are not joined:
  // the space and the # give "--".
  EXPECT_EQ(slug("Fonda ÑANDÚ #1 Café"), "fonda-ñandú--1-café");
  // Hyphens at the ends are trimmed, so the signs around the words leave no trace.
  EXPECT_EQ(slug("¡Hola Mundo!"), "hola-mundo");
  // A text made of signs alone gives an empty slug, not the default word. "restaurante" is for a
  // name that is missing or is not text, as in the next two cases.
  EXPECT_EQ(slug("¡¿…?!"), "");
  EXPECT_EQ(slug(5), "restaurante");
  EXPECT_EQ(slug_respaldo(Json::object()), "restaurante");
  EXPECT_EQ(slug("Ⅻ Ünïcode ٣"), "ⅻ-ünïcode-٣");
  // Cut to 200 bytes on a character boundary: a long name must not make every backup fail.
  std::string enes;
  for (int i = 0; i < 150; ++i) enes += "ñ";
  // Each ñ takes two bytes in UTF-8: 150 of them are 300 bytes, cut to 100 letters, exactly 200
  // bytes.
  EXPECT_EQ(slug(enes).size(), 200u);
  // This name has 201 bytes, and a cut at 200 would split the ñ. The whole letter goes, which
  // leaves 199 bytes.
  EXPECT_EQ(slug(std::string(199, 'a') + "ñ"), std::string(199, 'a'));
}

TEST(NombreRespaldo, FechaLocalDeLaZona) {
  const auto* mx = date::locate_zone("America/Mexico_City");
  // 2025-03-02T00:04:30Z
  EXPECT_EQ(nombre_respaldo("fonda", 1'740'873'870'000, mx), "respaldo-fonda-2025-03-01-1804.json");
  // An empty slug leaves two hyphens together. Just the first ten characters are compared, because
  // with a null zone the date is not tied to a known place.
  EXPECT_EQ(nombre_respaldo("", 1'740'873'870'000, nullptr).substr(0, 10), "respaldo--");
  // The date inside the file is in UTC, unlike the one in its name, and shows milliseconds when
  // there are some.
  EXPECT_EQ(fecha_respaldo(1'740'873'870'123), "2025-03-02T00:04:30.123+00:00");
}

TEST(NombreRespaldo, SoloLosNombresPropiosSonRespaldos) {
  // The date is the fixed-length ending before ".json", and what stands between it and "respaldo-"
  // is the slug, which may hold hyphens or be empty. "respaldo-2025-03-01-1804.json" lacks the
  // slug's own hyphen and is refused, while "respaldo--2025-03-01-1804.json" passes. Pruning
  // relies on this test to tell the hub's backups from other files.
  for (auto [nombre, fecha] : std::initializer_list<std::pair<std::string_view, std::string_view>>{
           {"respaldo-fonda-2025-03-01-1804.json", "2025-03-01-1804"},
           {"respaldo--2025-03-01-1804.json", "2025-03-01-1804"},
           {"respaldo-a-b-2025-03-01-1804.json", "2025-03-01-1804"},
           {"respaldo-2025-03-01-1804.json", ""},
           {"respaldo-x.txt", ""},
           {"respaldo-fonda-2025-03-01-18a4.json", ""},
           {"respaldo-fonda-2025-03-01-1804.json.bak", ""},
           {".escribiendo-respaldo-fonda-2025-03-01-1804.json", ""}}) {
    auto f = fecha_de_respaldo(nombre);
    EXPECT_EQ(f.value_or(""), fecha) << nombre;
  }
}

TEST(AjustesDeRespaldo, ConservarIntervaloYPeriodo) {
  // Adds the switch for programmed backups, without which both settings are ignored. The cases
  // that call J directly cover the switched-off state.
  auto con = [](const char* prog) {
    Json a = J(prog);
    a["funciones"] = {{"respaldoProgramado", true}};
    return a;
  };
  // Whole numbers from 0 up are brought into the range 3 to 365: 0 gives 3 and 400 gives 365. A
  // negative number, a fraction or a text is not a valid count and gives the default of 30.
  for (auto [prog, n] :
       std::initializer_list<std::pair<const char*, std::size_t>>{{R"({"respaldoProg": {"conservar": 0}})", 3},
                                                                  {R"({"respaldoProg": {"conservar": 3}})", 3},
                                                                  {R"({"respaldoProg": {"conservar": 10}})", 10},
                                                                  {R"({"respaldoProg": {"conservar": 400}})", 365},
                                                                  {R"({"respaldoProg": {"conservar": -5}})", 30},
                                                                  {R"({"respaldoProg": {"conservar": 10.5}})", 30},
                                                                  {R"({"respaldoProg": {"conservar": "10"}})", 30},
                                                                  {"{}", 30}})
    EXPECT_EQ(respaldos_a_conservar(con(prog)), n) << prog;
  // With programmed backups off, the stored 10 has no effect and the default applies.
  EXPECT_EQ(respaldos_a_conservar(J(R"({"respaldoProg": {"conservar": 10}})")), 30u);

  // Unlike the count, the interval accepts fractions and numeric text, and a negative value goes
  // to the minimum. That minimum is 360 ms, or 0.0001 hours; the maximum is 168 hours, a week, so
  // 1000 is cut to it.
  for (auto [prog, ms] :
       std::initializer_list<std::pair<const char*, double>>{{R"({"respaldoProg": {"cadaHoras": 0}})", 360},
                                                             {R"({"respaldoProg": {"cadaHoras": -2}})", 360},
                                                             {R"({"respaldoProg": {"cadaHoras": 1000}})", 168 * 3.6e6},
                                                             {R"({"respaldoProg": {"cadaHoras": "6"}})", 6 * 3.6e6},
                                                             {R"({"respaldoProg": {"cadaHoras": 1.5}})", 1.5 * 3.6e6},
                                                             {"{}", 6 * 3.6e6}})
    EXPECT_DOUBLE_EQ(intervalo_respaldo_ms(con(prog)), ms) << prog;
  // Switched off, the register is still backed up once a day.
  EXPECT_DOUBLE_EQ(intervalo_respaldo_ms(J(R"({"respaldoProg": {"cadaHoras": 1}})")), 86'400'000);

  EXPECT_TRUE(respaldo_vencido(1000, 2000, 1e9));  // stamped in the future: the clock was set back
  // The arguments are now, last backup and interval. An age equal to the interval is not due yet:
  // 1000 - 500 is 500, and one more millisecond, in the next case, makes it due.
  EXPECT_FALSE(respaldo_vencido(1000, 500, 500));
  EXPECT_TRUE(respaldo_vencido(1001, 500, 500));
  // The age 1 - INT64_MIN does not fit in 64 signed bits, so this stored value must count as very
  // old without a plain subtraction of the two integers.
  EXPECT_TRUE(respaldo_vencido(1, std::numeric_limits<std::int64_t>::min(), 1e9));

  // An optional plus sign and digits alone are accepted, and 0 rises to one second, since a period
  // of zero would check without pause. Anything else falls back to 600 s, including a number too
  // large to hold, which is not clamped.
  for (auto [v, s] : std::initializer_list<std::pair<const char*, long>>{{"+120", 120},
                                                                         {"1", 1},
                                                                         {"0", 1},
                                                                         {"-5", 600},
                                                                         {"diez", 600},
                                                                         {"1.5", 600},
                                                                         {"", 600},
                                                                         {"+", 600},
                                                                         {"99999999999999999999999", 600}})
    EXPECT_EQ(periodo_revision(std::string_view(v)).count(), s) << v;
  EXPECT_EQ(periodo_revision(std::nullopt).count(), 600);
}

TEST_F(Respaldos, ElArchivoLlevaElRegistroEntero) {
  guardar("productos", "p1", J(R"({"id": "p1", "precio": 10})"));
  guardar("productos", "p2", J(R"({"id": "p2", "precio": 20})"));
  guardar("cortes", "c1", J(R"({"id": "c1", "fecha": "2026-02-28"})"));
  // The later entry is stored first on purpose. The file must list b1 before b2, so its order
  // cannot be the order of insertion.
  guardar("bitacora", "b2", J(R"({"id": "b2", "hora": "2026-03-01T10:00:00.000Z", "tipo": "x"})"));
  guardar("bitacora", "b1", J(R"({"id": "b1", "hora": "2026-03-01T09:00:00.000Z", "tipo": "x"})"));
  auto r = hacer_respaldo(h());
  ASSERT_TRUE(r.has_value()) << r.error().mensaje;
  EXPECT_EQ(*r, (carpeta() / NOMBRE_AHORA).string());
  EXPECT_EQ(archivos(), std::vector<std::string>{std::string(NOMBRE_AHORA)});

  const std::string texto = *leer_archivo(*r);
  Json j = J(texto);
  // The file must match, byte for byte, the canonical text of its own content. This catches a
  // wrong separator or key order that a JSON parser would accept.
  EXPECT_EQ(texto, texto_canonico(j));
  EXPECT_EQ(j["automatico"], true);
  EXPECT_EQ(j["fecha"], "2026-03-01T18:00:00+00:00");
  EXPECT_EQ(j["formato"], "velantro-respaldo");
  EXPECT_EQ(j["negocio"], "Fonda Lupita");
  // The summary counts the products and cuts, and leaves out the settings and the log although
  // both are in the file.
  EXPECT_EQ(j["resumen"], J(R"({"cortes": 1, "productos": 2})"));
  EXPECT_EQ(j["version"], 1);
  EXPECT_EQ(j["registro"]["ajustes"]["facturacion"]["servicio"]["token"], "tk-timbrado");
  EXPECT_EQ(j["registro"]["bitacora"][0]["id"], "b1");
  EXPECT_EQ(j["registro"]["bitacora"][1]["id"], "b2");
  struct stat st {};
  ASSERT_EQ(::stat(r->c_str(), &st), 0);
  // Readable by its owner alone, because the file on disk keeps the stamping token unmasked, as
  // checked above.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A successful backup stores the clock in milliseconds. The scheduler's check compares this
  // value with the current time.
  EXPECT_EQ(meta("ultimo_respaldo"), std::to_string(pruebas::AHORA_PRUEBA));
}

TEST_F(Respaldos, SinAjustesNoHayRespaldo) {
  h().bd.con([](bd::Conexion& c) { ASSERT_TRUE(c.ejecutar("delete from ajustes").has_value()); });
  auto r = hacer_respaldo(h());
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().mensaje, "registro vacío");
  // The scheduler's path meets the same refusal and must not leave a file either.
  revisar_respaldo(h());
  EXPECT_TRUE(archivos().empty());
}

// Pruning goes by the date in the name, never deletes the file just written and never touches a
// file that is not one of ours, whatever the business was called.
TEST_F(Respaldos, PodarPorFechaConOtroNombreYArchivosAjenos) {
  ajustes(J(R"({"negocio": {"nombreComercial": "Fonda Lupita"}, "funciones": {"respaldoProgramado": true},
                "respaldoProg": {"conservar": 3}})"));
  // A folder with a valid backup name and an old date: pruning must neither delete it nor count
  // it. The call also creates the parent folder, which `tocar` needs.
  fs::create_directories(carpeta() / "respaldo-dir-2020-01-01-0000.json");
  tocar("respaldo-zzz-2026-01-01-1000.json");  // the oldest, though it sorts last by name
  tocar("respaldo-a-2026-02-01-1000.json");
  tocar("respaldo-b-2026-02-15-1000.json");
  tocar("respaldo-x.txt");
  tocar("respaldo-c-1999-01-01-0000.json.txt");
  // The new file makes four backups for a limit of three, so one goes: January's, the oldest by
  // date. The folder and the two .txt files are outside the count.
  ASSERT_TRUE(hacer_respaldo(h()).has_value());
  EXPECT_EQ(archivos(),
            (std::vector<std::string>{"respaldo-a-2026-02-01-1000.json", "respaldo-b-2026-02-15-1000.json",
                                      "respaldo-c-1999-01-01-0000.json.txt", "respaldo-dir-2020-01-01-0000.json",
                                      std::string(NOMBRE_AHORA), "respaldo-x.txt"}));

  // The clock set back: the new file is the oldest by its name, and still stays.
  ahora = 1'700'000'000'000;  // 2023-11-14
  // Now February 1, February 15, March 1 and the new 2023 file are four again. The oldest is the
  // one just written, which is exempt, so the next oldest, February 1, goes in its place.
  ASSERT_TRUE(hacer_respaldo(h()).has_value());
  const auto quedan = archivos();
  EXPECT_TRUE(std::ranges::find(quedan, "respaldo-fonda-lupita-2023-11-14-1613.json") != quedan.end());
  EXPECT_TRUE(std::ranges::find(quedan, "respaldo-a-2026-02-01-1000.json") == quedan.end());
}

TEST_F(Respaldos, UnaEscrituraCortadaNoDejaMedioRespaldo) {
  ASSERT_TRUE(hacer_respaldo(h()).has_value());
  const std::string completo = *leer_archivo(carpeta() / NOMBRE_AHORA);
  guardar("productos", "p9", J(R"({"id": "p9"})"));
  // The clock has not moved, so this backup has the same name as the finished one and would
  // replace it. The added product makes the new text different, which lets the last comparison
  // notice a replacement.
  cortar_escrituras_tras(40);
  EXPECT_FALSE(hacer_respaldo(h()).has_value());
  EXPECT_EQ(archivos(), std::vector<std::string>{std::string(NOMBRE_AHORA)});  // no temporary left either
  EXPECT_EQ(*leer_archivo(carpeta() / NOMBRE_AHORA), completo);
}

// A register many write pieces long: the file holds every entry once, in order, and a write cut
// in any piece (the first, the middle, the last byte) leaves the previous backup alone.
TEST_F(Respaldos, UnRespaldoDeMuchasPiezasEntero) {
  // The entries are one second apart and end at 10:49:59, so no two share an `hora`. With 100
  // bytes of text each they pass 300,000 bytes in all.
  constexpr int ENTRADAS = 3000;
  for (int i = 0; i < ENTRADAS; ++i)
    guardar("bitacora", fmt::format("b{:04}", i),
            Json{{"id", fmt::format("b{:04}", i)},
                 {"hora", fmt::format("2026-03-01T10:{:02}:{:02}.000Z", i / 60 % 60, i % 60)},
                 {"texto", std::string(100, 'x')}});
  ASSERT_TRUE(hacer_respaldo(h()).has_value());
  const std::string completo = *leer_archivo(carpeta() / NOMBRE_AHORA);
  ASSERT_GT(completo.size(), 300'000u);
  const Json j = J(completo);
  EXPECT_EQ(completo, texto_canonico(j));
  ASSERT_EQ(j["registro"]["bitacora"].size(), static_cast<std::size_t>(ENTRADAS));
  for (int i = 0; i < ENTRADAS; ++i)
    ASSERT_EQ(j["registro"]["bitacora"][static_cast<std::size_t>(i)]["id"], fmt::format("b{:04}", i));

  guardar("productos", "p9", J(R"({"id": "p9"})"));
  // With p9 added the new text is longer than `completo`, so even the last limit falls short of
  // its end and the write has to fail.
  for (std::size_t corte : {std::size_t{40}, completo.size() / 2, completo.size() - 1}) {
    cortar_escrituras_tras(corte);
    EXPECT_FALSE(hacer_respaldo(h()).has_value()) << corte;
    cortar_escrituras_tras(std::nullopt);
    EXPECT_EQ(archivos(), std::vector<std::string>{std::string(NOMBRE_AHORA)}) << corte;
    EXPECT_EQ(*leer_archivo(carpeta() / NOMBRE_AHORA), completo) << corte;
  }
}

TEST_F(Respaldos, DosALaVezDanArchivosCompletos) {
  for (int i = 0; i < 50; ++i)
    guardar("productos", fmt::format("p{}", i), Json{{"id", i}, {"nombre", std::string(2000, 'x')}});
  std::vector<std::thread> hilos;
  std::atomic<int> bien{0};
  for (int i = 0; i < 4; ++i)
    hilos.emplace_back([&, i] {
      // Names change by the minute and the shared clock moves while others write, so the threads
      // meet both cases: the same file name at once and different names side by side.
      ahora += i * 60'000;
      for (int k = 0; k < 3; ++k) bien += hacer_respaldo(h()).has_value();
    });
  for (auto& t : hilos) t.join();
  // Four threads with three backups each: all 12 must report success, even those that wrote over
  // the same name.
  EXPECT_EQ(bien.load(), 12);
  for (const auto& a : archivos()) {
    // A temporary has no valid backup name, so a leftover one fails here.
    ASSERT_TRUE(fecha_de_respaldo(a).has_value()) << a;
    EXPECT_EQ(leer_respaldo(a)["resumen"]["productos"], 50) << a;
  }
}

TEST_F(Respaldos, LaRevisionRespaldaCuandoTocaYPodaLotes) {
  h().bd.con([&](bd::Conexion& c) {
    // One millisecond past its lifetime, the smallest age that must be pruned.
    ASSERT_TRUE(bd::anotar_lote(c, "viejo", "", pruebas::AHORA_PRUEBA - bd::VIDA_LOTE_MS - 1).has_value());
    ASSERT_TRUE(bd::anotar_lote(c, "nuevo", "", pruebas::AHORA_PRUEBA).has_value());
  });
  revisar_respaldo(h());  // never backed up: due
  EXPECT_EQ(archivos().size(), 1u);
  // A read error is turned into a filled optional, so it counts as a batch still present and fails
  // the test. An error cannot pass for a pruned batch.
  EXPECT_EQ(h().bd.con([](bd::Conexion& c) {
    return bd::lote_aplicado(c, "viejo").value_or(std::optional<bd::LoteVisto>(bd::LoteVisto{})).has_value();
  }),
            false);
  // Here an error turns into an empty optional, because this batch is expected to remain. In both
  // checks a failed read gives the unwanted answer.
  EXPECT_EQ(
      h().bd.con([](bd::Conexion& c) { return bd::lote_aplicado(c, "nuevo").value_or(std::nullopt).has_value(); }),
      true);

  ahora += 3'600'000;  // an hour later: not due for a day
  revisar_respaldo(h());
  EXPECT_EQ(archivos().size(), 1u);

  // A stamp in the future (the clock was set back) counts as due at once.
  h().bd.con([](bd::Conexion& c) { ASSERT_TRUE(bd::guardar_meta(c, "ultimo_respaldo", "9999999999999").has_value()); });
  // The clock has moved an hour, so the name ends in 1300 and a second file appears. In the same
  // minute the first would have been replaced and the count would stay at 1.
  revisar_respaldo(h());
  EXPECT_EQ(archivos().size(), 2u);
  // The future stamp is replaced by the present time. If it stayed, each later check would find a
  // backup due.
  EXPECT_EQ(meta("ultimo_respaldo"), std::to_string(ahora.load()));
}

}  // namespace
}  // namespace velantro
