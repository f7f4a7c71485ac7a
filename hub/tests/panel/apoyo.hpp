// What the panel and mailbox tests share: a hub state with a real identity and registro.db, the
// vendor-service fake pointed at over https, and small readers of its report.
#pragma once
#include <date/tz.h>
#include <gtest/gtest.h>

#include <string>

#include "comun/cripto.hpp"
#include "comun/tiempo.hpp"
#include "fakes/falsos.hpp"
#include "identidad/identidad.hpp"
#include "soporte/hub_con_registro.hpp"

namespace velantro::pruebas {

// The identity of a fixed seed on a hub state: the signing key, its public text and the id.
inline void dar_identidad(EstadoHub& hub, std::uint8_t byte = 7) {
  hub.llave_firma.semilla.fill(byte);
  hub.llave_firma.publica = publica_de_semilla(hub.llave_firma.semilla);
  hub.llave_publica = a_hex(hub.llave_firma.publica);
  hub.id_instalacion = calcular_id_instalacion(hub.llave_firma.publica);
}

// A hub state on the system clock (the service checks `ts` against its own), with an identity,
// the fake's CA and VELANTRO_PANEL_URL at the space's https base; the service pins the key.
class HubConServicio {
 public:
  HubConServicio() : espacio_(Espacio::nuevo()) {
    EstadoHub& h = base_.estado();
    h.reloj = [] { return ahora_ms(); };
    dar_identidad(h);
    h.zona = date::locate_zone("America/Mexico_City");
    h.servicios.entorno = VariablesEntorno{{"VELANTRO_PANEL_URL", espacio_.base_tls()}};
    h.servicios.ca = ca_falsos();
    h.servicios.proveedor = std::chrono::milliseconds(12000);
    espacio_.proveedor(Json{{"llave", h.llave_publica}});
  }

  EstadoHub& estado() { return base_.estado(); }
  HubConRegistro& base() { return base_; }
  const Espacio& espacio() const { return espacio_; }
  Json informe() const { return espacio_.informe_proveedor(); }

 private:
  HubConRegistro base_;
  Espacio espacio_;
};

}  // namespace velantro::pruebas
