#include "red/colas_tcp.hpp"

#include <linux/sockios.h>
#include <netdb.h>
#include <spdlog/spdlog.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <cerrno>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

namespace velantro::red {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using Reloj = std::chrono::steady_clock;

namespace {

// Our own send buffer is kept small so that "accepted" means close to "delivered": on
// loopback and other large-MTU links the kernel would otherwise grow it to megabytes, and a
// printer that stopped reading would still look as if it took a whole job.
constexpr int BUFER_ENVIO = 64 * 1024;
// How often the acknowledgement of the last bytes is looked at: soon at first (a printer's
// next ticket waits for it, and a near printer acknowledges within a fraction of a
// millisecond), then less and less often up to the longest interval for a slow one.
constexpr auto PRIMERA_REVISION_ACUSE = std::chrono::microseconds(100);
constexpr auto REVISAR_ACUSE = std::chrono::microseconds(2000);

// "{host}" as a literal address: dotted IPv4, or IPv6 in square brackets.
std::optional<asio::ip::address> direccion_literal(const std::string& host) {
  error_code ec;
  auto v4 = asio::ip::make_address_v4(host, ec);
  if (!ec) return asio::ip::address(v4);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    auto v6 = asio::ip::make_address_v6(host.substr(1, host.size() - 2), ec);
    if (!ec) return asio::ip::address(v6);
  }
  return std::nullopt;
}

// The resolver's own text for a failed look-up, as getaddrinfo words it.
std::string texto_de_busqueda(const error_code& ec) {
  if (ec == asio::error::host_not_found) return ::gai_strerror(EAI_NONAME);
  if (ec == asio::error::host_not_found_try_again) return ::gai_strerror(EAI_AGAIN);
  if (ec == asio::error::no_recovery) return ::gai_strerror(EAI_FAIL);
  if (ec == asio::error::service_not_found) return ::gai_strerror(EAI_SERVICE);
  return ec.message();
}

// One send, from the look-up to the acknowledgement, on its own strand.
class Envio : public std::enable_shared_from_this<Envio> {
 public:
  Envio(asio::io_context& ioc, EnvioTcp envio, AlTerminarTcp fin)
      : strand_(asio::make_strand(ioc)),
        resolver_(strand_),
        socket_(strand_),
        plazo_(strand_),
        acuse_(strand_),
        envio_(std::move(envio)),
        fin_(std::move(fin)) {}

  void iniciar() {
    asio::post(strand_, [self = shared_from_this()] { self->buscar(); });
  }

 private:
  void buscar() {
    plazo_.expires_after(envio_.conectar);
    plazo_.async_wait([self = shared_from_this()](const error_code& ec) {
      if (!ec) self->terminar({FinTcp::sin_respuesta, {}});
    });
    if (auto literal = direccion_literal(envio_.host)) {
      candidatas_.emplace_back(*literal, envio_.puerto);
      return conectar(0);
    }
    // Blanks and control characters never belong to a host name; refusing them here keeps the
    // C library's lenient numeric parser (which ignores trailing blanks) and the network out of it.
    bool imposible = envio_.host.empty();
    for (unsigned char c : envio_.host)
      if (c <= 0x20 || c == 0x7F) imposible = true;
    if (imposible) return terminar({FinTcp::fallo, ::gai_strerror(EAI_NONAME)});
    resolver_.async_resolve(envio_.host, std::to_string(envio_.puerto), tcp::resolver::numeric_service,
                            [self = shared_from_this()](const error_code& ec, tcp::resolver::results_type r) {
                              if (self->hecho_) return;
                              if (ec) return self->terminar({FinTcp::fallo, texto_de_busqueda(ec)});
                              for (const auto& e : r) self->candidatas_.push_back(e.endpoint());
                              if (self->candidatas_.empty())
                                return self->terminar({FinTcp::fallo, "could not resolve to any address"});
                              self->conectar(0);
                            });
  }

  void conectar(std::size_t i) {
    if (hecho_) return;
    if (i >= candidatas_.size()) return terminar({FinTcp::fallo, ultimo_error_});
    error_code ec;
    if (socket_.is_open()) socket_.close(ec);
    // Opened close-on-exec, as every descriptor of the hub: a child forked meanwhile would keep
    // the printer's connection open.
    const auto protocolo = candidatas_[i].protocol();
    const int fd = ::socket(protocolo.family(), SOCK_STREAM | SOCK_CLOEXEC, protocolo.protocol());
    if (fd < 0)
      ec = error_code(errno, boost::system::system_category());
    else if (socket_.assign(protocolo, fd, ec); ec)
      ::close(fd);
    if (ec) {
      ultimo_error_ = ec.message();
      return conectar(i + 1);
    }
    socket_.set_option(asio::socket_base::send_buffer_size(BUFER_ENVIO), ec);
    socket_.async_connect(candidatas_[i], [self = shared_from_this(), i](const error_code& e) {
      if (self->hecho_) return;
      if (e) {
        self->ultimo_error_ = e.message();
        return self->conectar(i + 1);
      }
      self->conectado();
    });
  }

