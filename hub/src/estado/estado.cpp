/*
 * Picks the hub's port, writes the update status as JSON, keeps the one-permit wake-up and passes
 * work to the two executors.
 */
#include "estado/estado.hpp"

namespace velantro {
namespace {

constexpr std::uint16_t PUERTO_PREDETERMINADO = 8765;

}  // namespace

std::uint16_t puerto_hub(EstadoHub& hub) {
  // A forced port wins without taking the configuration lock.
  if (hub.puerto_forzado) return *hub.puerto_forzado;
  auto p = hub.config.con([](const Config& c) { return c.puerto; });
  // 0 is no usable saved port: the hub's usual one.
  return p ? p : PUERTO_PREDETERMINADO;
}

Json estado_actualizacion_json(const EstadoActualizacion& e) {
  auto texto = [](const std::optional<std::string>& t) { return t ? Json(*t) : Json(nullptr); };
  return Json{{"error", texto(e.error)},
              {"estado", e.estado},
              {"notas", texto(e.notas)},
              {"progreso", e.progreso ? Json(static_cast<unsigned>(*e.progreso)) : Json(nullptr)},
              {"ultimaRevision", e.ultima_revision},
              {"versionNueva", texto(e.version_nueva)}};
}

void Disparador::notificar() {
  {
    // Set under the mutex, so a waiter between testing the permit and sleeping cannot miss it. The
    // lock ends before the notification, so woken threads need not block on it.
    std::lock_guard<std::mutex> g(m_);
    permiso_ = true;
  }
  cv_.notify_all();
}

bool Disparador::tomar_si_hay() {
  std::lock_guard<std::mutex> g(m_);
  // Reads and clears in one step: after two notifications the first call gives true, the second
  // false.
  return std::exchange(permiso_, false);
}

void en_trabajadores(EstadoHub& hub, std::function<void()> trabajo) {
  ejecutar_en(hub.trabajadores, std::move(trabajo));
}

void en_servicios(EstadoHub& hub, std::function<void()> trabajo) { ejecutar_en(hub.externos, std::move(trabajo)); }

}  // namespace velantro
