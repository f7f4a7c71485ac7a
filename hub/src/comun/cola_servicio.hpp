// One outside service's own small set of workers behind a bounded queue: a service that hangs
// fills only its own queue, and once that is full a new call is refused at once instead of
// waiting behind the hung ones. Every call keeps its own time limit, so a worker is never held
// longer than that.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velantro {

class ColaServicio {
 public:
  // `hilos` workers; at most `capacidad` calls waiting for one of them.
  ColaServicio(std::string nombre, unsigned hilos, std::size_t capacidad);
  ~ColaServicio();
  ColaServicio(const ColaServicio&) = delete;
  ColaServicio& operator=(const ColaServicio&) = delete;

  // Queues the call; false, with nothing queued, when the queue is full or stopped.
  bool poner(std::function<void()> trabajo);
  // Takes no more calls, drops those still waiting and waits for the running ones.
  void detener();

  const std::string& nombre() const { return nombre_; }

 private:
  void trabajar();

  std::string nombre_;
  std::size_t capacidad_;
  std::mutex m_;
  std::condition_variable hay_;
  std::deque<std::function<void()>> cola_;
  bool detenida_ = false;
  std::vector<std::thread> hilos_;
};

}  // namespace velantro
