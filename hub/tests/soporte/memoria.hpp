// This process's resident memory, read from /proc, and its peak while a step runs.
#pragma once
#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

namespace velantro::pruebas {

// VmRSS of this process (or of `pid`), in bytes, or another size of its status ("RssAnon:");
// 0 once it is gone.
inline std::size_t residente(pid_t pid = 0, std::string_view campo = "VmRSS:") {
  std::ifstream f(pid ? "/proc/" + std::to_string(pid) + "/status" : std::string("/proc/self/status"));
  std::string linea;
  while (std::getline(f, linea))
    if (linea.starts_with(campo)) return static_cast<std::size_t>(std::stoull(linea.substr(campo.size()))) * 1024;
  return 0;
}

// Runs `paso` while another thread samples the resident size every `cada`; the highest seen,
// before and after the step included.
template <class F>
std::size_t pico_durante(F&& paso, std::chrono::milliseconds cada) {
  std::atomic<bool> corriendo{true};
  std::size_t pico = residente();
  std::thread muestras([&] {
    while (corriendo) {
      pico = std::max(pico, residente());
      std::this_thread::sleep_for(cada);
    }
  });
  paso();
  corriendo = false;
  muestras.join();
  return std::max(pico, residente());
}

}  // namespace velantro::pruebas
