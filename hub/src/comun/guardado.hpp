// Data kept next to its lock: nothing reaches the value without holding the mutex.
#pragma once
#include <mutex>
#include <utility>

namespace velantro {

template <class T>
class Guardado {
 public:
  class Bloqueo {
   public:
    Bloqueo(std::mutex& m, T& v) : cerrojo_(m), valor_(&v) {}
    T& operator*() { return *valor_; }
    T* operator->() { return valor_; }
    const T& operator*() const { return *valor_; }
    const T* operator->() const { return valor_; }

   private:
    std::unique_lock<std::mutex> cerrojo_;
    T* valor_;
  };

  Guardado() = default;
  explicit Guardado(T v) : valor_(std::move(v)) {}
  Guardado(const Guardado&) = delete;
  Guardado& operator=(const Guardado&) = delete;

  Bloqueo bloquear() { return Bloqueo(m_, valor_); }

  // Runs f on the value under the lock and returns its result.
  template <class F>
  decltype(auto) con(F&& f) {
    std::lock_guard<std::mutex> g(m_);
    return std::forward<F>(f)(valor_);
  }

  T copia() {
    std::lock_guard<std::mutex> g(m_);
    return valor_;
  }

 private:
  std::mutex m_;
  T valor_{};
};

}  // namespace velantro
