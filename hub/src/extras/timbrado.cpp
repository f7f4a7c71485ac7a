/*
 * Turns the tail of a device's request into a path on the stamping service and makes the call
 * there. The path is rebuilt from a fixed name and a decoded id, so the device's raw text is not
 * forwarded. The call itself checks neither path nor address, so both checks have to come before
 * it. Transport failures become the relay's own errors, while a complete answer is passed on with
 * its status.
 */
#include "extras/timbrado.hpp"

#include <algorithm>

#include "comun/texto.hpp"
#include "http/saliente.hpp"
#include "http/servir_carpeta.hpp"

namespace velantro {
namespace {

constexpr std::string_view SOLAS[] = {"timbrar", "csd", "estado"};
constexpr std::string_view CON_ID[] = {"pdf", "xml", "correo", "cancelar"};

bool no_reservado(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

// Works byte by byte, so "a b" becomes "a%20b" and "ñ" in UTF-8 becomes "%C3%B1". The loop
// variable is unsigned because a negative char would index outside HEX.
std::string codificar_segmento(std::string_view s) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string salida;
  for (unsigned char c : s) {
    if (no_reservado(c)) {
      salida.push_back(static_cast<char>(c));
      continue;
    }
    salida += '%';
    salida += HEX[c >> 4];
    salida += HEX[c & 0xF];
  }
  return salida;
}

}  // namespace

std::optional<std::string> ruta_de_servicio(std::string_view cola) {
  const std::size_t barra = cola.find('/');
  const std::string_view nombre = cola.substr(0, barra);
  if (barra == std::string_view::npos) {
    if (std::find(std::begin(SOLAS), std::end(SOLAS), nombre) == std::end(SOLAS)) return std::nullopt;
    return std::string(nombre);
  }
  // The two name lists do not mix: "pdf" without an id and "timbrar/x" are both refused.
  if (std::find(std::begin(CON_ID), std::end(CON_ID), nombre) == std::end(CON_ID)) return std::nullopt;
  const std::string_view cruda = cola.substr(barra + 1);
  // Split before decoding: an encoded "/" stays inside the id and never makes a new segment.
  if (cruda.find('/') != std::string_view::npos) return std::nullopt;
  auto id = decodificar_ruta(cruda);
  // Tested on the decoded id, so "%2E%2E" is refused just like "..".
  if (!id || id->empty() || *id == "." || *id == "..") return std::nullopt;
  // Encoding again keeps the id in one segment: "pdf/a%2Fb" is decoded to "a/b" and leaves as
  // "pdf/a%2Fb".
  return std::string(nombre) + "/" + codificar_segmento(*id);
}

bool direccion_timbrado_permitida(std::string_view url, bool local) { return saliente::direccion_segura(url, local); }

Respuesta llamar_timbrado(const PedidoTimbrado& p, const ServiciosHub& servicios, saliente::Conexiones& conexiones) {
  saliente::Pedido pedido{.metodo = p.post ? "POST" : "GET",
                          .url = p.url + "/" + p.ruta,
                          .cabeceras = {{"x-token", p.token}, {"content-type", "application/json"}},
                          .cuerpo = p.post ? p.cuerpo : std::string()};
  // Over a kept connection; a stamping POST is still never sent twice by the client.
  auto r = conexiones.pedir(pedido, opciones_salientes(servicios, servicios.timbrado, TOPE_RESPUESTA_TIMBRADO));
  if (!r) {
    // Failures are told apart by their message text, so these comparisons depend on the client
    // using the same constants.
    if (r.error().mensaje == saliente::SIN_CLIENTE) return respuesta_error(ClaseError::interno, r.error());
    if (r.error().mensaje == saliente::texto_tope(TOPE_RESPUESTA_TIMBRADO))
      return respuesta_error(ClaseError::otra_maquina, TIMBRADO_MUY_GRANDE);
    // Any other failure, a body cut short included: an empty or partial document is never
    // handed on as the service's answer.
    return respuesta_error(ClaseError::otra_maquina, SIN_TIMBRADO);
  }
  Respuesta res;
  // An error status from the service is also passed through unchanged; only the content type is
  // fixed here.
  res.estado = r->estado;
  res.cabeceras.emplace_back("content-type", "application/json");
  res.cuerpo = std::move(r->cuerpo);
  return res;
}

}  // namespace velantro
