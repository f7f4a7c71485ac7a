/*
 * Broadcasts texts through one shared buffer in which each text has a sequence number and each
 * subscriber keeps its own reading position. Sending appends, trims the oldest and calls the
 * wake-ups; a woken subscriber then pulls with recibir until it gets Nada. One mutex guards the
 * buffer, the counters and the positions. Subscriptions hold the channel weakly, so once it is
 * gone they read Nada.
 */
#include "comun/canal.hpp"

#include <algorithm>

namespace velantro {

std::shared_ptr<Canal> Canal::crear(std::size_t capacidad, std::size_t bytes) {
  return std::shared_ptr<Canal>(new Canal(capacidad, bytes));
}

// The caller holds m_ and textos_ is not empty. Moving primero_ along with the pop keeps the
// numbers of the remaining texts unchanged.
void Canal::soltar_primero() {
  bytes_ -= textos_.front()->size();
  textos_.pop_front();
  ++primero_;
}

std::size_t Canal::enviar(std::string texto) {
  std::vector<std::function<void()>> despertar;
  {
    std::lock_guard<std::mutex> g(m_);
    if (subs_.empty()) return 0;
    bytes_ += texto.size();
    textos_.push_back(std::make_shared<const std::string>(std::move(texto)));
    while (textos_.size() > capacidad_ || (bytes_ > bytes_maximos_ && textos_.size() > 1)) soltar_primero();
    despertar.reserve(subs_.size());
    for (auto* s : subs_)
      if (s->despertar_) despertar.push_back(s->despertar_);
  }
  // Called on copies after unlocking, since a wake-up that reads at once would lock m_ again and
  // deadlock.
  for (auto& f : despertar) f();
  return despertar.size();
}

void Canal::despertar_todos() {
  std::vector<std::function<void()>> despertar;
  {
    std::lock_guard<std::mutex> g(m_);
    for (auto* s : subs_)
      if (s->despertar_) despertar.push_back(s->despertar_);
  }
  for (auto& f : despertar) f();
}

std::shared_ptr<Suscripcion> Canal::suscribir(std::function<void()> despertar) {
  auto s = std::make_shared<Suscripcion>();
  s->canal_ = weak_from_this();
  s->despertar_ = std::move(despertar);
  std::lock_guard<std::mutex> g(m_);
  // Starts just past the newest stored text, so a new subscriber reads only what is sent from now
  // on.
  s->siguiente_ = primero_ + textos_.size();
  subs_.push_back(s.get());
  return s;
}

Suscripcion::Recibido Canal::recibir(Suscripcion& s) {
  std::lock_guard<std::mutex> g(m_);
  // With siguiente_ 3 and primero_ 5, texts 3 and 4 are gone: this returns Perdidos{2} and the
  // next call reads text 5.
  if (s.siguiente_ < primero_) {
    auto perdidos = primero_ - s.siguiente_;
    s.siguiente_ = primero_;
    return Suscripcion::Perdidos{perdidos};
  }
  auto fin = primero_ + textos_.size();
  if (s.siguiente_ >= fin) {
    // Drop texts every subscriber has read, so the buffer does not pin memory.
    std::uint64_t minimo = fin;
    for (auto* o : subs_) minimo = std::min(minimo, o->siguiente_);
    while (primero_ < minimo && !textos_.empty()) soltar_primero();
    return Suscripcion::Nada{};
  }
  return textos_[static_cast<std::size_t>(s.siguiente_++ - primero_)];
}

void Canal::quitar(Suscripcion* s) {
  std::lock_guard<std::mutex> g(m_);
  subs_.erase(std::remove(subs_.begin(), subs_.end(), s), subs_.end());
  if (subs_.empty()) {
    // Skips the numbers of the discarded texts, so none is given out twice.
    primero_ += textos_.size();
    textos_.clear();
    bytes_ = 0;
  }
}

Suscripcion::Recibido Suscripcion::recibir() {
  if (auto c = canal_.lock()) return c->recibir(*this);
  return Nada{};
}

Suscripcion::~Suscripcion() {
  if (auto c = canal_.lock()) c->quitar(this);
}

}  // namespace velantro
