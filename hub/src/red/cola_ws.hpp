// The send side of one websocket, without the socket: one text being written at a time and a
// bounded queue behind it. The broadcast is read only while the queue has room, so the texts a
// slow client has not taken stay in the channel (bounded, and shared by every connection)
// rather than piling up per connection; the channel then reports the loss and the client is
// told to reload.
#pragma once
#include <cstddef>
#include <deque>
#include <memory>
#include <string>

#include "comun/canal.hpp"

namespace velantro::red {

class ColaWs {
 public:
  using Texto = std::shared_ptr<const std::string>;

  // `limite`: texts waiting behind the one being written; `recargar`: what replaces lost texts.
  ColaWs(std::size_t limite, std::string recargar);

  // One of the connection's own texts (the greeting), ahead of every broadcast not read yet.
  void poner(std::string texto);

  // Reads the subscription while there is room. Lost texts empty the queue down to "recargar"
  // alone (the connection's own texts not yet written stay ahead of it): what was waiting is
  // covered by the reload, so a client that keeps reading, however slowly, always gets the
  // notice next. Reading goes on from the oldest text still retained. A client that stops
  // reading altogether is the liveness ping's to drop.
  void llenar(Suscripcion& s);

  // The next text to write, or null when nothing waits or a write is still under way.
  Texto empezar();
  // The write started by empezar finished.
  void terminado();

  std::size_t en_espera() const { return cola_.size(); }

 private:
  std::size_t limite_;
  Texto recargar_;
  std::deque<Texto> cola_;
  std::size_t propios_ = 0;  // the connection's own texts at the front of cola_
  Texto en_curso_;
  bool escribiendo_ = false;
};

}  // namespace velantro::red
