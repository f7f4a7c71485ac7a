// Print queues for a test: a network runtime of the test's own (one I/O thread) behind an
// EnviarTcp that counts the sends and lets the test wait for them all to end. Dropping it drops
// whatever is still queued.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

#include "impresion/tcp.hpp"

namespace velantro::red {
class Servidor;
}

namespace velantro::pruebas {

class ColasImpresionPrueba {
 public:
  ColasImpresionPrueba();
  ~ColasImpresionPrueba();
  ColasImpresionPrueba(const ColasImpresionPrueba&) = delete;
  ColasImpresionPrueba& operator=(const ColasImpresionPrueba&) = delete;

  EnviarTcp enviar();
  std::size_t iniciadas() const;
  // Until every send handed over so far has ended; false when the time passed first.
  bool esperar(std::chrono::milliseconds hasta = std::chrono::seconds(15));

 private:
  struct Cuenta {
    std::mutex m;
    std::condition_variable cv;
    std::size_t iniciadas = 0, terminadas = 0;
  };
  std::shared_ptr<Cuenta> cuenta_ = std::make_shared<Cuenta>();
  std::unique_ptr<red::Servidor> red_;
};

}  // namespace velantro::pruebas
