// The realtime channel: a broadcast of texts with a fixed capacity. Sending never waits; a
// text sent while nobody is subscribed is dropped; a subscriber that falls more than the
// capacity behind loses the oldest texts and learns how many it missed.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

namespace velantro {

class Canal;

class Suscripcion {
 public:
  struct Perdidos {
    std::uint64_t cuantos;
  };
  struct Nada {};
  using Recibido = std::variant<std::shared_ptr<const std::string>, Perdidos, Nada>;

  // Next text for this subscriber, Perdidos once after it fell behind, or Nada.
  Recibido recibir();
  ~Suscripcion();

 private:
  friend class Canal;
  std::weak_ptr<Canal> canal_;
  std::uint64_t siguiente_ = 0;  // sequence number of the next text to read
  std::function<void()> despertar_;
};

class Canal : public std::enable_shared_from_this<Canal> {
 public:
  // At most `capacidad` texts, and `bytes` of them, are kept for subscribers that fall behind;
  // past either the oldest go (the newest text always stays), and whoever had not read them
  // gets Perdidos.
  static std::shared_ptr<Canal> crear(std::size_t capacidad = 512,
                                      std::size_t bytes = std::numeric_limits<std::size_t>::max());

  // Offers the text to every current subscriber; returns how many there were.
  std::size_t enviar(std::string texto);
  // `despertar` is called (from the sender's thread, without the channel's lock) after each
  // send; it must only schedule work, never block.
  std::shared_ptr<Suscripcion> suscribir(std::function<void()> despertar);
  // Calls every subscriber's `despertar` with nothing new to read, so each looks at its own
  // state again (a connection whose device was removed ends at once).
  void despertar_todos();

 private:
  friend class Suscripcion;
  Canal(std::size_t capacidad, std::size_t bytes) : capacidad_(capacidad), bytes_maximos_(bytes) {}
  void soltar_primero();
  Suscripcion::Recibido recibir(Suscripcion& s);
  void quitar(Suscripcion* s);

  std::mutex m_;
  std::size_t capacidad_;
  std::size_t bytes_maximos_;
  std::size_t bytes_ = 0;  // the sizes of textos_
  std::deque<std::shared_ptr<const std::string>> textos_;
  std::uint64_t primero_ = 0;  // sequence number of textos_.front()
  std::vector<Suscripcion*> subs_;
};

}  // namespace velantro
