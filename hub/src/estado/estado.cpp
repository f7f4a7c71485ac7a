#include "estado/estado.hpp"

namespace velantro {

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
    std::lock_guard<std::mutex> g(m_);
    permiso_ = true;
  }
  cv_.notify_all();
}

bool Disparador::tomar_si_hay() {
  std::lock_guard<std::mutex> g(m_);
  return std::exchange(permiso_, false);
}

}  // namespace velantro
