// The print queues (internal to red): one queue per destination "host:puerto", served in
// order, one send at a time, so one destination's bytes never interleave and a destination that
// does not answer delays only its own queue. Every step of a send (look-up, connection, writes,
// the wait for the acknowledgement) is an asynchronous operation on the I/O threads with its
// deadline as a timer: no thread waits on a socket.
#pragma once
#include <boost/asio/io_context.hpp>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "comun/envio_tcp.hpp"

namespace velantro::red {

class ColasTcp : public std::enable_shared_from_this<ColasTcp> {
 public:
  explicit ColasTcp(boost::asio::io_context& ioc) : ioc_(ioc) {}

  // Queues the send; `fin` runs once, on an I/O thread (it must only hand work on), with the
  // outcome. Past LIMITE_COLA_TCP for that destination it gets cola_llena at once.
  void enviar(EnvioTcp envio, AlTerminarTcp fin);

 private:
  struct Pendiente {
    EnvioTcp envio;
    AlTerminarTcp fin;
  };
  struct Cola {
    std::deque<Pendiente> espera;
    bool activa = false;
  };

  void empezar(const std::string& clave, Pendiente p);
  void terminado(const std::string& clave);

  boost::asio::io_context& ioc_;
  std::mutex m_;
  std::map<std::string, Cola> colas_;
};

}  // namespace velantro::red
