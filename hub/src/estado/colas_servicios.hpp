// The outside services a request waits on, each with its own workers and bounded queue
// (comun/cola_servicio.hpp), so one hung service delays no other: mail, WhatsApp, the exchange
// rate and the stamping relay. (The cloud, the owner's panel and the mailbox are loops of their
// own, arranque/.)
#pragma once
#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "comun/cola_servicio.hpp"
#include "http/http.hpp"

namespace velantro {

struct EstadoHub;

enum class ServicioExterno : unsigned char { correo, whatsapp, tipo_cambio, timbrado };
inline constexpr std::size_t SERVICIOS_EXTERNOS = 4;
inline constexpr unsigned HILOS_POR_SERVICIO = 2;
inline constexpr std::size_t ESPERAS_POR_SERVICIO = 8;

inline constexpr std::string_view MENSAJE_SERVICIO_OCUPADO = "El servicio está ocupado: intenta de nuevo en un momento";

class ColasServicios {
 public:
  ColasServicios(unsigned hilos = HILOS_POR_SERVICIO, std::size_t esperas = ESPERAS_POR_SERVICIO);
  const std::shared_ptr<ColaServicio>& de(ServicioExterno s) const { return colas_[static_cast<std::size_t>(s)]; }
  // Every queue: no more calls, the waiting ones dropped, the running ones waited for.
  void detener();

 private:
  std::array<std::shared_ptr<ColaServicio>, SERVICIOS_EXTERNOS> colas_;
};

// An answer whose work blocks on the service: run on its queue, or 503 "El servicio está
// ocupado…" at once when the queue is full. Without queues (unit tests) as diferir_servicio.
Respuesta diferir_a_servicio(const std::shared_ptr<EstadoHub>& hub, ServicioExterno s,
                             std::function<Respuesta()> trabajo);

// Background work for the service (the antifraud notices); false when its queue is full. Without
// queues it runs at once on the caller's thread.
bool en_servicio(EstadoHub& hub, ServicioExterno s, std::function<void()> trabajo);

}  // namespace velantro
