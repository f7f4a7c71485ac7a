#include "red/cola_ws.hpp"

#include <utility>
#include <variant>

namespace velantro::red {

ColaWs::ColaWs(std::size_t limite, std::string recargar)
    : limite_(limite), recargar_(std::make_shared<const std::string>(std::move(recargar))) {}

void ColaWs::poner(std::string texto) { cola_.push_back(std::make_shared<const std::string>(std::move(texto))); }

bool ColaWs::lleno() const { return cola_.size() >= limite_; }

bool ColaWs::llenar(Suscripcion& s) {
  while (!lleno()) {
    auto r = s.recibir();
    if (auto* t = std::get_if<Texto>(&r)) {
      cola_.push_back(std::move(*t));
      continue;
    }
    if (std::holds_alternative<Suscripcion::Nada>(r)) return true;
    if (recargar_sin_escribir_) return false;
    recargar_sin_escribir_ = true;
    cola_.push_back(recargar_);
  }
  return true;
}

ColaWs::Texto ColaWs::empezar() {
  if (escribiendo_ || cola_.empty()) return nullptr;
  en_curso_ = std::move(cola_.front());
  cola_.pop_front();
  escribiendo_ = true;
  return en_curso_;
}

void ColaWs::terminado() {
  if (en_curso_ == recargar_) recargar_sin_escribir_ = false;
  en_curso_.reset();
  escribiendo_ = false;
}

}  // namespace velantro::red
