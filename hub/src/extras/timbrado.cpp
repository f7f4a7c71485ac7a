#include "extras/timbrado.hpp"

#include <algorithm>

#include "comun/texto.hpp"
#include "http/saliente.hpp"

namespace velantro {
namespace {

bool permitido(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
         c == '_' || c == '.';
}

}  // namespace

std::string ruta_timbrado_valida(std::string_view ruta) {
  std::string s;
  for (char c : ruta)
    if (permitido(c)) s.push_back(c);
  return s;
}

std::optional<std::string> ruta_de_servicio(std::string_view ruta) {
  std::string s = ruta_timbrado_valida(ruta);
  s.erase(0, s.find_first_not_of('/') == std::string::npos ? s.size() : s.find_first_not_of('/'));
  std::size_t inicio = 0;
  while (inicio <= s.size()) {
    const std::size_t fin = std::min(s.find('/', inicio), s.size());
    const std::string_view segmento(s.data() + inicio, fin - inicio);
    if (segmento == "." || segmento == "..") return std::nullopt;
    inicio = fin + 1;
  }
  return s;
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
    if (r.error().mensaje == saliente::SIN_CLIENTE) return respuesta_error(ClaseError::interno, r.error());
    if (r.error().mensaje == saliente::texto_tope(TOPE_RESPUESTA_TIMBRADO))
      return respuesta_error(ClaseError::otra_maquina, TIMBRADO_MUY_GRANDE);
    // Any other failure, a body cut short included: an empty or partial document is never
    // handed on as the service's answer.
    return respuesta_error(ClaseError::otra_maquina, SIN_TIMBRADO);
  }
  Respuesta res;
  res.estado = r->estado;
  res.cabeceras.emplace_back("content-type", "application/json");
  res.cuerpo = std::move(r->cuerpo);
  return res;
}

}  // namespace velantro
