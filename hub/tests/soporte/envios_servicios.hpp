// The register endpoints that send through the outside services, called in-process: a
// CajaPrueba whose mail and WhatsApp addresses are a space of the fakes, the callers of every
// kind, and the deferred answer waited for.
#pragma once
#include <date/tz.h>

#include "soporte/caja_prueba.hpp"
#include "soporte/servicios_prueba.hpp"

namespace velantro::pruebas {

inline constexpr std::string_view TOKEN_TECNICO = "token-del-tecnico-7a1";

enum class Quien { caja, admin, tecnico, mesero, sin_sesion };

inline std::string nombre_de(Quien q) {
  switch (q) {
    case Quien::caja: return "caja";
    case Quien::admin: return "admin";
    case Quien::tecnico: return "tecnico";
    case Quien::mesero: return "mesero";
    case Quien::sin_sesion: return "sin_sesion";
  }
  return "?";
}

class EnviosPrueba : public CajaPrueba {
 public:
  EnviosPrueba() {
    h().zona = date::locate_zone("UTC");
    h().servicios.entorno =
        VariablesEntorno{{"VELANTRO_CORREO_URL", espacio.base()}, {"VELANTRO_WHATSAPP_URL", espacio.base()}};
    h().servicios.ca = ca_falsos();
    h().servicios.correo = h().servicios.whatsapp = std::chrono::milliseconds(3000);
    h().tokens_proveedor.con([&](auto& t) { t[sha256_hex(TOKEN_TECNICO)] = ahora.load() + 3'600'000; });
  }

  // A request of that caller (the main register from loopback, the others from a tablet).
  Peticion de(Quien q, std::string ruta, const Json& cuerpo) {
    Cabeceras extra;
    if (q == Quien::admin) extra.emplace_back("x-sesion", sesion_admin());
    if (q == Quien::mesero) extra.emplace_back("x-sesion", sesion("e-mesero", "Beto", {"comedor"}));
    if (q == Quien::tecnico) extra.emplace_back("x-super", std::string(TOKEN_TECNICO));
    return peticion("POST", std::move(ruta), cuerpo.dump(), q == Quien::caja ? IP_CAJA : IP_TABLETA, std::move(extra));
  }

  // The final answer, the deferred work run here.
  static Respuesta final(Respuesta r) {
    Respuesta fin;
    completar(std::move(r), [&](Respuesta x) { fin = std::move(x); });
    EXPECT_TRUE(sin_secretos(fin.cuerpo)) << fin.cuerpo;
    return fin;
  }

  Espacio espacio = Espacio::nuevo();
};

}  // namespace velantro::pruebas
