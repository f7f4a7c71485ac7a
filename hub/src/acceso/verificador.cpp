/*
 * Finds the first stored code that a typed code opens, spreading the costly checks over a shared
 * pool of threads. The caller puts a search on its own stack, sends the pool up to one task per
 * thread, and blocks until the last one finishes. Tasks share an atomic counter to claim indices
 * and an atomic best match, so the lowest matching index wins whatever order the checks end in.
 */
#include "acceso/verificador.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "acceso/secretos.hpp"

namespace velantro {
namespace {

class Pool {
 public:
  explicit Pool(unsigned n) {
    for (unsigned i = 0; i < n; ++i) hilos_.emplace_back([this] { trabajar(); });
  }
  ~Pool() {
    {
      std::lock_guard<std::mutex> g(m_);
      fin_ = true;
    }
    cv_.notify_all();
    for (auto& h : hilos_) h.join();
  }
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  void enviar(std::function<void()> f) {
    {
      std::lock_guard<std::mutex> g(m_);
      cola_.push_back(std::move(f));
    }
    cv_.notify_one();
  }
  unsigned tamano() const { return static_cast<unsigned>(hilos_.size()); }

 private:
  void trabajar() {
    for (;;) {
      std::function<void()> f;
      {
        std::unique_lock<std::mutex> l(m_);
        cv_.wait(l, [&] { return fin_ || !cola_.empty(); });
        // Reached with an empty queue only when the pool is ending, so tasks already queued still
        // run before the threads are joined.
        if (cola_.empty()) return;
        f = std::move(cola_.front());
        cola_.pop_front();
      }
      f();
    }
  }

  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> cola_;
  bool fin_ = false;
  std::vector<std::thread> hilos_;
};

Pool& pool() {
  static Pool p(hilos_verificacion());
  return p;
}

// One search shared by its pool tasks. Indices are claimed in increasing order, so a task can
// stop once its next index lies past the best match found.
struct Busqueda {
  const std::vector<std::string>& guardados;
  std::string_view codigo;
  std::atomic<std::size_t> siguiente{0};
  // The size of the list stands for "no match yet"; being past the last index, it does not stop
  // any task early.
  std::atomic<std::size_t> mejor;
  std::mutex m;
  std::condition_variable cv;
  unsigned vivas = 0;

  Busqueda(const std::vector<std::string>& g, std::string_view c) : guardados(g), codigo(c), mejor(g.size()) {}

  void recorrer() {
    for (;;) {
      std::size_t i = siguiente.fetch_add(1);
      if (i >= guardados.size() || i > mejor.load()) return;
      if (!verificar_codigo(guardados[i], codigo)) continue;
      std::size_t actual = mejor.load();
      // Lowers `mejor` only if `i` is smaller. If index 2 is stored first and index 1 matches
      // afterwards, 1 replaces 2; in the reverse order the loop ends without a change. A failed
      // exchange reloads `actual`.
      while (i < actual && !mejor.compare_exchange_weak(actual, i)) {
      }
      return;
    }
  }
};

}  // namespace

// Leaves one hardware thread free, so 8 give 7. The library may report 0 when it does not know,
// which gives 1.
unsigned hilos_verificacion() {
  unsigned n = std::thread::hardware_concurrency();
  return n > 1 ? n - 1 : 1;
}

// Must not be called from a pool task: it would block a thread that its own tasks may need. A
// single code is checked on the calling thread, without the pool.
std::optional<std::size_t> primer_codigo_valido(const std::vector<std::string>& guardados, std::string_view codigo) {
  if (guardados.empty()) return std::nullopt;
  if (guardados.size() == 1) {
    if (verificar_codigo(guardados[0], codigo)) return 0;
    return std::nullopt;
  }
  Busqueda b(guardados, codigo);
  const unsigned tareas = static_cast<unsigned>(std::min<std::size_t>(pool().tamano(), guardados.size()));
  b.vivas = tareas;
  for (unsigned t = 0; t < tareas; ++t) {
    pool().enviar([&b] {
      b.recorrer();
      std::lock_guard<std::mutex> g(b.m);
      // Decrement and notice both happen under the lock. The waiter cannot return and destroy `b`
      // until this task has released it.
      if (--b.vivas == 0) b.cv.notify_all();
    });
  }
  std::unique_lock<std::mutex> l(b.m);
  b.cv.wait(l, [&] { return b.vivas == 0; });
  if (b.mejor.load() < guardados.size()) return b.mejor.load();
  return std::nullopt;
}

}  // namespace velantro
