// EstadoHub: everything the hub keeps in memory while it runs. Fixed members are set once by
// the start-up and read without a lock; every other member sits behind its own lock.
// Lock order: the database lock before the configuration lock; locks are not re-entrant.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "bd/operaciones.hpp"
#include "bd/sqlite.hpp"
#include "comun/canal.hpp"
#include "comun/ejecutor.hpp"
#include "comun/envio_tcp.hpp"
#include "comun/guardado.hpp"
#include "comun/json.hpp"
#include "comun/tiempo.hpp"
#include "comun/verificador.hpp"
#include "config/config.hpp"
#include "estado/servicios.hpp"
#include "estado/tipos.hpp"
#include "http/http.hpp"
#include "http/saliente.hpp"
#include "identidad/boleto.hpp"
#include "identidad/identidad.hpp"
#include "reglas/grupo_lotes.hpp"

namespace date {
class time_zone;
}

namespace velantro {

class ArbolWeb;        // the embedded web tree (http/archivos_web.hpp)
class ColasServicios;  // estado/colas_servicios.hpp
class Ejecucion;       // the runtime: I/O threads, worker pool, background tasks (arranque/arranque.hpp)
struct FuenteRed;      // where the computer's own addresses come from (acceso/lan.hpp)

struct EstadoActualizacion {
  std::string estado = "no-disponible";
  std::optional<std::string> version_nueva;
  std::optional<std::string> notas;
  std::optional<std::string> error;
  std::int64_t ultima_revision = 0;
  std::optional<std::uint8_t> progreso;
};
// {"error","estado","notas","progreso","ultimaRevision","versionNueva"}, absent ones null.
Json estado_actualizacion_json(const EstadoActualizacion& e);

struct EstadoPanel {
  std::int64_t ultimo_envio = 0;
  std::optional<std::string> error;
  bool mirando = false;
};

// A one-permit wake-up: a notification while nobody waits is kept (at most one).
class Disparador {
 public:
  void notificar();
  // Waits until notified or the time passes; true when woken by a notification.
  template <class Rep, class Period>
  bool esperar(std::chrono::duration<Rep, Period> d) {
    std::unique_lock<std::mutex> l(m_);
    bool ok = cv_.wait_for(l, d, [&] { return permiso_; });
    permiso_ = false;
    return ok;
  }
  bool tomar_si_hay();

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool permiso_ = false;
};

struct EstadoHub;
using Hub = std::shared_ptr<EstadoHub>;

// What POST /api/ops hands a committed batch to, after its "ops" broadcast: the kitchen tickets
// and the antifraud follow-up. Empty members are the hub's own steps; tests put fakes here.
struct PasosLote {
  std::function<void(const Hub&, std::span<const Operacion>)> imprimir_comandas;
  std::function<void(const Hub&, std::span<const Operacion>)> seguir_antifraude;
};

struct EstadoHub {
  // Fixed for the whole run.
  std::filesystem::path carpeta_datos;
  std::filesystem::path carpeta_web;
  std::shared_ptr<const ArbolWeb> archivos_web;
  std::optional<std::uint16_t> puerto_forzado;
  std::string llave_publica;
  std::string id_instalacion;
  LlaveFirma llave_firma;
  std::shared_ptr<Canal> canal;
  Reloj reloj;                                             // the clock of every rule and expiry; injectable for tests
  const date::time_zone* zona = nullptr;                   // the local time zone of hour rules; none: this computer's
  std::shared_ptr<const FuenteRed> fuente_red;             // none: this computer's adapters
  OpcionesWs opciones_ws;                                  // websocket liveness and queue; shorter in tests
  ServiciosHub servicios;                                  // VELANTRO_* reads, limits and CA of the outside services
  saliente::Conexiones conexiones_timbrado;                // the stamping relay's kept connections
  LlavesBoleto llaves_boleto = llaves_boleto_proveedor();  // the vendor's service-ticket keys

  // Each behind its own lock.
  Guardado<bd::Conexion> bd;
  Guardado<Config> config;
  Guardado<std::map<std::string, SesionEmp>> sesiones;
  Guardado<std::map<std::string, std::int64_t>> permisos;
  Guardado<std::map<std::string, std::int64_t>> tokens_proveedor;
  Guardado<std::map<std::string, std::int64_t>> invitaciones;
  Guardado<std::map<std::pair<std::string, std::string>, Intento>> intentos;
  Guardado<std::map<std::string, std::string>> conexiones;
  Guardado<std::map<std::string, Visto>> vistos;
  Guardado<std::optional<std::string>> error_nube;
  Guardado<std::optional<std::string>> problema;
  Guardado<EstadoPanel> estado_panel;
  Guardado<EstadoActualizacion> actualizacion;
  Disparador revisar_ahora;
  std::mutex respaldo_en_curso;  // held by the one backup being written
  std::mutex turno_enlace;       // held by the one pairing whose key or invitation is being checked
  Guardado<bool> nube_en_linea;
  Guardado<PasosLote> pasos_lote;
  Guardado<CuentaAvisos> avisos_antifraude;
  GrupoLotes grupo_lotes{bd};  // the writer of POST /api/ops: batches that wait commit together

  // The paired devices as the access layer reads them, so no request waits on a caja.json
  // flush: replaced whole with publicar_aparatos (acceso/control_acceso.hpp) under the
  // configuration lock after every change of Config.aparatos.
  std::atomic<std::shared_ptr<const std::vector<Aparato>>> aparatos_vista;
  // Per paired device, the employee who logged in there last (checked first at the next login).
  Guardado<std::map<std::string, std::string>> ultimo_empleado;
  // Copies of the sessions table are numbered under the sessions lock; the database lock keeps
  // the number last written, so an older copy never overwrites a newer one in meta "sesiones".
  std::atomic<std::uint64_t> sesiones_generacion{0};
  std::atomic<std::uint64_t> sesiones_escrita{0};

  // The runtime that serves this state (set by the start-up; none in unit tests).
  std::shared_ptr<Ejecucion> ejecucion;
  // The executors, filled by the start-up with its runtime before it serves; empty in unit
  // tests, where the work runs at once on the caller's thread.
  Ejecutor trabajadores;      // the worker pool: requests and their blocking work
  EnviarTcp colas_impresion;  // the print queues: one per printer, asynchronous, no thread waits
  Ejecutor externos;          // the outside-services pool (8 threads): mail, WhatsApp, exchange rate...
  // Each outside service a request waits on, with its own workers and bounded queue
  // (estado/colas_servicios.hpp); null in unit tests.
  std::shared_ptr<ColasServicios> colas_servicios;
  // The code-checking pool (PBKDF2 runs of sign-ins and staff edits); null in unit tests, where
  // the checks run on the caller's thread alone.
  std::shared_ptr<PoolVerificacion> verificacion;

  std::int64_t ahora() const { return leer_reloj(reloj); }
};

// The port the hub uses: puerto_forzado (the bound one when it was 0), else Config.puerto.
std::uint16_t puerto_hub(EstadoHub& hub);
// Runs blocking work (database under its lock, PBKDF2, file writes, outgoing HTTP) on the
// worker pool, off the network I/O threads.
void en_trabajadores(EstadoHub& hub, std::function<void()> trabajo);
// Runs work that waits on an outside service on the outside-services pool, apart from the
// worker pool and the print queues, so a hung mail service never delays a request or a
// kitchen ticket. The running hub owns the pool and detener_hub stops it; a handler answers
// on it through diferir_servicio.
void en_servicios(EstadoHub& hub, std::function<void()> trabajo);

}  // namespace velantro
