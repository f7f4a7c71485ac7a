/*
 * Builds and sends the hub's signed mailbox requests. pedir_firmado takes the time from the hub's
 * clock, peticion_buzon signs and gathers the fields, and texto_peticion_buzon writes them as the
 * body. The signature covers the text joined from id, time and ids, not the JSON itself, so both
 * must come from the same values.
 */
#include "panel/servicio.hpp"

#include <utility>

#include "comun/cripto.hpp"
#include "estado/servicios.hpp"
#include "panel/ajustes_panel.hpp"

namespace velantro {

std::string url_servicio(EstadoHub& hub) { return url_panel(hub); }

saliente::Pedido& cliente_servicio(saliente::Pedido& pedido) {
  pedido.cabeceras.emplace_back("User-Agent", std::string(AGENTE_SERVICIO));
  return pedido;
}

std::string firmar(const LlaveFirma& llave, std::string_view bytes) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  return a_base64(llave.firmar(std::span<const std::uint8_t>(p, bytes.size())));
}

// For id "abc", ts 1700 and ids "x" and "y", the prefix is followed by abc:1700:x,y. Changing the
// order or the separators changes the bytes signed.
std::string texto_firmado_buzon(std::string_view id_instalacion, std::int64_t ts, std::span<const std::string> ids) {
  std::string t(PREFIJO_FIRMA_BUZON);
  t += id_instalacion;
  t += ':';
  t += std::to_string(ts);
  t += ':';
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i) t += ',';
    t += ids[i];
  }
  return t;
}

PeticionBuzon peticion_buzon(const EstadoHub& hub, std::string_view id_instalacion, std::int64_t ts,
                             std::vector<std::string> ids) {
  PeticionBuzon p;
  // Signed before `ids` is moved into the request; afterwards the list's contents would be
  // unspecified.
  p.firma = firmar(hub.llave_firma, texto_firmado_buzon(id_instalacion, ts, ids));
  p.id = std::string(id_instalacion);
  p.ids = std::move(ids);
  p.llave = hub.llave_publica;
  p.ts = ts;
  return p;
}

std::string texto_peticion_buzon(const PeticionBuzon& p) {
  return texto_canonico(Json{{"firma", p.firma}, {"id", p.id}, {"ids", p.ids}, {"llave", p.llave}, {"ts", p.ts}});
}

Resultado<saliente::Contestacion> pedir_firmado(EstadoHub& hub, std::string_view id_instalacion,
                                                const saliente::Opciones& cliente, std::string_view ruta,
                                                std::vector<std::string> ids) {
  const PeticionBuzon p = peticion_buzon(hub, id_instalacion, hub.ahora(), std::move(ids));
  saliente::Pedido pedido;
  pedido.metodo = "POST";
  pedido.url = url_servicio(hub) + std::string(ruta);
  pedido.cabeceras.emplace_back("Content-Type", "application/json");
  pedido.cuerpo = texto_peticion_buzon(p);
  return saliente::pedir(pedido, cliente);
}

}  // namespace velantro
