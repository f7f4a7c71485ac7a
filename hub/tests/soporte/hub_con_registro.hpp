// A hub state for handler and task tests without a runtime: a real registro.db in a temporary
// folder, the broadcast channel with a subscriber that collects what is sent, and a fixed clock.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bd/almacen.hpp"
#include "estado/estado.hpp"
#include "soporte/carpeta_temporal.hpp"
#include "soporte/documentos.hpp"

namespace velantro::pruebas {

// A hub state whose data folder is `datos` (made when missing), on the given clock, with a broadcast channel and,
// unless `con_registro` is false, a fresh registro.db there. Durability is not what the tests
// using it check, and every commit's flush would cost more than the test.
inline Hub estado_de_prueba(const std::filesystem::path& datos, std::function<std::int64_t()> reloj,
                            bool con_registro = true) {
  auto hub = std::make_shared<EstadoHub>();
  hub->carpeta_datos = datos;
  hub->reloj = std::move(reloj);
  hub->canal = Canal::crear();
  if (con_registro) {
    std::filesystem::create_directories(datos);
    auto c = bd::abrir_registro(datos);
    if (!c) throw std::runtime_error(c.error().mensaje);
    (void)c->ejecutar("pragma synchronous=off");
    *hub->bd.bloquear() = std::move(*c);
  }
  return hub;
}

// The hub state of the in-process fixtures. Its clock is `ahora`, which the test moves; rows are
// seeded at the clock's time. Without `con_registro` there is no store (enough for the access
// layer alone, and quicker).
class HubConRegistro {
 public:
  explicit HubConRegistro(std::int64_t inicio = 1'772'913'930'000, bool con_registro = true)
      : ahora(inicio),
        hub_(estado_de_prueba(
            carpeta_.ruta(), [this] { return ahora.load(); }, con_registro)) {
    escucha_ = hub_->canal->suscribir([] {});
  }

  const Hub& hub() const { return hub_; }
  EstadoHub& estado() { return *hub_; }

  void guardar(std::string_view tabla, const std::string& id, const Json& datos) {
    guardar_en(*hub_, tabla, id, datos, ahora.load());
  }
  void ajustes(const Json& datos) { guardar("ajustes", "unico", datos); }
  std::optional<Json> leer(std::string_view tabla, const std::string& id) { return leer_de(*hub_, tabla, id); }

  // An open websocket connection watching that zone.
  void conexion(const std::string& id, const std::string& zona) {
    hub_->conexiones.con([&](auto& t) { t[id] = zona; });
  }

  // Every text broadcast so far (the channel keeps them for this subscriber).
  std::vector<std::string> eventos() {
    while (true) {
      auto r = escucha_->recibir();
      if (auto* t = std::get_if<std::shared_ptr<const std::string>>(&r)) {
        recibidos_.push_back(**t);
        continue;
      }
      if (std::holds_alternative<Suscripcion::Nada>(r)) break;
    }
    return recibidos_;
  }

  std::atomic<std::int64_t> ahora;

 private:
  CarpetaTemporal carpeta_;
  Hub hub_;
  std::shared_ptr<Suscripcion> escucha_;
  std::vector<std::string> recibidos_;
};

}  // namespace velantro::pruebas
