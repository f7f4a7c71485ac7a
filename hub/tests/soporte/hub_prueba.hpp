// A hub started in-process for one test: its own temporary folder, an ephemeral port, stopped
// (and waited for) when the object goes away.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "arranque/arranque.hpp"
#include "soporte/carpeta_temporal.hpp"
#include "soporte/cliente_http.hpp"
#include "soporte/documentos.hpp"

namespace velantro::pruebas {

class HubPrueba {
 public:
  // Data in <temp>/datos (not created beforehand), web files in <temp>/web, puerto_forzado 0;
  // `ajustar` may change the options (the folders included) before the start. Throws with the
  // start-up's message when the hub does not start.
  explicit HubPrueba(const std::function<void(OpcionesHub&)>& ajustar = {});
  ~HubPrueba();
  HubPrueba(const HubPrueba&) = delete;
  HubPrueba& operator=(const HubPrueba&) = delete;

  EstadoHub& estado() { return *hub_; }
  const Hub& hub() const { return hub_; }
  std::uint16_t puerto() { return puerto_hub(*hub_); }
  const std::filesystem::path& temporal() const { return tmp_.ruta(); }
  std::filesystem::path datos() const { return tmp_.ruta() / "datos"; }
  std::filesystem::path web() const { return tmp_.ruta() / "web"; }

  std::optional<RespuestaHttp> pedir(std::string_view metodo, std::string_view destino, std::string_view cuerpo = {},
                                     const CabecerasHttp& extra = {}, const std::string& host = "127.0.0.1");
  // A document seeded around the rules at the hub's time, and one read back (see documentos.hpp).
  void guardar(std::string_view tabla, const std::string& id, const Json& datos) {
    guardar_en(estado(), tabla, id, datos, estado().ahora());
  }
  std::optional<Json> leer(std::string_view tabla, const std::string& id) { return leer_de(estado(), tabla, id); }
  // Stops the hub now (the destructor then does nothing more).
  void detener();

 private:
  CarpetaTemporal tmp_;
  Hub hub_;
};

// A listening socket a test holds to keep a port busy; no SO_REUSEADDR.
class EscuchaPrueba {
 public:
  // ipv6: [::] with IPV6_V6ONLY; else 0.0.0.0. Port 0: an ephemeral one.
  static std::optional<EscuchaPrueba> abrir(bool ipv6, std::uint16_t puerto);
  EscuchaPrueba(EscuchaPrueba&& o) noexcept;
  EscuchaPrueba& operator=(EscuchaPrueba&&) = delete;
  ~EscuchaPrueba();
  std::uint16_t puerto() const { return puerto_; }

 private:
  EscuchaPrueba(int fd, std::uint16_t puerto) : fd_(fd), puerto_(puerto) {}
  int fd_ = -1;
  std::uint16_t puerto_ = 0;
};

// Whether 0.0.0.0:puerto can be bound right now.
bool puerto_ipv4_libre(std::uint16_t puerto);

// A loopback port that refuses every connection for the whole test run (bound, never listening).
std::uint16_t puerto_que_rechaza();
// The VELANTRO_* variables of a test hub: every outside service's address at the refusing
// port, so no test reaches a built-in default; a test sets the ones it uses.
VariablesEntorno entorno_de_prueba();

}  // namespace velantro::pruebas
