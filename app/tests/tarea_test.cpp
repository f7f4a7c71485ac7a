// The update task's cycles on a fake updater and clock: every outcome's status and next wait,
// and the order of the shift, backup and notice steps.
#include "main/actualizacion/tarea.hpp"

#include <gtest/gtest.h>

#include <deque>

namespace velantro::caja {
namespace {
using namespace std::chrono_literals;

// A scripted updater: each method first appends its own name to the bench's shared `pasos`, then
// returns whatever result the test stored beforehand. With the defaults there is no offer and the
// other steps succeed. `reiniciar` only records and returns, which the task sees as a restart that
// did not happen.
struct Falso final : Actualizador {
  Resultado<std::optional<Oferta>> revision = std::optional<Oferta>{};
  std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> trozos;
  Hecho descarga, verificacion, instalacion;
  // Borrowed from the Banco that owns this object and dereferenced without a check, so it must be
  // set before the first call; Banco's constructor does that.
  std::vector<std::string>* pasos = nullptr;
  std::function<void()> durante_descarga;

  Resultado<std::optional<Oferta>> revisar() override {
    pasos->push_back("revisar");
    return revision;
  }
  Hecho descargar(const Oferta&, const std::function<void(std::uint64_t, std::optional<std::uint64_t>)>& p) override {
    pasos->push_back("descargar");
    // Replays the scripted (received, total) pairs in order before the hook runs, so
    // `durante_descarga` sees the status as the last pair left it, with the download still
    // unfinished.
    for (auto [h, t] : trozos) p(h, t);
    if (durante_descarga) durante_descarga();
    return descarga;
  }
  Hecho verificar(const Oferta&) override {
    pasos->push_back("verificar");
    return verificacion;
  }
  void descartar() override { pasos->push_back("descartar"); }
  Hecho instalar() override {
    pasos->push_back("instalar");
    return instalacion;
  }
  void reiniciar() override { pasos->push_back("reiniciar"); }
};

Oferta oferta(std::optional<std::string> notas = "Arreglos") { return Oferta{"3.1.0", notas, "https://x/p", "firma"}; }

// Joins the fake updater, the status and the task's environment, recording calls to either side in
// one `pasos` list so their order can be compared. The lambdas capture `this` and `a.pasos` points
// at a member, so a Banco must stay where it was built: a copy would still write into the first
// one.
struct Banco {
  Guardado<EstadoActualizacion> estado;
  std::vector<std::string> pasos;
  std::vector<std::string> avisos;
  std::vector<EstadoActualizacion> vistos;  // the status at each step the task takes outside
  bool solo = true;
  std::deque<bool> turnos;  // one answer per hay_turno_abierto; the last one repeats
  Resultado<bool> vacio = false;
  Resultado<std::string> respaldo = std::string("/r/respaldo.json");
  std::int64_t reloj = 1'700'000'000'000;
  Falso a;
  EntornoTarea e;

