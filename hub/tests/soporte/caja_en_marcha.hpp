// A started hub for the pairing, device and vendor tests: its own data folder (kept across a
// restart), the test's clock, the LAN address 192.168.1.20 through `fuente_red`, the test's
// ticket keys, and a router of its own over the hub's state, so a request can come from any
// peer address without a network. The hub's own listeners serve the websocket tests.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "acceso/lan.hpp"
#include "api/rutas.hpp"
#include "arranque/arranque.hpp"
#include "comun/cripto.hpp"
#include "comun/json.hpp"
#include "config/config.hpp"
#include "http/router.hpp"
#include "identidad/boleto.hpp"
#include "identidad/identidad.hpp"
#include "soporte/caja_prueba.hpp"
#include "soporte/carpeta_temporal.hpp"
#include "soporte/hub_prueba.hpp"

namespace velantro::pruebas {

inline constexpr std::string_view IP_LAN_CAJA = "192.168.1.20";

// Two test signing keys (seeds 1..32 and 33..64) for "k1" and "k2"; "k3" is left empty.
inline LlaveFirma llave_de_prueba(std::uint8_t desde) {
  LlaveFirma l;
  for (std::size_t i = 0; i < 32; ++i) l.semilla[i] = static_cast<std::uint8_t>(desde + i);
  l.publica = publica_de_semilla(l.semilla);
  return l;
}
inline const LlaveFirma& llave_k1() {
  static const LlaveFirma l = llave_de_prueba(1);
  return l;
}
inline const LlaveFirma& llave_k2() {
  static const LlaveFirma l = llave_de_prueba(33);
  return l;
}
inline LlavesBoleto llaves_de_prueba() {
  return LlavesBoleto({a_hex(llave_k1().publica), a_hex(llave_k2().publica), ""});
}

// "<payload>.<signature>", both base64url without padding.
inline std::string boleto(std::string_view payload, const LlaveFirma& llave = llave_k1()) {
  std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size());
  return a_base64url(bytes) + "." + a_base64url(llave.firmar(bytes));
}

inline std::shared_ptr<const FuenteRed> red_con(std::optional<std::string> ip) {
  return std::make_shared<const FuenteRed>(FuenteRed{[ip] {
                                                       std::vector<DireccionAdaptador> v;
                                                       if (ip) v.push_back({"Wi-Fi", *ip});
                                                       return std::optional(v);
                                                     },
                                                     [] { return std::optional<std::string>(); },
                                                     [] { return std::optional<std::string>(); }});
}

class CajaEnMarcha : public ::testing::Test {
 protected:
  CajaEnMarcha() { arrancar(); }
  ~CajaEnMarcha() override { parar(); }

  // Starts a hub on the data folder; `antes` may change the options or write files first.
  void arrancar(const std::function<void(OpcionesHub&)>& antes = {}) {
    caja_ = std::make_unique<HubPrueba>([&](OpcionesHub& o) {
      o.carpeta_datos = datos();
      o.reloj = [this] { return ahora.load(); };
      o.llaves_boleto = llaves_de_prueba();
      o.hilos_trabajo = 2;
      if (antes) antes(o);
    });
    h().fuente_red = red_con(std::string(IP_LAN_CAJA));
    router_ = std::make_unique<Router>(armar_router(caja_->hub()));
  }
  void parar() {
    router_.reset();
    caja_.reset();
  }
  void reiniciar() {
    parar();
    arrancar();
  }

  EstadoHub& h() { return caja_->estado(); }
  HubPrueba& caja() { return *caja_; }
  std::filesystem::path datos() const { return carpeta_.ruta() / "datos"; }

  // One request through the router, as the listener would hand it over from `ip`.
  Respuesta pedir(std::string metodo, std::string destino, const Json& cuerpo = nullptr,
                  std::string_view ip = IP_TABLETA, Cabeceras extra = {}) {
    Peticion p;
    p.metodo = std::move(metodo);
    p.destino = destino;
    p.ruta = destino.substr(0, destino.find('?'));
    if (auto q = destino.find('?'); q != std::string::npos) p.consulta = destino.substr(q + 1);
    p.ip_par = std::string(ip);
    p.cabeceras = std::move(extra);
    p.cabeceras.emplace_back("host", std::string(IP_LAN_CAJA) + ":8765");
    if (!cuerpo.is_null()) {
      p.cabeceras.emplace_back("content-type", "application/json");
      p.cuerpo = cuerpo.dump();
    }
    return pruebas::respuesta_final(router_->atender(p));
  }
  Respuesta desde_caja(std::string metodo, std::string destino, const Json& cuerpo = nullptr) {
    return pedir(std::move(metodo), std::move(destino), cuerpo, "127.0.0.1");
  }
  // A request of a paired device, with its token.
  Respuesta del_aparato(const std::string& token, std::string metodo, std::string destino, const Json& cuerpo = nullptr,
                        std::string_view ip = IP_TABLETA) {
    return pedir(std::move(metodo), std::move(destino), cuerpo, ip, {{"x-enlace", token}});
  }

  // The code of a new invitation (the part after "invita=").
  std::string invitacion() {
    const std::string enlace = enlace_invitacion(h());
    const auto p = enlace.find("invita=");
    EXPECT_NE(p, std::string::npos) << enlace;
    return p == std::string::npos ? "" : enlace.substr(p + 7);
  }

  void guardar(std::string_view tabla, const std::string& id, const Json& datos) { caja_->guardar(tabla, id, datos); }
  std::optional<Json> leer(std::string_view tabla, const std::string& id) { return caja_->leer(tabla, id); }

  // Makes every later caja.json save fail (the temporary name is a folder that is not empty).
  void romper_guardado() { std::filesystem::create_directories(datos() / "caja.json.tmp" / "dentro"); }
  void arreglar_guardado() { std::filesystem::remove_all(datos() / "caja.json.tmp"); }
  // The devices as caja.json on disk holds them.
  std::vector<Aparato> aparatos_guardados() { return cargar_config(datos()).config.aparatos; }
  std::vector<Aparato> aparatos_en_memoria() {
    return h().config.con([](const Config& c) { return c.aparatos; });
  }

  std::atomic<std::int64_t> ahora{AHORA_PRUEBA};

 private:
  CarpetaTemporal carpeta_;
  std::unique_ptr<HubPrueba> caja_;
  std::unique_ptr<Router> router_;
};

}  // namespace velantro::pruebas
