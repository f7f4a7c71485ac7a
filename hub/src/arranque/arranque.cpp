#include "arranque/arranque.hpp"

#include <spdlog/spdlog.h>

#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "acceso/sesiones.hpp"
#include "api/rutas.hpp"
#include "arranque/reparaciones.hpp"
#include "arranque/tareas.hpp"
#include "bd/almacen.hpp"
#include "comun/archivos.hpp"
#include "comun/tiempo.hpp"
#include "config/config.hpp"
#include "estado/canal_hub.hpp"
#include "estado/colas_servicios.hpp"
#include "extras/avisos_antifraude.hpp"
#include "red/servidor.hpp"

namespace velantro {
// What serves a started hub: the network runtime and the background tasks. Set by iniciar_hub
// before anything else can reach the state; detener_hub takes it down.
class Ejecucion {
 public:
  std::unique_ptr<red::Servidor> servidor;
  std::shared_ptr<const Router> router;
  std::vector<std::jthread> tareas;
  bool ipv6 = false;
  std::once_flag detenida;
};

bool sirve_ipv6(EstadoHub& hub) { return hub.ejecucion && hub.ejecucion->ipv6; }

void detener_hub(EstadoHub& hub) {
  auto ej = hub.ejecucion;  // keeps the runtime alive while it stops
  if (!ej) return;
  std::call_once(ej->detenida, [&] {
    for (auto& t : ej->tareas) t.request_stop();
    for (auto& t : ej->tareas) t.join();
    ej->tareas.clear();
    // Before the network: a service call that ends hands its answer to a runtime still there.
    if (hub.colas_servicios) hub.colas_servicios->detener();
    ej->servidor->detener();
    if (hub.verificacion) hub.verificacion->detener();
    // The router's handlers hold the state: letting go of it breaks the cycle state → runtime.
    ej->router.reset();
  });
}

Resultado<Hub> iniciar_hub(OpcionesHub opciones) {
  const auto& carpeta = opciones.carpeta_datos;
  Reloj reloj = opciones.reloj;
  Identidad identidad =
      opciones.plataforma ? cargar_identidad(carpeta, *opciones.plataforma) : cargar_identidad(carpeta);
  CargaConfig carga = cargar_config(carpeta, leer_reloj(reloj));
  if (auto r = crear_carpeta_datos(carpeta); !r) return std::unexpected(r.error());

  auto conexion = bd::abrir_registro(carpeta);
  if (!conexion) return std::unexpected(conexion.error());

  auto sesiones = sesiones_guardadas(*conexion, leer_reloj(reloj));

  auto hub = std::make_shared<EstadoHub>();
  hub->carpeta_datos = carpeta;
  hub->carpeta_web = opciones.carpeta_web;
  hub->archivos_web = opciones.archivos_web;
  hub->puerto_forzado = opciones.puerto_forzado;
  hub->llave_publica = identidad.llave_publica;
  hub->id_instalacion = identidad.id_instalacion;
  hub->llave_firma = identidad.llave;
  hub->canal = Canal::crear(TEXTOS_DEL_CANAL, BYTES_DEL_CANAL);
  hub->reloj = std::move(reloj);
  hub->verificacion = std::make_shared<PoolVerificacion>();
  hub->opciones_ws = opciones.opciones_ws;
  hub->servicios = std::move(opciones.servicios);
  if (opciones.llaves_boleto) hub->llaves_boleto = *opciones.llaves_boleto;
  *hub->bd.bloquear() = std::move(*conexion);
  *hub->sesiones.bloquear() = std::move(sesiones);
  *hub->problema.bloquear() = carga.problema;

  {
    auto config = hub->config.bloquear();
    *config = std::move(carga.config);
    config->id_instalacion = hub->id_instalacion;
    if (auto r = guardar_config(*config, carpeta); !r)
      spdlog::warn("no se pudo guardar caja.json al arrancar: {}", r.error().mensaje);
  }

  reparar_datos_guardados(*hub);

  std::uint16_t puerto = puerto_hub(*hub);
  auto router = std::make_shared<const Router>(armar_router(hub));

  auto ej = std::make_shared<Ejecucion>();
  ej->servidor = std::make_unique<red::Servidor>(
      red::OpcionesRed{.hilos_red = opciones.hilos_red, .hilos_trabajo = opciones.hilos_trabajo});
  auto ligado = ej->servidor->abrir_ipv4(puerto);
  // Marked, so the start-up's caller names the port only when the port is what failed.
  if (!ligado) return std::unexpected(Error(ligado.error().mensaje, ClaseError::puerto));
  // With port 0 the [::] listener shares the one the system chose, and that is the hub's port.
  if (hub->puerto_forzado) hub->puerto_forzado = *ligado;
  ej->ipv6 = ej->servidor->abrir_ipv6(*ligado).has_value();
  ej->router = router;
  hub->ejecucion = ej;
  red::Servidor* servidor = ej->servidor.get();  // lives as long as the state that holds `ej`
  hub->trabajadores = [servidor](std::function<void()> t) { servidor->en_trabajadores(std::move(t)); };
  hub->externos = [servidor](std::function<void()> t) { servidor->en_servicios(std::move(t)); };
  hub->colas_servicios = std::make_shared<ColasServicios>();
  // The printers' sends go on the runtime's print queues.
  hub->colas_impresion = [servidor](EnvioTcp envio, AlTerminarTcp fin) {
    servidor->enviar_tcp(std::move(envio), std::move(fin));
  };

  if (ej->ipv6) ej->servidor->servir_ipv6(router);
  ej->servidor->servir_ipv4(router);
  ej->tareas.emplace_back([hub](std::stop_token alto) { sincronizar_nube(hub, std::move(alto)); });
  ej->tareas.emplace_back([hub](std::stop_token alto) { enviar_panel(hub, std::move(alto)); });
  ej->tareas.emplace_back([hub](std::stop_token alto) { programar_respaldos(hub, std::move(alto)); });
  ej->tareas.emplace_back([hub](std::stop_token alto) { revisar_buzon(hub, std::move(alto)); });
  ej->tareas.emplace_back([hub](std::stop_token alto) { vigilar_avisos_omitidos(hub, std::move(alto)); });
  return hub;
}

}  // namespace velantro
