/*
 * Wraps the runtime's TCP sending so a test can wait for its print jobs. The function from
 * enviar() adds to one mutex-guarded count as a send starts and to another as it ends, and
 * esperar() sleeps until the two match.
 */
#include "soporte/envios_prueba.hpp"

#include <utility>

#include "red/servidor.hpp"

namespace velantro::pruebas {

ColasImpresionPrueba::ColasImpresionPrueba()
    : red_(std::make_unique<red::Servidor>(red::OpcionesRed{.hilos_red = 1, .hilos_trabajo = 1})) {}

ColasImpresionPrueba::~ColasImpresionPrueba() { red_->detener(); }

EnviarTcp ColasImpresionPrueba::enviar() {
  // Callbacks share ownership of the counts, but the runtime is a raw pointer, so use this
  // function only while the fixture lives.
  return [cuenta = cuenta_, red = red_.get()](EnvioTcp e, AlTerminarTcp fin) {
    {
      std::lock_guard<std::mutex> g(cuenta->m);
      ++cuenta->iniciadas;
    }
    red->enviar_tcp(std::move(e), [cuenta, fin = std::move(fin)](ResultadoTcp r) {
      // The caller's callback runs before the count, so its effects are complete when esperar()
      // returns true.
      fin(std::move(r));
      std::lock_guard<std::mutex> g(cuenta->m);
      ++cuenta->terminadas;
      cuenta->cv.notify_all();
    });
  };
}

std::size_t ColasImpresionPrueba::iniciadas() const {
  std::lock_guard<std::mutex> g(cuenta_->m);
  return cuenta_->iniciadas;
}

bool ColasImpresionPrueba::esperar(std::chrono::milliseconds hasta) {
  std::unique_lock<std::mutex> l(cuenta_->m);
  return cuenta_->cv.wait_for(l, hasta, [&] { return cuenta_->terminadas == cuenta_->iniciadas; });
}

}  // namespace velantro::pruebas
