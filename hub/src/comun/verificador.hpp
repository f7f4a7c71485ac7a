// Code checks against many stored values at once: each check is one PBKDF2 run (about 16 ms),
// so they are spread over the caller's thread and the code-checking pool, at most cores - 1 at
// once, leaving a core for the network, and stop as soon as no earlier value can match.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace velantro {

// Threads of the pool: cores - 1, at least 1.
unsigned hilos_verificacion();

// The code-checking pool. The running hub owns one and stops it with the hub. Its threads only
// help: the caller of every search below claims work too, so a search finishes on the caller's
// thread alone when the pool is stopped, busy or absent.
class PoolVerificacion {
 public:
  explicit PoolVerificacion(unsigned hilos = hilos_verificacion());
  ~PoolVerificacion();
  PoolVerificacion(const PoolVerificacion&) = delete;
  PoolVerificacion& operator=(const PoolVerificacion&) = delete;

  // Runs what is queued, joins the threads; later tasks are dropped. Safe to call twice.
  void detener();
  // Queues a task; false once stopped.
  bool enviar(std::function<void()> f);
  // Threads still running (0 once stopped).
  unsigned tamano() const;

 private:
  void trabajar();

  mutable std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> cola_;
  bool fin_ = false;
  std::vector<std::thread> hilos_;
};

// The index of the first value, in list order, that `codigo` opens (verificar_codigo). Blocks
// the caller until the answer is known. The pool's tasks take none of the hub's locks, so a caller
// may hold one (for no longer than it must).
// `pool` may be null: the caller checks alone.
std::optional<std::size_t> primer_codigo_valido(const std::vector<std::string>& guardados, std::string_view codigo,
                                                PoolVerificacion* pool = nullptr);

// Runs tarea(0) ... tarea(n - 1) on the caller's thread and the same pool, and returns once all
// are done. The tasks must be independent and must not wait on each other.
void repartir(std::size_t n, std::function<void(std::size_t)> tarea, PoolVerificacion* pool = nullptr);

}  // namespace velantro
