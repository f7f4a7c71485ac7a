// One websocket connection (internal to red), handed over by the HTTP session after the
// router answered 101 with the hub's end attached. On the connection's strand: the handshake,
// reads of the page's frames (the next one only once the hub handled the last), one write at a
// time from a bounded queue fed by the broadcast, and a ping every interval (a connection whose
// pongs stop is dropped). The hub's end runs on the worker pool, in order, through a strand of
// its own.
#pragma once
#include <atomic>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "http/http.hpp"
#include "red/cola_ws.hpp"
#include "red/entorno.hpp"
#include "red/flujo_vigilado.hpp"
#include "red/ritmo_ws.hpp"

namespace velantro::red {

class SesionWs : public std::enable_shared_from_this<SesionWs> {
 public:
  SesionWs(boost::beast::tcp_stream stream, std::shared_ptr<const Entorno> entorno, std::shared_ptr<ExtremoWs> extremo,
           OpcionesWs opciones);
  ~SesionWs();

  // Answers the handshake `peticion` with 101 and `cabeceras` (the router's layers), then runs.
  void aceptar(boost::beast::http::request<boost::beast::http::string_body> peticion, Cabeceras cabeceras);

 private:
  void al_aceptar(const boost::beast::error_code& ec);
  void abierta(ExtremoWs::Apertura apertura);
  void leer();
  void al_leer(const boost::beast::error_code& ec);
  void despertar();  // any thread
  void llenar();
  void escribir();
  void latir();
  void terminar(const boost::beast::error_code& ec, const char* que);
  // Stops reading at once, sends the close frame with `codigo` and `razon` once the frame under
  // way has gone out whole, then shuts the socket.
  void cortar(boost::beast::websocket::close_code codigo, std::string_view razon, const char* que);
  void enviar_cierre();

  boost::beast::websocket::stream<FlujoVigilado> ws_;
  std::shared_ptr<const Entorno> entorno_;
  std::shared_ptr<ExtremoWs> extremo_;
  OpcionesWs opciones_;
  RitmoWs ritmo_;
  boost::asio::strand<boost::asio::thread_pool::executor_type> hub_;  // the hub's end, in order
  boost::asio::steady_timer latido_;
  boost::beast::flat_buffer lectura_;
  boost::beast::http::request<boost::beast::http::string_body> peticion_;

  std::shared_ptr<Suscripcion> suscripcion_;
  std::optional<ColaWs> cola_;
  ColaWs::Texto escrito_;  // kept alive while it is written
  std::string cierre_;     // the close frame, kept alive while it is written
  std::atomic<bool> avisada_{false};
  bool abrir_pedido_ = false;  // the hub's end was opened, so it must hear of the end
  bool terminada_ = false;
  bool cerrando_ = false;  // a close of the hub's own is under way
  bool cierre_enviado_ = false;
  const char* que_cierre_ = "";
  bool ping_en_vuelo_ = false;
  bool pong_ = true;
  unsigned sin_pong_ = 0;
};

}  // namespace velantro::red