  Banco() {
    estado.con([](EstadoActualizacion& s) { s.estado = "sin-revisar"; });
    a.pasos = &pasos;
    e.actualizar_solo = [this] { return solo; };
    e.hay_turno_abierto = [this] {
      pasos.push_back("turno");
      // With `turnos` empty no shift is open. With {false, true} the first call answers false and
      // the second true; the last entry is never popped, so later calls go on answering true.
      bool t = turnos.empty() ? false : turnos.front();
      if (turnos.size() > 1) turnos.pop_front();
      return t;
    };
    e.registro_vacio = [this] {
      pasos.push_back("vacio");
      return vacio;
    };
    e.hacer_respaldo = [this] {
      pasos.push_back("respaldo");
      return respaldo;
    };
    e.emitir_aviso = [this](std::string_view t) {
      pasos.push_back("aviso");
      avisos.emplace_back(t);
      // Copied inside the call, so it shows what the status already said at the moment the notice
      // went out; `vistos[i]` belongs to `avisos[i]`.
      vistos.push_back(estado.copia());
    };
    e.ahora = [this] { return reloj; };
    e.pausar = [this](std::chrono::seconds s) { pasos.push_back("pausa " + std::to_string(s.count())); };
    e.detenido = [] { return false; };
  }
  std::chrono::seconds ciclo(bool manual = false) { return ciclo_actualizacion(estado, e, a, manual); }
};

// An empty `error` demands that the status carry none, and `pasos` is compared whole, so an extra,
// missing or misplaced call fails the row.
struct Caso {
  std::string nombre;
  std::function<void(Banco&)> preparar;
  bool manual;
  std::string estado;
  std::chrono::seconds espera;
  std::optional<std::string> error;
  std::vector<std::string> pasos;
};

// The waits follow the outcome: 3600 s after an error, 21600 s when up to date or only announcing,
// 600 s while a shift is open. The shift is asked about up to three times, before the download,
// after the verification and after the pause, which is why {false, false, true} stops just short
// of `instalar`. Even a run in which every step succeeds ends in "error" here, because the fake
// `reiniciar` returns.
TEST(TareaActualizacion, CadaDesenlaceConSuEstadoYSuEspera) {
  const Error sin_red("No se pudo conectar con d.example:443");
  // clang-format off
  const std::vector<Caso> casos{
      {"revisión fallida", [&](Banco& b) { b.a.revision = fallo(sin_red); }, false, "error", 3600s,
       "No se pudo revisar (¿sin internet?): No se pudo conectar con d.example:443", {"revisar"}},
      {"al día", [](Banco&) {}, false, "al-dia", 21600s, std::nullopt, {"revisar"}},
      {"automática sin instalar sola", [](Banco& b) { b.a.revision = std::optional(oferta()); b.solo = false; }, false,
       "disponible", 21600s, std::nullopt, {"revisar"}},
      {"manual sin instalar sola instala", [](Banco& b) { b.a.revision = std::optional(oferta()); b.solo = false; },
       true, "error", 3600s, "No se pudo instalar: no se pudo reiniciar el programa",
       {"revisar", "turno", "descargar", "verificar", "turno", "vacio", "respaldo", "aviso", "pausa 3", "turno",
        "instalar", "reiniciar"}},
      {"turno abierto antes", [](Banco& b) { b.a.revision = std::optional(oferta()); b.turnos = {true}; }, false,
       "esperando-turno", 600s, std::nullopt, {"revisar", "turno"}},
      {"descarga fallida",
       [](Banco& b) {
         b.a.revision = std::optional(oferta());
         b.a.descarga = fallo("404 Not Found");
       },
       false, "error", 3600s, "No se pudo descargar: 404 Not Found", {"revisar", "turno", "descargar", "descartar"}},
      {"firma no válida",
       [](Banco& b) {
         b.a.revision = std::optional(oferta());
         // This message must not reach the status: the expected error is a fixed sentence about
         // the signature, unlike the download's, which carries the updater's own text.
         b.a.verificacion = fallo("la firma es de otra llave");
       },
       false, "error", 3600s, "No se pudo instalar: la firma del paquete no es válida",
       {"revisar", "turno", "descargar", "verificar", "descartar"}},
      {"turno abierto durante la descarga",
       [](Banco& b) { b.a.revision = std::optional(oferta()); b.turnos = {false, true}; }, false, "esperando-turno",
       600s, std::nullopt, {"revisar", "turno", "descargar", "verificar", "turno", "descartar"}},
      {"respaldo fallido",
       [](Banco& b) {
         b.a.revision = std::optional(oferta());
         b.respaldo = fallo("Permission denied");
       },
       false, "error", 3600s, "No se actualizó porque no se pudo hacer el respaldo previo: Permission denied",
       {"revisar", "turno", "descargar", "verificar", "turno", "vacio", "respaldo", "descartar"}},
      {"registro vacío: sin respaldo",
       [](Banco& b) {
         b.a.revision = std::optional(oferta());
         b.vacio = true;
         // Set to fail so that a wrong call would show twice: in `pasos` and as a backup error in
         // place of the restart one.
         b.respaldo = fallo("no debería llamarse");
       },
       false, "error", 3600s, "No se pudo instalar: no se pudo reiniciar el programa",
       {"revisar", "turno", "descargar", "verificar", "turno", "vacio", "aviso", "pausa 3", "turno", "instalar",
        "reiniciar"}},
      {"registro ilegible: se respalda y su fallo detiene",
       [](Banco& b) {
         b.a.revision = std::optional(oferta());
         // Not knowing whether the register is empty counts as not empty: the backup is still
         // tried, and it is the backup's error, not this one, that the status reports.
         b.vacio = fallo("database is locked");
         b.respaldo = fallo("disk I/O error");
       },
       false, "error", 3600s, "No se actualizó porque no se pudo hacer el respaldo previo: disk I/O error",
       {"revisar", "turno", "descargar", "verificar", "turno", "vacio", "respaldo", "descartar"}},
      {"turno abierto durante el respaldo o la pausa",
       [](Banco& b) { b.a.revision = std::optional(oferta()); b.turnos = {false, false, true}; }, false,
       "esperando-turno", 600s, std::nullopt,
       {"revisar", "turno", "descargar", "verificar", "turno", "vacio", "respaldo", "aviso", "pausa 3", "turno",
        "descartar"}},
      {"instalación fallida",
       [](Banco& b) {
         b.a.revision = std::optional(oferta());
         b.a.instalacion = fallo("No space left on device");
       },
       false, "error", 3600s, "No se pudo instalar: No space left on device",
       {"revisar", "turno", "descargar", "verificar", "turno", "vacio", "respaldo", "aviso", "pausa 3", "turno",
        "instalar", "descartar"}},
  };
  // clang-format on
  for (const auto& c : casos) {
    Banco b;
    c.preparar(b);
    const auto espera = b.ciclo(c.manual);
    const auto s = b.estado.copia();
    EXPECT_EQ(s.estado, c.estado) << c.nombre;
    EXPECT_EQ(espera, c.espera) << c.nombre;
    EXPECT_EQ(s.error, c.error) << c.nombre;
    EXPECT_EQ(b.pasos, c.pasos) << c.nombre;
    // Expected in every row, the failed check included: the time of the check is stored whatever
    // came of it.
    EXPECT_EQ(s.ultima_revision, b.reloj) << c.nombre;
    if (s.estado != "instalando") {
      EXPECT_FALSE(s.progreso) << c.nombre << ": progress only while it runs";
    }
  }
}

TEST(TareaActualizacion, LaVersionSeAnunciaYLasNotasSeBorranAlEstarAlDia) {
  Banco b;
  b.a.revision = std::optional(oferta());
  b.solo = false;
  b.ciclo();
  auto s = b.estado.copia();
  EXPECT_EQ(s.version_nueva, "3.1.0");
  EXPECT_EQ(s.notas, "Arreglos");
  b.a.revision = std::optional<Oferta>{};
  // Moves the clock so that the time check below fails if the second cycle leaves the first one's
  // time in place.
  b.reloj += 5000;
  b.ciclo();
  s = b.estado.copia();
  EXPECT_EQ(s.estado, "al-dia");
  EXPECT_FALSE(s.version_nueva);
  EXPECT_FALSE(s.notas);
  EXPECT_EQ(s.ultima_revision, b.reloj);
  // A failed check keeps the last offer it knew of and clears nothing but `error` at its start.
  b.a.revision = std::optional(oferta(std::nullopt));
  b.solo = false;
  b.ciclo();
  EXPECT_FALSE(b.estado.copia().notas);
  b.a.revision = fallo("sin red");
  b.ciclo();
  EXPECT_EQ(b.estado.copia().version_nueva, "3.1.0");
  b.a.revision = std::optional<Oferta>{};
  b.ciclo();
  EXPECT_FALSE(b.estado.copia().error);
}

TEST(TareaActualizacion, ProgresoAvisoEInstalacion) {
  Banco b;
  b.a.revision = std::optional(oferta());
  std::vector<std::optional<std::uint8_t>> progresos;
  // The last pair would be 150 %, and the status is held at 100. The hook runs once, after all
  // four pairs, so `progresos` has that single value.
  b.a.trozos = {{0, 1000}, {333, 1000}, {1000, 1000}, {1500, 1000}};
  b.a.durante_descarga = [&] { progresos.push_back(b.estado.copia().progreso); };
  b.ciclo();
  EXPECT_EQ(progresos, (std::vector<std::optional<std::uint8_t>>{100}));
  ASSERT_EQ(b.avisos.size(), 1u);
  EXPECT_EQ(
      b.avisos[0],
      "⬆️ La caja principal se está actualizando a la versión 3.1.0. Vuelve a conectarse sola en un minuto.");
  EXPECT_EQ(b.vistos[0].estado, "instalando");
  EXPECT_EQ(b.vistos[0].progreso, 100);

  // Without a total the value stays 0 until the install.
  Banco sin_total;
  sin_total.a.revision = std::optional(oferta());
  sin_total.a.trozos = {{10, std::nullopt}, {5000, std::nullopt}};
  sin_total.a.durante_descarga = [&] {
    EXPECT_EQ(sin_total.estado.copia().estado, "descargando");
    EXPECT_EQ(sin_total.estado.copia().progreso, 0);
  };
  sin_total.ciclo();
  // The 100 comes from the move to installing, not from the bytes; `at` makes a missing notice
  // fail the test instead of reading past the end.
  EXPECT_EQ(sin_total.vistos.at(0).progreso, 100);
  // A total of zero counts as one byte.
  Banco cero;
  cero.a.revision = std::optional(oferta());
  cero.a.trozos = {{0, 0}};
  cero.a.durante_descarga = [&] { EXPECT_EQ(cero.estado.copia().progreso, 0); };
  cero.ciclo();
}

TEST(TareaActualizacion, ElBucleEsperaSesentaSegundosYLuegoLoQueDiceCadaCiclo) {
  Banco b;
  b.a.revision = fallo("sin red");
  std::vector<std::int64_t> esperas;
  // What each wait returns: whether the next cycle is manual. The list also ends the loop: wait
  // 60, cycle, wait 3600, cycle, wait 3600, and now it is empty, so `detenido` stops the loop
  // before a third cycle. `detenido` must be asked after each wait, since `front()` needs an
  // entry.
  std::deque<bool> manual{false, true, false};
  b.e.esperar = [&](std::chrono::seconds s) {
    esperas.push_back(s.count());
    b.reloj += s.count() * 1000;
    bool m = manual.front();
    manual.pop_front();
    return m;
  };
  b.e.detenido = [&] { return manual.empty(); };
  b.solo = false;
  revisar_actualizaciones(b.estado, b.e, b.a);
  EXPECT_EQ(esperas, (std::vector<std::int64_t>{60, 3600, 3600}));
  EXPECT_EQ(b.pasos, (std::vector<std::string>{"revisar", "revisar"}));
  // The manual cycle (after POST with `ahora`) installs whatever the setting says.
  Banco m;
  m.a.revision = std::optional(oferta());
  m.solo = false;
  // Here these are the answers of `esperar`, not of `hay_turno_abierto`: the first cycle is
  // automatic and stops at the offer, the second is manual and downloads, and the third wait
  // empties the list and ends the loop. Hence exactly one "descargar".
  std::deque<bool> turnos{false, true, false};
  m.e.esperar = [&](std::chrono::seconds) {
    bool r = turnos.front();
    turnos.pop_front();
    return r;
  };
  m.e.detenido = [&] { return turnos.empty(); };
  revisar_actualizaciones(m.estado, m.e, m.a);
  EXPECT_EQ(std::count(m.pasos.begin(), m.pasos.end(), "descargar"), 1);
}

}  // namespace
}  // namespace velantro::caja
