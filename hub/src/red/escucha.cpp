#include "red/escucha.hpp"

#include <spdlog/spdlog.h>

#include <boost/asio/error.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <chrono>
#include <utility>

#include "red/sesion_http.hpp"

namespace velantro::red {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

constexpr auto PAUSA_ACEPTAR = std::chrono::milliseconds(100);

Hecho fallo_so(const error_code& ec) { return fallo(ec.message()); }

}  // namespace

Escucha::Escucha(asio::io_context& ioc, std::shared_ptr<const Entorno> entorno)
    : ioc_(ioc), entorno_(std::move(entorno)), strand_(asio::make_strand(ioc)), acceptor_(strand_), pausa_(strand_) {}

Hecho Escucha::abrir(const tcp::endpoint& donde, bool solo_v6) {
  error_code ec;
  acceptor_.open(donde.protocol(), ec);
  if (ec) return fallo_so(ec);
  // Without V6ONLY the [::] socket would also claim IPv4 and collide with the 0.0.0.0 one.
  if (solo_v6) acceptor_.set_option(asio::ip::v6_only(true), ec);
  if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor_.bind(donde, ec);
  if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    error_code ignorado;
    acceptor_.close(ignorado);
    return fallo_so(ec);
  }
  return {};
}

std::uint16_t Escucha::puerto() const {
  error_code ec;
  auto ep = acceptor_.local_endpoint(ec);
  return ec ? 0 : ep.port();
}

void Escucha::servir(std::shared_ptr<const Router> router) {
  asio::post(strand_, [self = shared_from_this(), router = std::move(router)]() mutable {
    self->router_ = std::move(router);
    self->aceptar();
  });
}

void Escucha::aceptar() {
  acceptor_.async_accept(asio::make_strand(ioc_), [self = shared_from_this()](const error_code& ec, tcp::socket s) {
    self->al_aceptar(ec, std::move(s));
  });
}

void Escucha::al_aceptar(const error_code& ec, tcp::socket socket) {
  if (ec == asio::error::operation_aborted || ec == asio::error::bad_descriptor || !acceptor_.is_open()) return;
  if (ec) {
    // Out of descriptors or buffers, or a handshake the peer aborted: the listener itself is
    // fine, so wait a little and accept again rather than end the serve task.
    spdlog::warn("aceptar conexión: {}", ec.message());
    pausa_.expires_after(PAUSA_ACEPTAR);
    pausa_.async_wait([self = shared_from_this()](const error_code& e) {
      if (!e) self->aceptar();
    });
    return;
  }
  std::make_shared<SesionHttp>(std::move(socket), router_, entorno_)->iniciar();
  aceptar();
}

}  // namespace velantro::red
