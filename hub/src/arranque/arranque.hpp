// iniciar_hub: turns a data folder into a running hub (identity, caja.json, registro.db,
// sessions, state, repairs, listeners on 0.0.0.0 and [::], background tasks).
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "estado/estado.hpp"
#include "identidad/identidad.hpp"

namespace velantro {

struct OpcionesHub {
  std::filesystem::path carpeta_datos;
  std::filesystem::path carpeta_web = "web/dist";
  std::shared_ptr<const ArbolWeb> archivos_web;  // none: serve carpeta_web
  std::optional<std::uint16_t> puerto_forzado;   // 0: an ephemeral port (both listeners share it)
  // Seams for tests.
  std::optional<PlataformaIdentidad> plataforma;
  Reloj reloj;                                // default: the system clock
  unsigned hilos_red = 2;                     // I/O threads
  unsigned hilos_trabajo = 0;                 // worker pool size; 0: the number of cores
  OpcionesWs opciones_ws;                     // websocket ping interval, missed pongs, queue
  ServiciosHub servicios;                     // outside services: the VELANTRO_* variables, limits, a test CA
  std::optional<LlavesBoleto> llaves_boleto;  // none: the keys of config/proveedor.json
};

// On success the hub listens and its background tasks run until detener_hub. The error carries
// the OS's or the database's own message, nothing added; ClaseError::puerto when the listening
// socket could not be opened.
Resultado<Hub> iniciar_hub(OpcionesHub opciones);

// Whether the [::] listener is serving.
bool sirve_ipv6(EstadoHub& hub);

// Stops the listeners, the connections and the background tasks, and waits for them.
void detener_hub(EstadoHub& hub);

}  // namespace velantro
