/*
 * Runs the self-update as a loop of wait and cycle. A cycle asks the Actualizador for an offer
 * and, if conditions allow, downloads, verifies, backs up, announces, installs and restarts, in
 * that order. An obstacle ends it early, and its return value is the wait before the next try.
 * Progress is published through the shared status, changed here only by way of escribir. No offer
 * is carried over: each cycle starts with a new check.
 */
#include "main/actualizacion/tarea.hpp"

#include <algorithm>
#include <thread>

#include "api/actualizacion.hpp"
#include "estado/compartido.hpp"
#include "estado/eventos.hpp"
#include "respaldos/respaldos.hpp"

namespace velantro::caja {
namespace {

void escribir(Guardado<EstadoActualizacion>& estado, const std::function<void(EstadoActualizacion&)>& f) {
  estado.con([&](EstadoActualizacion& a) { f(a); });
}

std::string con_prefijo(std::string_view prefijo, const Error& e) { return std::string(prefijo) + e.mensaje; }

// Ends a cycle in "error" with its text.
std::chrono::seconds error(Guardado<EstadoActualizacion>& estado, std::string texto) {
  escribir(estado, [&](EstadoActualizacion& a) {
    a.estado = "error";
    a.error = std::move(texto);
    a.progreso.reset();
  });
  return ESPERA_ERROR;
}

// An open shift is a postponement and not a failure: version and notes stay in the status, and the
// next cycle, after at most 600 s, checks and downloads from the start.
std::chrono::seconds esperando_turno(Guardado<EstadoActualizacion>& estado) {
  escribir(estado, [](EstadoActualizacion& a) {
    a.estado = "esperando-turno";
    a.progreso.reset();
  });
  return ESPERA_TURNO;
}

}  // namespace

std::string texto_aviso(std::string_view version) {
  return "⬆️ La caja principal se está actualizando a la versión " + std::string(version) +
         ". Vuelve a conectarse sola en un minuto.";
}

std::chrono::seconds ciclo_actualizacion(Guardado<EstadoActualizacion>& estado, const EntornoTarea& e, Actualizador& a,
                                         bool manual) {
  escribir(estado, [](EstadoActualizacion& s) {
    s.estado = "buscando";
    s.error.reset();
  });
  // Taken before the request, so `ultima_revision` tells when the check began, however long it
  // took.
  const std::int64_t inicio = e.ahora();
  auto revision = a.revisar();
  if (!revision) {
    escribir(estado, [&](EstadoActualizacion& s) {
      s.estado = "error";
      s.error = con_prefijo(PREFIJO_REVISAR, revision.error());
      s.ultima_revision = inicio;
    });
    return ESPERA_ERROR;
  }
  // Success with an empty optional means nothing to install; the version and notes of an earlier
  // offer must leave the status too.
  if (!*revision) {
    escribir(estado, [&](EstadoActualizacion& s) {
      s.estado = "al-dia";
      s.version_nueva.reset();
      s.notas.reset();
      s.ultima_revision = inicio;
    });
    return ESPERA_AL_DIA;
  }
  const Oferta& oferta = **revision;
  escribir(estado, [&](EstadoActualizacion& s) {
    s.version_nueva = oferta.version;
    s.notas = oferta.notas;
    s.ultima_revision = inicio;
  });

  // A manual request overrides only the automatic-update setting; the open-shift tests below hold
  // for it as well.
  if (!manual && !e.actualizar_solo()) {
    escribir(estado, [](EstadoActualizacion& s) { s.estado = "disponible"; });
    return ESPERA_AL_DIA;
  }
  if (e.hay_turno_abierto()) return esperando_turno(estado);

  escribir(estado, [](EstadoActualizacion& s) {
    s.estado = "descargando";
    s.progreso = 0;
  });
  auto descarga = a.descargar(oferta, [&](std::uint64_t hechos, std::optional<std::uint64_t> total) {
    if (!total) return;
    // 30 of 120 bytes give 25. The divisor is at least 1 for an announced total of 0, and the cap
    // holds if more arrives than was announced.
    const auto p = std::min<std::uint64_t>(100, hechos * 100 / std::max<std::uint64_t>(*total, 1));
    escribir(estado, [&](EstadoActualizacion& s) { s.progreso = static_cast<std::uint8_t>(p); });
  });
  if (!descarga) {
    a.descartar();
    return error(estado, con_prefijo(PREFIJO_DESCARGAR, descarga.error()));
  }
  // Downloaded code is checked before anything else looks at it.
  if (auto v = a.verificar(oferta); !v) {
    a.descartar();
    return error(estado, std::string(FIRMA_INVALIDA));
  }
  // Tested again because a shift may have opened during the download, which can take minutes.
  if (e.hay_turno_abierto()) {
    a.descartar();
    return esperando_turno(estado);
  }
  // A register that cannot be read might hold data: it is backed up like a full one.
  auto vacio = e.registro_vacio();
  if (!vacio || !*vacio) {
    if (auto r = e.hacer_respaldo(); !r) {
      a.descartar();
      return error(estado, con_prefijo(PREFIJO_RESPALDO, r.error()));
    }
  }
  escribir(estado, [](EstadoActualizacion& s) {
    s.estado = "instalando";
    s.progreso = 100;
  });
  // Sent while the hub still runs; the pause leaves time for it to go out before the restart.
  e.emitir_aviso(texto_aviso(oferta.version));
  e.pausar(PAUSA_AVISO);
  // A shift opened during the backup or the pause: never install under it.
  if (e.hay_turno_abierto()) {
    a.descartar();
    return esperando_turno(estado);
  }
  if (auto r = a.instalar(); !r) {
    a.descartar();
    return error(estado, con_prefijo(PREFIJO_INSTALAR, r.error()));
  }
  a.reiniciar();
  // Only a failed restart comes back here; the new program is in place for the next start.
  return error(estado, std::string(PREFIJO_INSTALAR) + "no se pudo reiniciar el programa");
}

void revisar_actualizaciones(Guardado<EstadoActualizacion>& estado, const EntornoTarea& e, Actualizador& a) {
  std::chrono::seconds espera = ESPERA_INICIAL;
  while (!e.detenido()) {
    const bool manual = e.esperar(espera);
    // The wait can last hours, so the stop flag is read again before a cycle starts.
    if (e.detenido()) return;
    try {
      espera = ciclo_actualizacion(estado, e, a, manual);
    } catch (const std::exception& ex) {
      // A std::exception from a step ends only this cycle; the loop goes on after the error wait.
      espera = error(estado, std::string(PREFIJO_REVISAR) + ex.what());
    }
  }
}

// The functions hold `hub` by reference, so it must outlive the returned object. `detenido` is
// constantly false here, so with this environment the loop runs until the process ends.
EntornoTarea entorno_del_hub(EstadoHub& hub) {
  EntornoTarea e;
  e.actualizar_solo = [&hub] { return actualizacion_automatica(hub); };
  e.hay_turno_abierto = [&hub] { return hay_turno_abierto(hub); };
  e.registro_vacio = [&hub] { return registro_vacio(hub.bd.bloquear()); };
  e.hacer_respaldo = [&hub] { return hacer_respaldo(hub); };
  e.emitir_aviso = [&hub](std::string_view t) { emitir_aviso(hub, t); };
  e.ahora = [&hub] { return hub.ahora(); };
  e.esperar = [&hub](std::chrono::seconds s) { return hub.revisar_ahora.esperar(s); };
  e.pausar = [](std::chrono::seconds s) { std::this_thread::sleep_for(s); };
  e.detenido = [] { return false; };
  return e;
}

}  // namespace velantro::caja
