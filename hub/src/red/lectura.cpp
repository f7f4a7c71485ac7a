#include "red/lectura.hpp"

#include <algorithm>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <iterator>
#include <limits>
#include <string_view>
#include <utility>

#include "comun/texto.hpp"

namespace velantro::red {

namespace beast = boost::beast;
namespace http = beast::http;
using beast::error_code;

namespace {

// Method, target (path and query) and headers, names in lower case, from a request head.
template <class Cabeza>
void llenar_cabeza(Peticion& p, const Cabeza& cab) {
  p.metodo = std::string(cab.method_string());
  p.destino = std::string(cab.target());
  const auto q = p.destino.find('?');
  p.ruta = p.destino.substr(0, q);
  if (q != std::string::npos) p.consulta = p.destino.substr(q + 1);
  p.cabeceras.reserve(static_cast<std::size_t>(std::distance(cab.begin(), cab.end())));
  for (const auto& campo : cab) p.cabeceras.emplace_back(minusculas(campo.name_string()), std::string(campo.value()));
}

std::string_view vista(beast::string_view s) { return {s.data(), s.size()}; }

std::string_view sin_blancos(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  return v;
}

// Only the one transfer coding the hub reads, given once and alone ("gzip, chunked", "xchunked"
// or two lines are not): anything else would be framed one way here and another way by whoever
// forwarded the request (RFC 9112 §6.1). `cabeza`: the request line and the header lines.
bool codificacion_aceptada(std::string_view cabeza) {
  int vistas = 0;
  for (std::size_t i = cabeza.find('\n'); i != std::string_view::npos && i + 1 < cabeza.size();) {
    const std::size_t fin = cabeza.find('\n', i + 1);
    std::string_view linea = cabeza.substr(i + 1, fin == std::string_view::npos ? std::string_view::npos : fin - i - 1);
    if (!linea.empty() && linea.back() == '\r') linea.remove_suffix(1);
    const auto dos_puntos = linea.find(':');
    if (dos_puntos != std::string_view::npos &&
        beast::iequals(sin_blancos(linea.substr(0, dos_puntos)), "transfer-encoding")) {
      if (++vistas > 1 || !beast::iequals(sin_blancos(linea.substr(dos_puntos + 1)), "chunked")) return false;
    }
    i = fin;
  }
  return true;
}

std::string_view ruta_de(beast::string_view destino) {
  const std::string_view d = vista(destino);
  return d.substr(0, d.find('?'));
}

}  // namespace

LectorPeticion::LectorPeticion(const Router& router, std::size_t limite_cabecera)
    : router_(router), limite_cabecera_(limite_cabecera) {
  cabecera_.emplace();
  cabecera_->header_limit(
      static_cast<std::uint32_t>(std::min<std::size_t>(limite_cabecera, std::numeric_limits<std::uint32_t>::max())));
  // The route's own limit applies once the head is known; Beast's default would refuse an
  // announced length over 1 MiB already here.
  cabecera_->body_limit(std::numeric_limits<std::uint64_t>::max());
}

LectorPeticion::Paso LectorPeticion::rechazar(unsigned estado, std::string texto) {
  rechazo_ = {estado, std::move(texto)};
  return Paso::rechazo;
}

LectorPeticion::Paso LectorPeticion::poner(beast::flat_buffer& buffer) {
  if (parser_) return leer_cuerpo(buffer);
  if (!cabecera_ || cabeza_leida_) return Paso::falta;  // waiting for `seguir`
  if (buffer.size() == 0) return Paso::falta;
  // The head reaches the parser only once it is whole: the parser keeps what it has taken of a
  // partial head, so the checks below would miss lines that came in earlier pieces.
  if (!cabeza_revisada_) {
    const std::string_view datos(static_cast<const char*>(buffer.data().data()), buffer.data().size());
    const std::size_t desde = buscado_ > 3 ? buscado_ - 3 : 0;
    std::size_t largo = std::string_view::npos;
    if (const auto fin = datos.find("\r\n\r\n", desde); fin != std::string_view::npos) largo = fin + 4;
    // A bare line feed ends it too, for the parser to judge.
    if (const auto fin = datos.find("\n\n", desde); fin != std::string_view::npos) largo = std::min(largo, fin + 2);
    buscado_ = datos.size();
    if (largo == std::string_view::npos) {
      if (datos.size() >= limite_cabecera_) return rechazar(431, "Request Header Fields Too Large");
      return Paso::falta;
    }
    cabeza_revisada_ = true;
    // An obs-fold line (a header continued on a line that starts with a blank) is refused, as
    // RFC 9112 §5.2 lets a server do: the parser would fold it into a value another reader splits
    // otherwise.
    const std::string_view cabeza = datos.substr(0, largo);
    if (cabeza.find("\n ") != std::string_view::npos || cabeza.find("\n\t") != std::string_view::npos)
      return rechazar(400, "Bad Request");
    if (!codificacion_aceptada(cabeza)) return rechazar(501, "Not Implemented");
  }
  error_code ec;
  const std::size_t n = cabecera_->put(buffer.data(), ec);
  buffer.consume(n);
  if (ec == http::error::need_more) return Paso::falta;
  if (ec == http::error::header_limit) return rechazar(431, "Request Header Fields Too Large");
  if (ec) return rechazar(400, "Bad Request");
  if (!cabecera_->is_header_done()) return Paso::falta;

  cabeza_leida_ = true;
  const auto& cab = cabecera_->get();
  version_ = cab.version();
  mantener_ = cab.keep_alive();
  es_head_ = cab.method() == http::verb::head;
  // A body follows, or the route looks at heads: the layers and the route decide on the head
  // alone, before a byte of the body is read. A caller refused never makes the hub hold its body.
  if (!cabecera_->is_done() || router_.revisa_cabeza(vista(cab.method_string()), ruta_de(cab.target())))
    return Paso::revisar;
  return seguir(std::nullopt);
}

LectorPeticion::Paso LectorPeticion::seguir(std::optional<std::size_t> limite_cabeza) {
  if (!cabecera_ || !cabeza_leida_) return Paso::falta;
  const auto& cab = cabecera_->get();
  std::size_t limite = router_.limite_cuerpo(vista(cab.method_string()), ruta_de(cab.target()));
  if (limite_cabeza) limite = std::min(limite, *limite_cabeza);
  // Refused before the body is read; the connection ends since the body is not consumed.
  if (auto largo = cabecera_->content_length(); largo && *largo > limite) return rechazar(413, "Payload Too Large");

  parser_.emplace(std::move(*cabecera_));
  cabecera_.reset();
  parser_->body_limit(limite);
  parser_->eager(true);
  const auto expect = parser_->get()[http::field::expect];
  continuar_ = version_ >= 11 && beast::iequals(expect, "100-continue") && !parser_->is_done();
  return Paso::cuerpo;
}

LectorPeticion::Paso LectorPeticion::leer_cuerpo(beast::flat_buffer& buffer) {
  while (!parser_->is_done()) {
    if (buffer.size() == 0) return Paso::falta;
    error_code ec;
    const std::size_t n = parser_->put(buffer.data(), ec);
    buffer.consume(n);
    if (ec == http::error::need_more) return Paso::falta;
    if (ec == http::error::body_limit) return rechazar(413, "Payload Too Large");
    if (ec) return rechazar(400, "Bad Request");
    if (n == 0 && !parser_->is_done()) return Paso::falta;
  }
  mensaje_.emplace(parser_->release());
  parser_.reset();
  return Paso::lista;
}

LectorPeticion::Paso LectorPeticion::sin_mas_datos() {
  if (mensaje_) return Paso::lista;
  error_code ec;
  if (parser_) {
    parser_->put_eof(ec);
    if (ec || !parser_->is_done()) return rechazar(400, "Bad Request");
    mensaje_.emplace(parser_->release());
    parser_.reset();
    return Paso::lista;
  }
  if (!cabecera_ || (buscado_ == 0 && !cabecera_->got_some())) return Paso::cerrada;
  // A head cut short.
  return rechazar(400, "Bad Request");
}

Peticion LectorPeticion::peticion(Peticion base) {
  if (mensaje_) {
    llenar_cabeza(base, *mensaje_);
    base.cuerpo = std::move(mensaje_->body());
  } else if (parser_) {
    llenar_cabeza(base, parser_->get());
  } else if (cabecera_ && cabeza_leida_) {
    llenar_cabeza(base, cabecera_->get());
  }
  return base;
}

std::optional<http::request<http::string_body>> LectorPeticion::mejora() {
  if (!mensaje_ || !beast::websocket::is_upgrade(*mensaje_)) return std::nullopt;
  auto m = std::move(mensaje_);
  mensaje_.reset();
  return m;
}

}  // namespace velantro::red
