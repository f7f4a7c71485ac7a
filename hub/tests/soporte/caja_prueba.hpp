// A hub state with a real store for the register endpoints, called in-process: requests are
// built by hand (peer address, headers, JSON body), sessions are put straight into the table,
// the clock is the test's, and every broadcast is collected.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bd/almacen.hpp"
#include "comun/cripto.hpp"
#include "estado/estado.hpp"
#include "http/http.hpp"
#include "soporte/hub_con_registro.hpp"
#include "soporte/peticiones.hpp"

namespace velantro::pruebas {

// 2026-03-01T18:00:00.000Z
inline constexpr std::int64_t AHORA_PRUEBA = 1'772'388'000'000;

// {"error": mensaje}, the body of every refusal.
inline Json error_de(std::string_view mensaje) {
  Json j = Json::object();
  j["error"] = std::string(mensaje);
  return j;
}
// {"error": mensaje, "rechazo": true}, the body of a rule's refusal.
inline Json rechazo_de(std::string_view mensaje) {
  Json j = error_de(mensaje);
  j["rechazo"] = true;
  return j;
}

class CajaPrueba : public ::testing::Test {
 public:
  EstadoHub& h() { return base.estado(); }
  const Hub& hub() const { return base.hub(); }

  void guardar(std::string_view tabla, const std::string& id, const Json& datos) { base.guardar(tabla, id, datos); }
  std::optional<Json> leer(std::string_view tabla, const std::string& id) { return base.leer(tabla, id); }
  std::int64_t entero(std::string_view sql) {
    return h().bd.con([&](bd::Conexion& c) -> std::int64_t {
      auto s = c.preparar(sql);
      EXPECT_TRUE(s.has_value()) << (s ? "" : s.error().mensaje);
      if (!s) return -1;
      auto f = s->paso();
      return f && *f ? s->columna_entero(0) : -1;
    });
  }
  std::vector<std::string> textos(std::string_view sql) {
    return h().bd.con([&](bd::Conexion& c) {
      std::vector<std::string> v;
      auto s = c.preparar(sql);
      EXPECT_TRUE(s.has_value());
      while (s) {
        auto f = s->paso();
        if (!f || !*f) break;
        v.push_back(s->columna_texto(0).value_or("<no texto>"));
      }
      return v;
    });
  }

  // A live session of the employee; the token goes in "x-sesion".
  std::string sesion(const std::string& empleado_id, const std::string& nombre, std::vector<std::string> zonas) {
    const std::string token = "tk-" + empleado_id;
    const bool admin = std::ranges::find(zonas, "admin") != zonas.end();
    h().sesiones.con([&](auto& t) {
      t[sha256_hex(token)] = SesionEmp{empleado_id, nombre, std::move(zonas), admin, ahora.load() + 3'600'000};
    });
    return token;
  }
  std::string sesion_admin() { return sesion("e-admin", "Ana", {"admin"}); }

  static Peticion peticion(std::string metodo, std::string destino, std::string cuerpo = {},
                           std::string_view ip = IP_CAJA, Cabeceras extra = {}) {
    if (!cuerpo.empty()) extra.emplace_back("content-type", "application/json");
    Peticion p = peticion_de(std::move(metodo), std::move(destino), ip, std::move(extra), std::move(cuerpo));
    p.acceso = Acceso{std::nullopt, es_loopback(ip), std::string(ip)};  // as the access layer sets it
    return p;
  }
  static Peticion post(std::string destino, const Json& cuerpo, std::string_view ip = IP_CAJA,
                       const std::string& token = {}) {
    Cabeceras extra;
    if (!token.empty()) extra.emplace_back("x-sesion", token);
    return peticion("POST", std::move(destino), cuerpo.dump(), ip, std::move(extra));
  }

  // The events broadcast so far, as JSON.
  std::vector<Json> eventos() {
    std::vector<Json> v;
    for (const auto& t : base.eventos()) v.push_back(J(t));
    return v;
  }
  std::vector<std::string> tipos_de_eventos() {
    std::vector<std::string> v;
    for (const auto& e : eventos()) v.push_back(e.value("t", "?"));
    return v;
  }

  HubConRegistro base{AHORA_PRUEBA};
  std::atomic<std::int64_t>& ahora = base.ahora;
};

}  // namespace velantro::pruebas
