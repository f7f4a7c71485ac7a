// How fast one websocket's page sends, counted in whole seconds: a connection that goes over
// the rate every second for a run of seconds is flooding, not talking (the page sends a zone
// message now and then). Pure, so its edges are tested without a socket.
#pragma once
#include <chrono>

namespace velantro::red {

class RitmoWs {
 public:
  using Instante = std::chrono::steady_clock::time_point;

  // More than `por_segundo` messages in each of `segundos` consecutive seconds is too much.
  explicit RitmoWs(unsigned por_segundo = 50, unsigned segundos = 5) : maximo_(por_segundo), segundos_(segundos) {}

  // Counts one message read at `t` (never earlier than the one before). False once this
  // message makes the last `segundos` seconds all over the rate.
  bool contar(Instante t);

 private:
  unsigned maximo_, segundos_;
  bool empezado_ = false;
  Instante inicio_{};        // start of the current one-second window
  unsigned en_ventana_ = 0;  // messages in it
  unsigned seguidos_ = 0;    // windows over the rate just before it
};

}  // namespace velantro::red
