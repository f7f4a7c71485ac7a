/*
 * Sends each blocking call to the queue of the outside service it waits on, so the calling thread
 * does not wait for it. A request is answered from the queued job, or at once when the queue
 * refuses it. Without queues, both entry points still get the work done by other means.
 */
#include "estado/colas_servicios.hpp"

#include <exception>
#include <string>
#include <utility>

#include "estado/estado.hpp"

namespace velantro {

ColasServicios::ColasServicios(unsigned hilos, std::size_t esperas) {
  // In the order of ServicioExterno, because de() uses the enum value as the index.
  constexpr std::array<const char*, SERVICIOS_EXTERNOS> NOMBRES{"correo", "whatsapp", "tipo de cambio", "timbrado"};
  for (std::size_t i = 0; i < SERVICIOS_EXTERNOS; ++i)
    colas_[i] = std::make_shared<ColaServicio>(NOMBRES[i], hilos, esperas);
}

void ColasServicios::detener() {
  for (auto& c : colas_) c->detener();
}

Respuesta diferir_a_servicio(const std::shared_ptr<EstadoHub>& hub, ServicioExterno s,
                             std::function<Respuesta()> trabajo) {
  if (!hub->colas_servicios) return diferir_servicio(std::move(trabajo));
  std::shared_ptr<ColaServicio> cola = hub->colas_servicios->de(s);
  // Queued from the worker thread, which never waits: the service's own workers make the call.
  return diferir([cola = std::move(cola), trabajo = std::move(trabajo)](Entregar entregar) {
    // Shared because both the queued job and the refusal below hold the callback.
    auto destino = std::make_shared<Entregar>(std::move(entregar));
    const bool puesta = cola->poner([trabajo, destino] {
      Respuesta r;
      try {
        r = trabajo();
      } catch (const std::exception& e) {
        // A throwing call still answers its request, as an internal error.
        r = fallo_interno(e.what());
      }
      (*destino)(std::move(r));
    });
    if (!puesta) (*destino)(respuesta_error(ClaseError::ocupado, std::string(MENSAJE_SERVICIO_OCUPADO)));
  });
}

bool en_servicio(EstadoHub& hub, ServicioExterno s, std::function<void()> trabajo) {
  if (!hub.colas_servicios) {
    trabajo();
    return true;
  }
  return hub.colas_servicios->de(s)->poner(std::move(trabajo));
}

}  // namespace velantro
