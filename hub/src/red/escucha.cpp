#include "red/escucha.hpp"

#include <spdlog/spdlog.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/error.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <chrono>
#include <utility>

#include "comun/archivos.hpp"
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
  // Close-on-exec from the first instant (Asio opens without it): the desktop program's web view
  // forks helpers while the hub runs, and a listener they inherit keeps the port taken, accepting
  // connections nobody answers, after the hub has stopped.
  const int fd = ::socket(donde.protocol().family(), SOCK_STREAM | SOCK_CLOEXEC, donde.protocol().protocol());
  if (fd < 0) return fallo(mensaje_so(errno));
  error_code ec;
  acceptor_.assign(donde.protocol(), fd, ec);
  if (ec) {
    ::close(fd);
    return fallo_so(ec);
  }
  protocolo_ = donde.protocol();
  // Without V6ONLY the [::] socket would also claim IPv4 and collide with the 0.0.0.0 one.
  if (solo_v6) acceptor_.set_option(asio::ip::v6_only(true), ec);
  if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor_.bind(donde, ec);
  if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
  // accept4 below is called only once the socket is readable; non-blocking, a connection reset
  // in between gives EAGAIN instead of holding the thread.
  if (!ec) acceptor_.native_non_blocking(true, ec);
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
  // Asio's own accept has no close-on-exec either: wait for a connection, then accept4.
  acceptor_.async_wait(tcp::acceptor::wait_read,
                       [self = shared_from_this()](const error_code& ec) { self->al_aceptar(ec); });
}

void Escucha::al_aceptar(const error_code& espera) {
  if (espera == asio::error::operation_aborted || espera == asio::error::bad_descriptor || !acceptor_.is_open()) return;
  error_code ec = espera;
  int fd = -1;
  if (!ec) {
    fd = ::accept4(acceptor_.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // Reset by the peer before it was taken, or a signal: nothing to accept now; wait again.
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED) return aceptar();
      ec = error_code(errno, boost::system::system_category());
    }
  }
  tcp::socket socket(asio::make_strand(ioc_));
  if (!ec) socket.assign(protocolo_, fd, ec);
  if (ec) {
    if (fd >= 0 && !socket.is_open()) ::close(fd);
    // Out of descriptors or buffers: the listener itself is fine, so wait a little and accept
    // again rather than end the serve task.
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
