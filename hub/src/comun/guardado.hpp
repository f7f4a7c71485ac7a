// Data kept next to its lock: nothing reaches the value without holding the mutex. Debug builds
// also know which thread holds it, so "never with this lock held" is an assertion, and taking
// the lock again on the thread that holds it (a deadlock) stops at once.
#pragma once
#include <cassert>
#include <mutex>
#include <utility>

#ifndef NDEBUG
#include <atomic>
#include <thread>
#endif

namespace velantro {

template <class T>
class Guardado {
  // Held for as long as it lives: locks, marks the owner, and unmarks before it unlocks.
  class Tenencia {
   public:
    explicit Tenencia(Guardado& g) : g_(&g), cerrojo_((g.antes_de_tomar(), g.m_)) { g.marcar(); }
    Tenencia(Tenencia&& o) noexcept : g_(std::exchange(o.g_, nullptr)), cerrojo_(std::move(o.cerrojo_)) {}
    Tenencia& operator=(Tenencia&&) = delete;
    ~Tenencia() {
      if (g_) g_->desmarcar();
    }

   private:
    Guardado* g_;
    std::unique_lock<std::mutex> cerrojo_;
  };

 public:
  class Bloqueo {
   public:
    Bloqueo(Guardado& g) : tenencia_(g), valor_(&g.valor_) {}
    T& operator*() { return *valor_; }
    T* operator->() { return valor_; }
    const T& operator*() const { return *valor_; }
    const T* operator->() const { return valor_; }

   private:
    Tenencia tenencia_;
    T* valor_;
  };

  Guardado() = default;
  explicit Guardado(T v) : valor_(std::move(v)) {}
  Guardado(const Guardado&) = delete;
  Guardado& operator=(const Guardado&) = delete;

  Bloqueo bloquear() { return Bloqueo(*this); }

  // Runs f on the value under the lock and returns its result.
  template <class F>
  decltype(auto) con(F&& f) {
    Tenencia t(*this);
    return std::forward<F>(f)(valor_);
  }

  T copia() {
    Tenencia t(*this);
    return valor_;
  }

  // Whether this thread holds the lock (always false in release builds, where nobody asks).
  bool lo_tiene_este_hilo() const {
#ifndef NDEBUG
    return dueno_.load(std::memory_order_relaxed) == std::this_thread::get_id();
#else
    return false;
#endif
  }

 private:
  void antes_de_tomar() const { assert(!lo_tiene_este_hilo() && "lock taken again by the thread that holds it"); }
#ifndef NDEBUG
  void marcar() { dueno_.store(std::this_thread::get_id(), std::memory_order_relaxed); }
  void desmarcar() { dueno_.store(std::thread::id(), std::memory_order_relaxed); }
  std::atomic<std::thread::id> dueno_{};
#else
  void marcar() {}
  void desmarcar() {}
#endif

  std::mutex m_;
  T valor_{};
};

}  // namespace velantro
