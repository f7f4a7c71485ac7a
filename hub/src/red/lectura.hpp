// Reading one request from a connection's bytes, with its limits (internal to red): the head
// limit, the route's body limit known before the body is read (and lowered by a head check),
// and the answers the network layer gives itself (431, 413, 400). No socket and no timer: the
// HTTP session feeds it what the socket gave, the fuzz target a whole input, through the same
// buffer type.
#pragma once
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cstddef>
#include <optional>
#include <string>

#include "http/http.hpp"
#include "http/router.hpp"

namespace velantro::red {

// An answer the network layer makes itself; the connection ends after it.
struct RechazoLectura {
  unsigned estado = 400;
  std::string texto;
};

class LectorPeticion {
 public:
  enum class Paso {
    falta,    // needs more bytes: feed them with `poner`, or `sin_mas_datos` when the peer closed
    revisar,  // the head is read and the route decides on it: run Router::revisar_cabeza on
              // `peticion`, then `seguir` with the limit it left, unless it answered
    cuerpo,   // the body's reading starts (a fresh wait); `espera_continuar` says whether the
              // client waits for a "100 Continue" first; then `poner` again
    lista,    // the whole request is read: `peticion`, and `mejora` for a websocket handshake
    rechazo,  // answered by `rechazo()`, with the head in `peticion` when it was read whole
    cerrada,  // the peer closed before sending a byte of a request: nothing to answer
  };

  // The router gives each route's body limit and whether it checks heads.
  LectorPeticion(const Router& router, std::size_t limite_cabecera);

  // Takes what it can of the buffer's bytes; what it leaves belongs to the next request.
  Paso poner(boost::beast::flat_buffer& buffer);
  // The peer closed its side with the request unfinished.
  Paso sin_mas_datos();
  // After Paso::revisar: the body limit the head check set (never above the route's).
  Paso seguir(std::optional<std::size_t> limite_cabeza);

  // The request as read so far on top of `base` (the peer's address): the head once it was read
  // whole, the body once the request is `lista` (moved out: call it once then).
  Peticion peticion(Peticion base);
  // After Paso::lista, for a websocket upgrade: the message its handshake needs.
  std::optional<boost::beast::http::request<boost::beast::http::string_body>> mejora();
  const RechazoLectura& rechazo() const { return rechazo_; }

  // Known once the head is read (defaults before).
  unsigned version() const { return version_; }
  bool mantener() const { return mantener_; }
  bool es_head() const { return es_head_; }
  bool espera_continuar() const { return continuar_; }

 private:
  Paso rechazar(unsigned estado, std::string texto);
  Paso tras_cabeza();
  Paso leer_cuerpo(boost::beast::flat_buffer& buffer);

  const Router& router_;
  std::size_t limite_cabecera_;
  std::size_t buscado_ = 0;  // bytes of the unfinished head already searched for its end
  std::optional<boost::beast::http::request_parser<boost::beast::http::empty_body>> cabecera_;
  std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
  std::optional<boost::beast::http::request<boost::beast::http::string_body>> mensaje_;
  RechazoLectura rechazo_;
  bool cabeza_leida_ = false;
  bool cabeza_revisada_ = false;  // the raw head was checked for folds and codings
  unsigned version_ = 11;
  bool mantener_ = false;
  bool es_head_ = false;
  bool continuar_ = false;
};

}  // namespace velantro::red