  void conectado() {
    plazo_.cancel();
    plazo_.expires_after(envio_.enviar);
    plazo_.async_wait([self = shared_from_this()](const error_code& ec) {
      if (!ec) self->terminar({FinTcp::agotado, {}});
    });
    // Whatever the printer sends back (the status some report unasked) is read and dropped all
    // along: left unread, it would make the final close reset the connection.
    descartar();
    asio::async_write(socket_, asio::buffer(envio_.datos),
                      [self = shared_from_this()](const error_code& ec, std::size_t) {
                        if (self->hecho_) return;
                        if (ec) return self->terminar({FinTcp::fallo, ec.message()});
                        error_code ignorado;
                        self->socket_.shutdown(tcp::socket::shutdown_send, ignorado);
                        self->esperar_acuse();
                      });
  }

  void descartar() {
    socket_.async_read_some(asio::buffer(lectura_), [self = shared_from_this()](const error_code& ec, std::size_t) {
      if (self->hecho_) return;
      if (ec == asio::error::eof) return;  // the printer closed its side: nothing more to drop
      // A reset ends the send with the system's text, at once.
      if (ec) return self->terminar({FinTcp::fallo, ec.message()});
      self->descartar();
    });
  }

  // Every byte acknowledged before the socket closes: the caller is told the ticket printed only
  // once the printer has it. A reset leaves the queue as it was: its error ends the wait (through
  // the read above, or the socket's pending error here).
  void esperar_acuse() {
    if (hecho_) return;
    int en_cola = 0;
    if (::ioctl(socket_.native_handle(), SIOCOUTQ, &en_cola) != 0 || en_cola <= 0)
      return terminar({FinTcp::entregado, {}});
    acuse_.expires_after(revision_acuse_);
    revision_acuse_ = std::min(revision_acuse_ * 2, REVISAR_ACUSE);
    acuse_.async_wait([self = shared_from_this()](const error_code& ec) {
      if (!ec) self->esperar_acuse();
    });
  }

  void terminar(ResultadoTcp r) {
    if (hecho_) return;
    hecho_ = true;
    error_code ignorado;
    plazo_.cancel();
    acuse_.cancel();
    resolver_.cancel();
    socket_.close(ignorado);
    auto fin = std::move(fin_);
    try {
      fin(std::move(r));
    } catch (const std::exception& e) {
      spdlog::error("fin de un envío: {}", e.what());
    }
  }

  asio::strand<asio::io_context::executor_type> strand_;
  tcp::resolver resolver_;
  tcp::socket socket_;
  asio::steady_timer plazo_;
  asio::steady_timer acuse_;
  EnvioTcp envio_;
  AlTerminarTcp fin_;
  std::vector<tcp::endpoint> candidatas_;
  std::string ultimo_error_;
  std::array<char, 512> lectura_{};
  std::chrono::microseconds revision_acuse_ = PRIMERA_REVISION_ACUSE;
  bool hecho_ = false;
};

}  // namespace

void ColasTcp::enviar(EnvioTcp envio, AlTerminarTcp fin) {
  const std::string clave = envio.host + ":" + std::to_string(envio.puerto);
  {
    std::lock_guard<std::mutex> g(m_);
    Cola& c = colas_[clave];
    if (c.espera.size() + (c.activa ? 1 : 0) >= LIMITE_COLA_TCP) {
      // Answered on an I/O thread like every other outcome, never inside the caller's call.
      asio::post(ioc_, [fin = std::move(fin)] { fin({FinTcp::cola_llena, {}}); });
      return;
    }
    if (c.activa) {
      c.espera.push_back(Pendiente{std::move(envio), std::move(fin)});
      return;
    }
    c.activa = true;
  }
  empezar(clave, Pendiente{std::move(envio), std::move(fin)});
}

void ColasTcp::empezar(const std::string& clave, Pendiente p) {
  // The next send of the queue starts once this one's caller has heard its outcome.
  auto al_terminar = [self = shared_from_this(), clave, fin = std::move(p.fin)](ResultadoTcp r) mutable {
    try {
      fin(std::move(r));
    } catch (const std::exception& e) {
      spdlog::error("fin de un envío: {}", e.what());
    }
    self->terminado(clave);  // whatever the caller did, the queue goes on
  };
  std::make_shared<Envio>(ioc_, std::move(p.envio), std::move(al_terminar))->iniciar();
}

void ColasTcp::terminado(const std::string& clave) {
  std::optional<Pendiente> siguiente;
  {
    std::lock_guard<std::mutex> g(m_);
    auto it = colas_.find(clave);
    if (it == colas_.end()) return;
    if (it->second.espera.empty()) {
      colas_.erase(it);
      return;
    }
    siguiente.emplace(std::move(it->second.espera.front()));
    it->second.espera.pop_front();
  }
  empezar(clave, std::move(*siguiente));
}

}  // namespace velantro::red
