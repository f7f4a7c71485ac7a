/*
 * Decides at each tick whether the summary is due, builds it, and pushes it signed when its hash
 * differs from the last accepted one or that push has grown old. CicloPanel carries the hash and
 * time marks from pass to pass and belongs to the loop; EstadoPanel is shared and holds the
 * outcome. The service's answer feeds back, since its `mirando` flag picks the next rebuild
 * interval.
 */
#include "panel/envio.hpp"

#include <date/tz.h>

#include <exception>
#include <optional>
#include <utility>

#include "bd/instantanea.hpp"
#include "bd/registro.hpp"
#include "comun/cripto.hpp"
#include "estado/compartido.hpp"
#include "estado/fondo.hpp"
#include "estado/servicios.hpp"
#include "panel/ajustes_panel.hpp"
#include "panel/resumen.hpp"
#include "panel/servicio.hpp"

namespace velantro {
namespace {

using std::chrono::milliseconds;

const date::time_zone* zona_de(const EstadoHub& hub) {
  if (hub.zona) return hub.zona;
  try {
    // Throws when the system's zone cannot be determined; the null returned instead is what
    // dia_local in metas.cpp treats as UTC.
    return date::current_zone();
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace

PeriodosPanel periodos_panel(bool rapido) {
  if (rapido) return {milliseconds(100), milliseconds(300), milliseconds(600), milliseconds(2000), milliseconds(500)};
  return {milliseconds(3000), milliseconds(10000), milliseconds(45000), milliseconds(90000), milliseconds(30000)};
}

std::string cuerpo_panel(std::string_view codigo_hash, std::int64_t generado, std::string_view id,
                         const Json& resumen) {
  return texto_canonico(Json{{"codigoHash", codigo_hash}, {"generado", generado}, {"id", id}, {"resumen", resumen}});
}

std::string envio_panel(const EstadoHub& hub, const std::string& cuerpo) {
  // `cuerpo` goes in as a JSON string, not a nested object, so its exact bytes survive parsing of
  // the envelope and the signature can be checked on them.
  return texto_canonico(
      Json{{"cuerpo", cuerpo}, {"firma", firmar(hub.llave_firma, cuerpo)}, {"llave", hub.llave_publica}});
}

std::optional<Json> resumen_actual(EstadoHub& hub, std::int64_t ahora) {
  // Off the write path: the summary reads a snapshot of its own.
  auto inst = Instantanea::abrir(hub.carpeta_datos);
  if (!inst) return std::nullopt;
  auto registro = armar_registro((*inst)->conexion());
  if (!registro || !*registro) return std::nullopt;
  return armar_resumen_panel(**registro, ahora, zona_de(hub));
}

PasoPanel pasada_panel(EstadoHub& hub, CicloPanel& ciclo, const PeriodosPanel& periodos) {
  const Config config = copia_config(hub);
  if (!config.panel.activo || config.panel.codigo_hash.empty()) {
    // Forgetting the last push makes the first summary after switching on again go out even if
    // unchanged.
    ciclo.huella_enviada.clear();
    ciclo.marca_envio = 0;
    return PasoPanel::apagado;
  }
  const std::int64_t ahora = hub.ahora();
  const bool mirando = hub.estado_panel.con([](const EstadoPanel& e) { return e.mirando; });
  const milliseconds intervalo = mirando ? periodos.mirando : periodos.sin_mirar;
  // marca_armado starts at 0, so the first pass builds at once; after a failure it lies in the
  // future and the difference starts out negative.
  if (ahora - ciclo.marca_armado < intervalo.count()) return PasoPanel::esperando;

  auto resumen = resumen_actual(hub, ahora);
  if (!resumen) return PasoPanel::sin_registro;
  const std::string huella = sha256_hex(texto_canonico(*resumen));
  if (huella == ciclo.huella_enviada && ahora - ciclo.marca_envio < periodos.reenvio.count())
    return PasoPanel::sin_cambios;

  const std::string base = url_panel(hub);
  // Moved only when a push is made: a pass ending in sin_cambios leaves it alone, so the next tick
  // may build again.
  ciclo.marca_armado = ahora;
  saliente::Pedido pedido;
  pedido.metodo = "POST";
  pedido.url = base + "/api/push";
  cliente_servicio(pedido);
  pedido.cabeceras.emplace_back("Content-Type", "application/json");
  pedido.cuerpo = envio_panel(hub, cuerpo_panel(config.panel.codigo_hash, ahora, hub.id_instalacion, *resumen));
  auto respuesta = saliente::pedir(pedido, opciones_salientes(hub.servicios, hub.servicios.proveedor));

  if (respuesta && saliente::exitoso(respuesta->estado)) {
    const Json cuerpo = saliente::cuerpo_json(*respuesta).value_or(nullptr);
    // An accepted push whose answer is not JSON or lacks a boolean `mirando` counts as nobody
    // watching.
    const bool mira = cuerpo.is_object() && cuerpo.contains("mirando") && cuerpo["mirando"].is_boolean() &&
                      cuerpo["mirando"].get<bool>();
    const std::int64_t recibido = hub.ahora();
    hub.estado_panel.con([&](EstadoPanel& e) {
      e.ultimo_envio = recibido;
      e.error.reset();
      e.mirando = mira;
    });
    ciclo.huella_enviada = huella;
    ciclo.marca_envio = ahora;
    return PasoPanel::aceptado;
  }
  std::string error;
  if (!respuesta) {
    error = respuesta.error().mensaje;
  } else {
    const Json cuerpo = saliente::cuerpo_json(*respuesta).value_or(nullptr);
    error = cuerpo.is_object() && cuerpo.contains("error") && cuerpo["error"].is_string()
                ? cuerpo["error"].get<std::string>()
                : std::string(PANEL_RECHAZADO);
  }
  hub.estado_panel.con([&](EstadoPanel& e) { e.error = std::move(error); });
  // With the normal periods, a failure at 0 s puts the mark at 30 s, so the next build waits until
  // 75 s, or 40 s while the owner watches.
  ciclo.marca_armado = ahora + periodos.espera_falla.count();
  return PasoPanel::fallido;
}

void enviar_panel(Hub hub, std::stop_token alto) {
  // Only the variable's presence chooses the fast periods, not its value.
  const PeriodosPanel periodos = periodos_panel(variable_entorno(hub->servicios, VARIABLE_PANEL_RAPIDO).has_value());
  CicloPanel ciclo;
  repetir_en_fondo({.nombre = "panel", .antes = periodos.tick, .tras_fallo = periodos.tick}, alto, [&] {
    (void)pasada_panel(*hub, ciclo, periodos);
    return periodos.tick;
  });
}

}  // namespace velantro
