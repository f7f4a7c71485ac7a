// A hub state for handler and task tests without a runtime: a real registro.db in a temporary
// folder, the broadcast channel with a subscriber that collects what is sent, and a fixed clock.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bd/almacen.hpp"
#include "lib/estado.hpp"
#include "soporte/carpeta_temporal.hpp"
#include "soporte/documentos.hpp"

namespace velantro::pruebas {

class HubConRegistro {
 public:
  explicit HubConRegistro(std::int64_t ahora = 1'772'913'930'000) : hub_(std::make_shared<EstadoHub>()), ahora_(ahora) {
    hub_->carpeta_datos = carpeta_.ruta();
    hub_->reloj = [this] { return ahora_; };
    hub_->canal = Canal::crear();
    auto c = bd::abrir_registro(carpeta_.ruta());
    if (!c) throw std::runtime_error(c.error().mensaje);
    *hub_->bd.bloquear() = std::move(*c);
    escucha_ = hub_->canal->suscribir([] {});
  }

  const Hub& hub() const { return hub_; }
  EstadoHub& estado() { return *hub_; }

  void guardar(std::string_view tabla, const std::string& id, const Json& datos) {
    hub_->bd.con([&](bd::Conexion& c) {
      ASSERT_TRUE(sembrar_documento(c, tabla, id, datos, ahora_).has_value()) << tabla << " " << id;
    });
  }
  void ajustes(const Json& datos) { guardar("ajustes", "unico", datos); }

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

 private:
  CarpetaTemporal carpeta_;
  Hub hub_;
  std::int64_t ahora_;
  std::shared_ptr<Suscripcion> escucha_;
  std::vector<std::string> recibidos_;
};

// An executor for tests: each task on a thread of its own, all joined by esperar().
class HilosPrueba {
 public:
  ~HilosPrueba() { esperar(); }
  void operator()(std::function<void()> f) { hilos_.emplace_back(std::move(f)); }
  std::size_t iniciadas() const { return hilos_.size(); }
  void esperar() {
    for (auto& h : hilos_)
      if (h.joinable()) h.join();
  }

 private:
  std::vector<std::thread> hilos_;
};

}  // namespace velantro::pruebas
