// One TCP listener and its accept loop (internal to red).
#pragma once
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <cstdint>
#include <memory>

#include "comun/error.hpp"
#include "http/router.hpp"
#include "red/entorno.hpp"

namespace velantro::red {

class Escucha : public std::enable_shared_from_this<Escucha> {
 public:
  Escucha(boost::asio::io_context& ioc, std::shared_ptr<const Entorno> entorno);

  // Opens, binds and listens; `solo_v6` sets IPV6_V6ONLY. The error is the OS's message.
  Hecho abrir(const boost::asio::ip::tcp::endpoint& donde, bool solo_v6);
  std::uint16_t puerto() const;
  // Starts accepting; each connection gets its own strand and is served with the router.
  void servir(std::shared_ptr<const Router> router);

 private:
  void aceptar();
  void al_aceptar(const boost::system::error_code& espera);

  boost::asio::io_context& ioc_;
  std::shared_ptr<const Entorno> entorno_;
  boost::asio::strand<boost::asio::io_context::executor_type> strand_;
  boost::asio::ip::tcp::acceptor acceptor_;
  boost::asio::ip::tcp protocolo_ = boost::asio::ip::tcp::v4();
  boost::asio::steady_timer pausa_;
  std::shared_ptr<const Router> router_;
};

}  // namespace velantro::red
