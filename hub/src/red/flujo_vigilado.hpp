// The websocket's lowest layer (internal to red): the TCP stream with every read shown to a
// VigiaWs. A read that passes a bound, and every read once the connection is cut, ends with
// `asio::error::message_size` / `operation_aborted`, so the websocket layer stops reading at once
// instead of draining what a flooder keeps sending.
#pragma once
#include <boost/asio/buffer.hpp>
#include <boost/asio/compose.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/buffers_prefix.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/teardown.hpp>
#include <chrono>
#include <functional>
#include <utility>

#include "red/red.hpp"
#include "red/vigia_ws.hpp"

namespace velantro::red {

class FlujoVigilado {
 public:
  using next_layer_type = beast::tcp_stream;
  using executor_type = next_layer_type::executor_type;

  explicit FlujoVigilado(beast::tcp_stream s) : s_(std::move(s)) {}

  executor_type get_executor() noexcept { return s_.get_executor(); }
  next_layer_type& next_layer() noexcept { return s_; }
  const next_layer_type& next_layer() const noexcept { return s_; }

  bool excedido() const { return vigia_.excedido(); }
  // Every read through this layer from now on ends at once: what the peer still sends is never read.
  void cortar() { cortado_ = true; }
  // Every write through this layer from now on ends at once, so the websocket layer writes nothing
  // more (its automatic pong or close reply would otherwise meet the hub's own close frame, which
  // goes on the stream beneath).
  void cortar_escrituras() { escrituras_cortadas_ = true; }
  // A write of the websocket layer (a message, a ping, its automatic pong or close reply) is under way.
  bool escribiendo() const { return escrituras_ > 0; }
  // `f` runs (posted, once) when the writes under way have all ended; at once if there are none.
  void al_terminar_escrituras(std::function<void()> f) {
    al_terminar_ = std::move(f);
    if (escrituras_ == 0) avisar();
  }

  template <class Buffers, class Token>
  auto async_read_some(const Buffers& buffers, Token&& token) {
    return asio::async_compose<Token, void(error_code, std::size_t)>(
        [this, buffers, empezado = false](auto& self, error_code ec = {}, std::size_t n = 0) mutable {
          if (!empezado) {
            empezado = true;
            if (cortado_ || vigia_.excedido()) {
              // Completed through the stream's executor, never inline.
              return asio::post(s_.get_executor(), [self = std::move(self)]() mutable {
                self.complete(asio::error::operation_aborted, 0);
              });
            }
            return s_.async_read_some(buffers, std::move(self));
          }
          if (!ec && n > 0) {
            const auto ahora = std::chrono::steady_clock::now();
            for (const auto b : beast::buffers_prefix(n, buffers)) {
              const asio::const_buffer c(b);
              if (!vigia_.leer({static_cast<const unsigned char*>(c.data()), c.size()}, ahora)) {
                ec = asio::error::message_size;
                break;
              }
            }
          }
          self.complete(ec, n);
        },
        token, s_);
  }

  template <class Buffers, class Token>
  auto async_write_some(const Buffers& buffers, Token&& token) {
    return asio::async_compose<Token, void(error_code, std::size_t)>(
        [this, buffers, empezado = false](auto& self, error_code ec = {}, std::size_t n = 0) mutable {
          if (!empezado) {
            empezado = true;
            if (escrituras_cortadas_) {
              return asio::post(s_.get_executor(), [self = std::move(self)]() mutable {
                self.complete(asio::error::operation_aborted, 0);
              });
            }
            ++escrituras_;
            return s_.async_write_some(buffers, std::move(self));
          }
          if (--escrituras_ == 0) avisar();
          self.complete(ec, n);
        },
        token, s_);
  }

 private:
  void avisar() {
    if (al_terminar_) asio::post(s_.get_executor(), std::exchange(al_terminar_, {}));
  }

  beast::tcp_stream s_;
  VigiaWs vigia_;
  bool cortado_ = false;
  bool escrituras_cortadas_ = false;
  int escrituras_ = 0;
  std::function<void()> al_terminar_;
};

// The websocket layer ends its lowest layer through these. The server closes the socket at once
// rather than reading until the peer's end of stream: a peer that goes on sending would be read
// and discarded for as long as it liked.
inline void teardown(beast::role_type, FlujoVigilado& f, error_code& ec) {
  auto& s = f.next_layer().socket();
  s.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
  s.close(ec);
}
template <class Handler>
void async_teardown(beast::role_type rol, FlujoVigilado& f, Handler&& h) {
  error_code ec;
  teardown(rol, f, ec);
  asio::post(f.get_executor(), [h = std::forward<Handler>(h), ec]() mutable { std::move(h)(ec); });
}

}  // namespace velantro::red
