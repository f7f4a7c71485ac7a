/*
 * Runs queued calls on a fixed set of threads. poner adds work under the mutex and wakes one
 * worker, and trabajar takes it out under the same mutex but runs it unlocked, so a slow call
 * holds up neither poner nor the other workers. Stopping empties the queue and joins the threads.
 */
#include "comun/cola_servicio.hpp"

#include <spdlog/spdlog.h>

#include <exception>
#include <utility>

namespace velantro {

ColaServicio::ColaServicio(std::string nombre, unsigned hilos, std::size_t capacidad)
    : nombre_(std::move(nombre)), capacidad_(capacidad) {
  for (unsigned i = 0; i < hilos; ++i) hilos_.emplace_back([this] { trabajar(); });
}

ColaServicio::~ColaServicio() { detener(); }

bool ColaServicio::poner(std::function<void()> trabajo) {
  {
    std::lock_guard g(m_);
    if (detenida_ || cola_.size() >= capacidad_) return false;
    cola_.push_back(std::move(trabajo));
  }
  hay_.notify_one();
  return true;
}

void ColaServicio::detener() {
  std::deque<std::function<void()>> sueltas;
  {
    std::lock_guard g(m_);
    // Makes a repeated stop harmless, such as the destructor's after an explicit detener.
    if (detenida_ && hilos_.empty()) return;
    detenida_ = true;
    sueltas.swap(cola_);
  }
  hay_.notify_all();
  sueltas.clear();  // outside the lock: what they hold may take locks of its own
  // Must not be reached from a worker, which would be joining itself.
  for (auto& h : hilos_) h.join();
  hilos_.clear();
}

void ColaServicio::trabajar() {
  while (true) {
    std::function<void()> t;
    {
      std::unique_lock l(m_);
      hay_.wait(l, [&] { return detenida_ || !cola_.empty(); });
      // An empty queue after the wait means the stop flag ended it.
      if (cola_.empty()) return;
      t = std::move(cola_.front());
      cola_.pop_front();
    }
    try {
      t();
    } catch (const std::exception& e) {
      spdlog::error("servicio {}: {}", nombre_, e.what());
    }
  }
}

}  // namespace velantro
