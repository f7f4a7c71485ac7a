/*
 * Orders one websocket's outgoing texts: poner and llenar queue them, empezar hands out one, and
 * terminado must follow each write before empezar gives the next.
 */
#include "red/cola_ws.hpp"

#include <utility>
#include <variant>

namespace velantro::red {

ColaWs::ColaWs(std::size_t limite, std::string recargar)
    : limite_(limite), recargar_(std::make_shared<const std::string>(std::move(recargar))) {}

void ColaWs::poner(std::string texto) {
  cola_.insert(cola_.begin() + static_cast<std::ptrdiff_t>(propios_),
               std::make_shared<const std::string>(std::move(texto)));
  ++propios_;
}

void ColaWs::llenar(Suscripcion& s) {
  while (cola_.size() < limite_) {
    auto r = s.recibir();
    if (auto* t = std::get_if<Texto>(&r)) {
      cola_.push_back(std::move(*t));
      continue;
    }
    if (std::holds_alternative<Suscripcion::Nada>(r)) return;
    // Cuts the waiting broadcasts and keeps the first `propios_` texts: with one greeting and
    // three broadcasts waiting, the greeting and the reload notice remain.
    cola_.resize(propios_);
    cola_.push_back(recargar_);
  }
}

ColaWs::Texto ColaWs::empezar() {
  if (escribiendo_ || cola_.empty()) return nullptr;
  en_curso_ = std::move(cola_.front());
  cola_.pop_front();
  if (propios_ > 0) --propios_;
  escribiendo_ = true;
  return en_curso_;
}

void ColaWs::terminado() {
  en_curso_.reset();
  escribiendo_ = false;
}

}  // namespace velantro::red
