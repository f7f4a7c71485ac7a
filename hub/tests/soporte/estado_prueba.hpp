// An in-process hub state for the access tests: the shared HubConRegistro (a real store in a
// temporary folder, a clock the test moves) and a router with the access layer in front of the handlers under test (no
// sockets).
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "acceso/control_acceso.hpp"
#include "api/entrar.hpp"
#include "api/info.hpp"
#include "api/verificar.hpp"
#include "bd/almacen.hpp"
#include "comun/cripto.hpp"
#include "config/config.hpp"
#include "estado/estado.hpp"
#include "http/router.hpp"
#include "soporte/documentos.hpp"
#include "soporte/hub_con_registro.hpp"
#include "soporte/peticiones.hpp"

namespace velantro::pruebas {

inline constexpr std::int64_t INICIO_PRUEBA = 1'760'000'000'000;

class EstadoPrueba {
 public:
  // Without `con_registro` there is no store (enough for the access layer alone, and quicker).
  explicit EstadoPrueba(bool con_registro = true) : base(INICIO_PRUEBA, con_registro), hub_(base.hub()) {
    hub_->puerto_forzado = 8765;
    *hub_->config.bloquear() = config_inicial();

    router_.ruta("GET", "/api/info", [h = hub_](Peticion& p) { return api_info(h, p); }, {.sin_enlace = true});
    router_.ruta("POST", "/api/entrar", [h = hub_](Peticion& p) { return api_entrar(h, p); });
    router_.ruta("POST", "/api/salir", [h = hub_](Peticion& p) { return api_salir(h, p); });
    router_.ruta("POST", "/api/verificar", [h = hub_](Peticion& p) { return api_verificar(h, p); });
    router_.capa(control_acceso(hub_));
  }
  EstadoPrueba(const EstadoPrueba&) = delete;
  EstadoPrueba& operator=(const EstadoPrueba&) = delete;

  EstadoHub& estado() { return *hub_; }
  const Hub& hub() const { return hub_; }
  Router& router() { return router_; }

  void guardar(std::string_view tabla, const std::string& id, const Json& datos) { base.guardar(tabla, id, datos); }
  void empleado(const std::string& id, const Json& datos) {
    Json d = datos;
    d["id"] = id;
    guardar("empleados", id, d);
  }
  void ajustes(const Json& datos) { base.ajustes(datos); }
  std::optional<Json> leer(std::string_view tabla, const std::string& id) { return base.leer(tabla, id); }

  // A paired device with the given token, published for the access layer.
  void aparato(const std::string& id, const std::string& token, bool aprobado) {
    hub_->config.con([&](Config& c) {
      c.aparatos.push_back(Aparato{id, "Tableta " + id, sha256_hex(token), ahora.load(), ahora.load(), aprobado,
                                   std::string(IP_TABLETA)});
      publicar_aparatos(*hub_, c.aparatos);
    });
  }

  // A request as the listener hands it over: peer address, the register's Host, no Origin.
  static Peticion peticion(std::string metodo, std::string destino, std::string ip = std::string(IP_TABLETA),
                           Cabeceras cabeceras = {}, std::string cuerpo = {}) {
    bool con_host = false;
    for (const auto& [n, v] : cabeceras) con_host = con_host || n == "host";
    if (!con_host) cabeceras.emplace_back("host", std::string(HOST_CAJA));
    return peticion_de(std::move(metodo), std::move(destino), ip, std::move(cabeceras), std::move(cuerpo));
  }
  static Peticion json(std::string destino, const Json& cuerpo, std::string ip = std::string(IP_TABLETA),
                       Cabeceras cabeceras = {}) {
    cabeceras.emplace_back("content-type", "application/json");
    return peticion("POST", std::move(destino), std::move(ip), std::move(cabeceras), cuerpo.dump());
  }

  Respuesta atender(Peticion p) { return pruebas::respuesta_final(router_.atender(p)); }

  HubConRegistro base;
  std::atomic<std::int64_t>& ahora = base.ahora;

 private:
  Hub hub_;
  Router router_;
};

}  // namespace velantro::pruebas
