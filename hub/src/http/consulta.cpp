/*
 * Splits a query string into pairs, decodes them and passes the values of the wanted keys to a
 * callback by index. Unknown keys are dropped before their values are decoded.
 */
#include "http/consulta.hpp"

#include <utility>
#include <vector>

#include "comun/texto.hpp"

namespace velantro {

std::string decodificar_formulario(std::string_view t, Utf8Invalido invalido) {
  std::string bytes;
  bytes.reserve(t.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (c == '+') {
      bytes += ' ';
    } else if (c == '%' && i + 2 < t.size() && valor_hex(t[i + 1]) >= 0 && valor_hex(t[i + 2]) >= 0) {
      bytes += static_cast<char>(valor_hex(t[i + 1]) * 16 + valor_hex(t[i + 2]));
      i += 2;
    } else {
      bytes += c;
    }
  }
  return invalido == Utf8Invalido::reemplazar ? utf8_reemplazado(bytes) : bytes;
}

Hecho leer_consulta(std::string_view consulta, std::span<const std::string_view> claves, Utf8Invalido invalido,
                    const std::function<Hecho(std::size_t, std::string)>& campo) {
  std::vector<bool> vistas(claves.size(), false);
  while (!consulta.empty()) {
    const auto amp = consulta.find('&');
    const std::string_view par = consulta.substr(0, amp);
    consulta = amp == std::string_view::npos ? std::string_view{} : consulta.substr(amp + 1);
    if (par.empty()) continue;
    const auto igual = par.find('=');
    // Decoding comes after the splitting, so an encoded "%26" or "%3D" ends up as plain text in a
    // key or value and never separates anything.
    const std::string clave = decodificar_formulario(par.substr(0, igual), invalido);
    std::size_t i = 0;
    while (i < claves.size() && claves[i] != clave) ++i;
    if (i == claves.size()) continue;
    if (vistas[i]) return fallo("duplicate field `" + clave + "`");
    vistas[i] = true;
    std::string valor =
        igual == std::string_view::npos ? std::string() : decodificar_formulario(par.substr(igual + 1), invalido);
    // A failure leaves the earlier fields already delivered, so the caller must discard what campo
    // stored.
    if (auto r = campo(i, std::move(valor)); !r) return r;
  }
  return {};
}

Respuesta consulta_invalida(std::string_view detalle) {
  return texto_plano(400, std::string(PREFIJO_CONSULTA_INVALIDA) + std::string(detalle));
}

}  // namespace velantro
