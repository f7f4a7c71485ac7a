/*
 * Sleeps on a private condition variable that nobody notifies, so only the stop token or the
 * timeout ends the wait.
 */
#include "comun/espera.hpp"

#include <condition_variable>
#include <mutex>

namespace velantro {

bool esperar_alto(const std::stop_token& alto, std::chrono::milliseconds espera) {
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock<std::mutex> l(m);
  // The predicate stays false, so the result comes from stop_requested.
  return cv.wait_for(l, alto, espera, [] { return false; }) || alto.stop_requested();
}

void esperar_alto(const std::stop_token& alto) {
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock<std::mutex> l(m);
  cv.wait(l, alto, [] { return false; });
}

}  // namespace velantro
