// GET and POST /api/actualizacion with a stand-in for the update task: the answers, the two
// refusals of a check now, the coalesced trigger, and a setting that cannot be saved.
#include "api/actualizacion.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "config/config.hpp"
#include "soporte/caja_prueba.hpp"

namespace velantro {
namespace {

using pruebas::CajaPrueba;
using pruebas::J;
using namespace std::chrono_literals;

// The tests compare whole JSON bodies with these texts, so a change of one letter or accent in the
// handler's refusals fails them.
constexpr std::string_view SOLO_INSTALADO = "Las actualizaciones solo funcionan en el programa instalado";
constexpr std::string_view TURNO_ABIERTO =
    "Primero cierra el turno: el programa nunca se actualiza con un turno abierto";

class Actualizacion : public CajaPrueba {
 protected:
  // Each test starts from config_inicial(), in memory only; the first test relies on its automatic
  // updates being on.
  Actualizacion() {
    h().config.con([](Config& c) { c = config_inicial(); });
  }
  Respuesta get() {
    auto p = peticion("GET", "/api/actualizacion");
    return api_actualizacion_get(hub(), p);
  }
  Respuesta post(std::string cuerpo) {
    auto p = peticion("POST", "/api/actualizacion", std::move(cuerpo));
    return api_actualizacion_post(hub(), p);
  }
  // Plays the update task by writing its state text under the lock. No thread runs, and the other
  // fields keep their values.
  void estado(std::string e) {
    h().actualizacion.con([&](EstadoActualizacion& a) { a.estado = std::move(e); });
  }
};

TEST_F(Actualizacion, SinTareaNoEstaDisponible) {
  Respuesta r = get();
  ASSERT_EQ(r.estado, 200u);
  EXPECT_EQ(pruebas::cuerpo_de(r), J(R"({"actualizacion": {"error": null, "estado": "no-disponible", "notas": null,
    "progreso": null, "ultimaRevision": 0, "versionNueva": null}, "actualizarSolo": true, "turnoAbierto": false,
    "version": ")" VELANTRO_VERSION R"("})"));
  // An empty object and a null setting both change nothing, so POST answers exactly what GET does.
  // A null ahora is a type error instead.
  EXPECT_EQ(post("{}").cuerpo, r.cuerpo);
  EXPECT_EQ(post(R"({"actualizarSolo": null})").cuerpo, r.cuerpo);
  EXPECT_EQ(post(R"({"ahora": null})").estado, 422u);
}

TEST_F(Actualizacion, ElAjusteSeGuardaAunqueLaRevisionSeRechace) {
  Respuesta r = post(R"({"ahora": true, "actualizarSolo": false})");
  // The setting is applied before the check is judged: with no task the check gets 409, yet the
  // new value stays in memory and on disk.
  EXPECT_EQ(r.estado, 409u);
  EXPECT_EQ(pruebas::cuerpo_de(r), pruebas::error_de(SOLO_INSTALADO));
  EXPECT_EQ(pruebas::cuerpo_de(get())["actualizarSolo"], false);
  EXPECT_FALSE(cargar_config(h().carpeta_datos).config.actualizar_solo);
  EXPECT_FALSE(h().revisar_ahora.tomar_si_hay());
}

TEST_F(Actualizacion, ConTurnoAbiertoOIlegibleNoSeRevisa) {
  estado("al-dia");
  guardar("turnos", "t1", J(R"({"id": "t1"})"));
  EXPECT_EQ(pruebas::cuerpo_de(post(R"({"ahora": true})")), pruebas::error_de(TURNO_ABIERTO));
  // With the table gone the shift cannot be read, and an unreadable shift counts as open. Both the
  // GET and the refusal must follow that rule.
  h().bd.con([](bd::Conexion& c) { ASSERT_TRUE(c.ejecutar("drop table turnos").has_value()); });
  EXPECT_EQ(pruebas::cuerpo_de(get())["turnoAbierto"], true);
  EXPECT_EQ(pruebas::cuerpo_de(post(R"({"ahora": true})")), pruebas::error_de(TURNO_ABIERTO));
  EXPECT_FALSE(h().revisar_ahora.tomar_si_hay());
}

// The task is busy with a check while two requests ask for one: it makes one more, not two.
TEST_F(Actualizacion, DosPeticionesMientrasRevisaDanUnaRevisionMas) {
  estado("buscando");
  std::promise<void> soltar;
  std::atomic<int> revisiones{0};
  std::atomic<bool> fin{false};
  std::thread tarea([&, ocupada = soltar.get_future()]() mutable {
    ocupada.wait();
    // The wait is cut to 20 ms so that the loop sees fin soon after it is set.
    while (!fin)
      if (h().revisar_ahora.esperar(20ms)) ++revisiones;
  });
  EXPECT_EQ(post(R"({"ahora": true})").estado, 200u);
  EXPECT_EQ(post(R"({"ahora": true})").estado, 200u);
  // The thread is released only after both requests were answered, so both triggers come before
  // its first wait. A queue would give two checks here, a flag gives one.
  soltar.set_value();
  std::this_thread::sleep_for(300ms);
  fin = true;
  // The join comes before the count is read and before the captured locals die. Nothing above it
  // may be an ASSERT, since leaving with a joinable thread ends the program.
  tarea.join();
  EXPECT_EQ(revisiones.load(), 1);
}

TEST_F(Actualizacion, SinGuardarElAjusteNoSePideRevision) {
  estado("al-dia");
  // A directory that is not empty stands where the temporary file would go, so the save fails. The
  // state is al-dia, so only that failure can explain the missing trigger.
  std::filesystem::create_directories(h().carpeta_datos / "caja.json.tmp" / "ocupado");
  Respuesta r = post(R"({"ahora": true, "actualizarSolo": false})");
  EXPECT_EQ(r.estado, 500u);
  EXPECT_TRUE(pruebas::cuerpo_de(r)["error"].get<std::string>().starts_with("No se pudo guardar la configuración: "));
  EXPECT_FALSE(h().revisar_ahora.tomar_si_hay());
}

}  // namespace
}  // namespace velantro
