#include "red/sesion_ws.hpp"

#include <spdlog/spdlog.h>

#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/websocket/error.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <chrono>
#include <exception>
#include <utility>

#include "red/red.hpp"

namespace velantro::red {

namespace {

// How long a close waits for the frame under way to go out.
constexpr std::chrono::seconds ESPERA_CIERRE{3};

// The page sends only small zone messages.
constexpr std::size_t LIMITE_MENSAJE = 64 * 1024;

// Headers the handshake sets itself; the layers' copies would contradict it.
bool propia_del_saludo(std::string_view n) {
  return beast::iequals(n, "connection") || beast::iequals(n, "upgrade") || beast::iequals(n, "content-length") ||
         beast::iequals(n, "transfer-encoding") || n.starts_with("sec-websocket-");
}

// A close frame as the server sends it (unmasked): the code and up to 123 bytes of reason.
std::string trama_de_cierre(websocket::close_code codigo, std::string_view razon) {
  razon = razon.substr(0, 123);
  const auto c = static_cast<unsigned>(codigo);
  std::string t;
  t.push_back(static_cast<char>(0x88));
  t.push_back(static_cast<char>(2 + razon.size()));
  t.push_back(static_cast<char>((c >> 8) & 0xFF));
  t.push_back(static_cast<char>(c & 0xFF));
  t.append(razon);
  return t;
}

// Runs a call into the hub's end; a failure there ends nothing but is logged.
template <class F>
void en_el_hub(const char* que, F&& f) {
  try {
    std::forward<F>(f)();
  } catch (const std::exception& e) {
    spdlog::error("websocket, {}: {}", que, e.what());
  }
}

}  // namespace

SesionWs::SesionWs(beast::tcp_stream stream, std::shared_ptr<const Entorno> entorno, std::shared_ptr<ExtremoWs> extremo,
                   OpcionesWs opciones)
    : ws_(std::move(stream)),
      entorno_(std::move(entorno)),
      extremo_(std::move(extremo)),
      opciones_(opciones),
      ritmo_(opciones.mensajes_por_segundo, opciones.segundos_de_exceso),
      hub_(asio::make_strand(entorno_->trabajo)),
      latido_(ws_.get_executor()) {}

SesionWs::~SesionWs() = default;

void SesionWs::aceptar(http::request<http::string_body> peticion, Cabeceras cabeceras) {
  peticion_ = std::move(peticion);
  auto& capa = beast::get_lowest_layer(ws_);
  capa.expires_never();  // the websocket keeps its own time
  if (opciones_.bufer_envio > 0) {
    error_code ignorado;
    capa.socket().set_option(asio::socket_base::send_buffer_size(opciones_.bufer_envio), ignorado);
  }
  websocket::stream_base::timeout espera{};
  espera.handshake_timeout = entorno_->espera;
  espera.idle_timeout = websocket::stream_base::none();  // liveness is the ping below
  espera.keep_alive_pings = false;
  ws_.set_option(espera);
  // The 101 (or the handshake's own refusal) carries the headers the router's layers set.
  ws_.set_option(websocket::stream_base::decorator([cabeceras = std::move(cabeceras)](websocket::response_type& res) {
    for (const auto& [nombre, valor] : cabeceras) {
      if (propia_del_saludo(nombre)) continue;
      // Known names go out in their usual spelling, as on every other answer.
      const auto campo = http::string_to_field(nombre);
      if (campo != http::field::unknown)
        res.set(campo, valor);
      else
        res.set(nombre, valor);
    }
  }));
  ws_.auto_fragment(false);
  ws_.read_message_max(LIMITE_MENSAJE);
  // Called within this session's reads, which keep it alive.
  ws_.control_callback([this](websocket::frame_type tipo, beast::string_view) {
    if (tipo == websocket::frame_type::pong) pong_ = true;
  });
  ws_.async_accept(peticion_, [self = shared_from_this()](const error_code& ec) { self->al_aceptar(ec); });
}

void SesionWs::al_aceptar(const error_code& ec) {
  peticion_ = {};
  if (ec) return terminar(ec, "aceptar");
  abrir_pedido_ = true;
  asio::post(hub_, [self = shared_from_this()] {
    std::weak_ptr<SesionWs> debil = self;
    std::optional<ExtremoWs::Apertura> apertura;
    en_el_hub("abrir", [&] {
      apertura = self->extremo_->abrir([debil] {
        if (auto s = debil.lock()) s->despertar();
      });
    });
    auto ejecutor = self->ws_.get_executor();
    asio::post(ejecutor, [self = std::move(self), apertura = std::move(apertura)]() mutable {
      if (!apertura) return self->terminar({}, "abrir");
      self->abierta(std::move(*apertura));
    });
  });
  leer();
}

void SesionWs::abierta(ExtremoWs::Apertura apertura) {
  if (terminada_) return;
  suscripcion_ = std::move(apertura.suscripcion);
  cola_.emplace(opciones_.cola, std::move(apertura.recargar));
  cola_->poner(std::move(apertura.saludo));
  llenar();
  latir();
}

void SesionWs::leer() {
  ws_.async_read(lectura_, [self = shared_from_this()](const error_code& ec, std::size_t) { self->al_leer(ec); });
}

void SesionWs::al_leer(const error_code& ec) {
  // Reads end at once after a cut; the close under way ends the connection.
  if (cerrando_) return;
  if (ws_.next_layer().excedido()) return cortar(websocket::close_code::policy_error, "", "tramas o bytes");
  // An over-long message has already been answered with close 1009 by the stream.
  if (ec) return terminar(ec, "leer");
  if (!ritmo_.contar(std::chrono::steady_clock::now())) return cortar(websocket::close_code::policy_error, "", "ritmo");
  if (!ws_.got_text()) {
    lectura_.consume(lectura_.size());
    return leer();
  }
  // The next frame is read once the hub has handled this one: a page that sends faster than
  // the hub handles waits in its own socket, never in the hub's memory.
  asio::post(hub_, [self = shared_from_this(), texto = beast::buffers_to_string(lectura_.data())]() mutable {
    en_el_hub("mensaje", [&] { self->extremo_->mensaje(std::move(texto)); });
    auto ejecutor = self->ws_.get_executor();
    asio::post(ejecutor, [self = std::move(self)] {
      if (!self->terminada_ && !self->cerrando_) self->leer();
    });
  });
  lectura_.consume(lectura_.size());
}

void SesionWs::cortar(websocket::close_code codigo, std::string_view razon, const char* que) {
  if (terminada_ || cerrando_) return;
  cerrando_ = true;
  que_cierre_ = que;
  ws_.next_layer().cortar();
  spdlog::info("websocket cerrado por el hub: {}", que);
  cierre_ = trama_de_cierre(codigo, razon);
  // A peer that does not take the frame under way is not waited for long.
  latido_.expires_after(ESPERA_CIERRE);
  latido_.async_wait([self = shared_from_this()](const error_code& ec) {
    if (!ec) self->terminar({}, self->que_cierre_);
  });
  enviar_cierre();
}

void SesionWs::enviar_cierre() {
  if (terminada_ || cierre_enviado_) return;
  // A frame under way (ours, or the websocket layer's own pong) goes out whole first: a second
  // write on the socket is not allowed, and a frame cut half-way would garble the close frame.
  // Ours call back here when they end; the layer's, through its lowest layer.
  if (escrito_ || ping_en_vuelo_) return;
  if (ws_.next_layer().escribiendo()) {
    ws_.next_layer().al_terminar_escrituras([debil = weak_from_this()] {
      if (auto s = debil.lock()) s->enviar_cierre();
    });
    return;
  }
  cierre_enviado_ = true;
  ws_.next_layer().cortar_escrituras();
  // Written on the socket itself: the websocket layer may already have failed its read, and
  // its own close would wait for the peer's answer.
  asio::async_write(
      beast::get_lowest_layer(ws_), asio::buffer(cierre_),
      [self = shared_from_this()](const error_code&, std::size_t) { self->terminar({}, self->que_cierre_); });
}

void SesionWs::despertar() {
  // One wake-up in flight is enough: llenar reads everything there is room for.
  if (avisada_.exchange(true)) return;
  asio::post(ws_.get_executor(), [self = shared_from_this()] {
    self->avisada_ = false;
    self->llenar();
  });
}

void SesionWs::llenar() {
  if (terminada_ || cerrando_ || !cola_) return;
  // Checked before every send: a device the register removed hears nothing more.
  if (!extremo_->vigente()) return cortar(websocket::close_code::policy_error, "aparato quitado", "aparato quitado");
  if (suscripcion_) cola_->llenar(*suscripcion_);
  escribir();
}

void SesionWs::escribir() {
  if (terminada_ || cerrando_) return;
  escrito_ = cola_->empezar();
  if (!escrito_) return;
  ws_.text(true);
  ws_.async_write(asio::buffer(*escrito_), [self = shared_from_this()](const error_code& ec, std::size_t) {
    self->escrito_.reset();
    if (ec) return self->terminar(ec, "escribir");
    if (self->cerrando_) return self->enviar_cierre();
    self->cola_->terminado();
    self->llenar();
  });
}

void SesionWs::latir() {
  latido_.expires_after(opciones_.latido);
  latido_.async_wait([self = shared_from_this()](const error_code& ec) {
    if (ec || self->terminada_ || self->cerrando_) return;
    if (self->pong_) {
      self->sin_pong_ = 0;
    } else if (++self->sin_pong_ >= self->opciones_.pongs_perdidos) {
      return self->terminar({}, "sin pong");
    }
    self->pong_ = false;
    // A ping stuck behind a write that the client does not take counts as unanswered.
    if (!self->ping_en_vuelo_) {
      self->ping_en_vuelo_ = true;
      self->ws_.async_ping({}, [self](const error_code& e) {
        self->ping_en_vuelo_ = false;
        if (e) return self->terminar(e, "ping");
        if (self->cerrando_) self->enviar_cierre();
      });
    }
    self->latir();
  });
}

void SesionWs::terminar(const error_code& ec, const char* que) {
  if (terminada_) return;
  terminada_ = true;
  // Never the request target: the device token travels in the query.
  if (ec && !fin_normal(ec))
    spdlog::warn("websocket, {}: {}", que, ec.message());
  else if (!ec && !cerrando_)
    spdlog::info("websocket cerrado por el hub: {}", que);
  latido_.cancel();
  suscripcion_.reset();
  error_code ignorado;
  auto& capa = beast::get_lowest_layer(ws_);
  capa.socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignorado);
  capa.close();
  if (abrir_pedido_) asio::post(hub_, [extremo = extremo_] { en_el_hub("cerrar", [&] { extremo->cerrada(); }); });
}

}  // namespace velantro::red
