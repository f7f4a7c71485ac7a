// One HTTP/1.1 connection (internal to red): reads requests with size limits and timeouts
// on the connection's strand, runs the router on the worker pool, and writes the answer back
// on the strand. Keep-alive; one request at a time.
#pragma once
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "http/http.hpp"
#include "http/router.hpp"
#include "red/entorno.hpp"
#include "red/lectura.hpp"

namespace velantro::red {

class SesionHttp : public std::enable_shared_from_this<SesionHttp> {
 public:
  SesionHttp(boost::asio::ip::tcp::socket socket, std::shared_ptr<const Router> router,
             std::shared_ptr<const Entorno> entorno);
  ~SesionHttp();
  void iniciar();

 private:
  struct Archivo;  // an open file to stream

  void leer();
  // Acts on the reader's step: reads more, runs the route's head check, answers.
  void procesar(LectorPeticion::Paso paso);
  void leer_mas();
  // Runs the router on the worker pool; with `propia` the answer is that plain text, still
  // wrapped in the router's layers. `cerrar`: the connection ends after the answer.
  void atender(Peticion p, std::optional<std::pair<unsigned, std::string>> propia, bool cerrar);
  // Hands the answer to the connection's strand, where escribir runs.
  void entregar(Respuesta r, std::shared_ptr<Archivo> archivo, bool cerrar);
  void escribir(Respuesta r, std::shared_ptr<Archivo> archivo, bool cerrar);
  void leer_trozo();
  // A streamed body: its next piece is made on the worker pool, then written on the strand.
  void leer_flujo();
  void escribir_flujo(Resultado<bool> paso);
  void soltar_flujo();
  void escribir_trozo(std::size_t n);
  void al_escribir(const boost::beast::error_code& ec, bool cerrar);
  void terminar();
  void drenar();
  void fallo(const boost::beast::error_code& ec, const char* que);
  Peticion peticion_vacia() const;

  boost::beast::tcp_stream stream_;
  boost::beast::flat_buffer buffer_;
  std::shared_ptr<const Router> router_;
  std::shared_ptr<const Entorno> entorno_;
  std::string ip_;
  std::uint16_t puerto_ = 0;

  // The request being read.
  std::optional<LectorPeticion> lector_;
  std::optional<boost::beast::http::response<boost::beast::http::empty_body>> continuar_;
  std::optional<boost::beast::http::request<boost::beast::http::string_body>> mejora_;  // a websocket handshake
  unsigned version_ = 11;
  bool mantener_ = false;
  bool es_head_ = false;

  // The answer being written.
  std::optional<boost::beast::http::response<boost::beast::http::string_body>> res_;
  std::optional<boost::beast::http::response<boost::beast::http::empty_body>> res_head_;
  std::optional<boost::beast::http::response<boost::beast::http::buffer_body>> res_archivo_;
  std::optional<boost::beast::http::response_serializer<boost::beast::http::buffer_body>> serializador_;
  std::shared_ptr<Archivo> archivo_;
  std::vector<char> trozo_;
  std::shared_ptr<FlujoCuerpo> flujo_;
  std::string trozo_flujo_;
  std::uint64_t enviados_flujo_ = 0;
  bool cerrar_tras_archivo_ = false;
  std::vector<char> descarte_;
};

}  // namespace velantro::red
