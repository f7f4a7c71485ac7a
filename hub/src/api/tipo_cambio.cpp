/*
 * Answers with the dollar's rate from a shared slot, or asks the outside service and fills the
 * slot. A slot hit returns at once and needs no token. On a miss the token is resolved first, and
 * the fetch is deferred with copies of all it needs.
 */
#include "api/tipo_cambio.hpp"

#include <utility>

#include "estado/colas_servicios.hpp"
#include "estado/compartido.hpp"

namespace velantro {

namespace {

Json tipo_cambio_json(const TipoCambio& t) { return Json{{"fecha", t.fecha}, {"valor", t.valor}}; }

}  // namespace

Manejador api_tipo_cambio(Hub hub, std::shared_ptr<CacheTipoCambio> cache) {
  return [hub = std::move(hub), cache = std::move(cache)](Peticion&) -> Respuesta {
    const std::int64_t ahora = hub->ahora();
    // A slot answer carries "cache": true; a freshly fetched one has no such member.
    if (auto t = cache->vigente(ahora)) {
      Json j = tipo_cambio_json(*t);
      j["cache"] = true;
      return respuesta_json(200, j);
    }
    // The saved token, as stored (an empty one stays empty); only a null one gives way to the
    // variable.
    std::string token;
    if (auto guardado = copia_config(*hub).banxico_token)
      token = std::move(*guardado);
    else
      token = variable_entorno(hub->servicios, VARIABLE_BANXICO_TOKEN).value_or("");
    if (token.empty()) return respuesta_error(ClaseError::no_disponible, SIN_TOKEN_BANXICO);

    return diferir_a_servicio(hub, ServicioExterno::tipo_cambio,
                              [hub, cache, ahora, token = std::move(token), destino = destino_banxico(hub->servicios)] {
                                auto t = consultar_tipo_cambio(token, destino);
                                if (!t) return respuesta_error(ClaseError::otra_maquina, t.error());
                                // Stamped with the time the request came in, not when the fetch
                                // ended. A failed fetch returns earlier and leaves the slot as it
                                // was.
                                cache->guardar(*t, ahora);
                                return respuesta_json(200, tipo_cambio_json(*t));
                              });
  };
}

}  // namespace velantro
