#include "red/ritmo_ws.hpp"

namespace velantro::red {

bool RitmoWs::contar(Instante t) {
  constexpr auto SEGUNDO = std::chrono::seconds(1);
  if (!empezado_) {
    empezado_ = true;
    inicio_ = t;
  }
  if (t - inicio_ >= SEGUNDO) {
    // The window that ended; any whole second after it had no message at all.
    seguidos_ = en_ventana_ > maximo_ ? seguidos_ + 1 : 0;
    const auto pasadas = (t - inicio_) / SEGUNDO;
    if (pasadas > 1) seguidos_ = 0;
    inicio_ += pasadas * SEGUNDO;
    en_ventana_ = 0;
  }
  ++en_ventana_;
  return !(en_ventana_ > maximo_ && seguidos_ + 1 >= segundos_);
}

}  // namespace velantro::red
