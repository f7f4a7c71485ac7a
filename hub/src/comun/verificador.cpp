#include "comun/verificador.hpp"

#include <algorithm>
#include <memory>

#include "comun/secreto.hpp"

namespace velantro {
namespace {

// One search, shared by the caller and its pool tasks. Indices are claimed in increasing order,
// so a task stops once its next index lies past the best match found. Tasks still queued behind
// other searches when the answer is known find nothing left and end at once: the caller never
// waits for them, only for the checks already running.
struct Busqueda {
  std::vector<std::string> guardados;
  std::string codigo;
  std::mutex m;
  std::condition_variable cv;
  std::size_t siguiente = 0;
  std::size_t mejor;
  unsigned en_curso = 0;

  Busqueda(const std::vector<std::string>& g, std::string_view c) : guardados(g), codigo(c), mejor(g.size()) {}

  void recorrer() {
    for (;;) {
      std::size_t i;
      {
        std::lock_guard<std::mutex> g(m);
        i = siguiente++;
        if (i >= guardados.size() || i > mejor) return;
        ++en_curso;
      }
      const bool abre = verificar_codigo(guardados[i], codigo);
      std::lock_guard<std::mutex> g(m);
      if (abre && i < mejor) mejor = i;
      if (--en_curso == 0) cv.notify_all();
      if (abre) return;
    }
  }

  // After the caller's own recorrer: every index up to the answer is claimed.
  std::optional<std::size_t> esperar() {
    std::unique_lock<std::mutex> l(m);
    cv.wait(l, [&] { return en_curso == 0; });
    if (mejor < guardados.size()) return mejor;
    return std::nullopt;
  }
};

// Independent tasks shared by the caller and the pool, claimed in order; the caller waits only
// for the tasks already running once every index is claimed.
struct Reparto {
  std::function<void(std::size_t)> tarea;
  std::size_t total;
  std::mutex m;
  std::condition_variable cv;
  std::size_t siguiente = 0;
  unsigned en_curso = 0;

  Reparto(std::function<void(std::size_t)> t, std::size_t n) : tarea(std::move(t)), total(n) {}

  void recorrer() {
    for (;;) {
      std::size_t i;
      {
        std::lock_guard<std::mutex> g(m);
        if (siguiente >= total) return;
        i = siguiente++;
        ++en_curso;
      }
      tarea(i);
      std::lock_guard<std::mutex> g(m);
      if (--en_curso == 0) cv.notify_all();
    }
  }

  void esperar() {
    std::unique_lock<std::mutex> l(m);
    cv.wait(l, [&] { return en_curso == 0; });
  }
};

// Pool tasks beside the caller for a job of n pieces: together at most the pool's size (cores - 1).
std::size_t ayudantes(const PoolVerificacion* pool, std::size_t n) {
  const std::size_t hilos = pool ? pool->tamano() : 0;
  return hilos == 0 ? 0 : std::min<std::size_t>(hilos, n) - 1;
}

}  // namespace

PoolVerificacion::PoolVerificacion(unsigned hilos) {
  for (unsigned i = 0; i < hilos; ++i) hilos_.emplace_back([this] { trabajar(); });
}

PoolVerificacion::~PoolVerificacion() { detener(); }

void PoolVerificacion::detener() {
  std::vector<std::thread> hilos;
  {
    std::lock_guard<std::mutex> g(m_);
    fin_ = true;
    hilos.swap(hilos_);
  }
  cv_.notify_all();
  for (auto& h : hilos) h.join();
}

bool PoolVerificacion::enviar(std::function<void()> f) {
  {
    std::lock_guard<std::mutex> g(m_);
    if (fin_) return false;
    cola_.push_back(std::move(f));
  }
  cv_.notify_one();
  return true;
}

unsigned PoolVerificacion::tamano() const {
  std::lock_guard<std::mutex> g(m_);
  return static_cast<unsigned>(hilos_.size());
}

void PoolVerificacion::trabajar() {
  for (;;) {
    std::function<void()> f;
    {
      std::unique_lock<std::mutex> l(m_);
      cv_.wait(l, [&] { return fin_ || !cola_.empty(); });
      if (cola_.empty()) return;
      f = std::move(cola_.front());
      cola_.pop_front();
    }
    f();
  }
}

void repartir(std::size_t n, std::function<void(std::size_t)> tarea, PoolVerificacion* pool) {
  if (n == 0) return;
  auto r = std::make_shared<Reparto>(std::move(tarea), n);
  for (std::size_t t = ayudantes(pool, n); t > 0; --t) pool->enviar([r] { r->recorrer(); });
  r->recorrer();
  r->esperar();
}

unsigned hilos_verificacion() {
  unsigned n = std::thread::hardware_concurrency();
  return n > 1 ? n - 1 : 1;
}

std::optional<std::size_t> primer_codigo_valido(const std::vector<std::string>& guardados, std::string_view codigo,
                                                PoolVerificacion* pool) {
  if (guardados.empty()) return std::nullopt;
  if (guardados.size() == 1) {
    if (verificar_codigo(guardados[0], codigo)) return 0;
    return std::nullopt;
  }
  auto b = std::make_shared<Busqueda>(guardados, codigo);
  // The caller checks too, so a search always advances even while the pool serves others.
  for (std::size_t t = ayudantes(pool, guardados.size()); t > 0; --t) pool->enviar([b] { b->recorrer(); });
  b->recorrer();
  return b->esperar();
}

}  // namespace velantro
