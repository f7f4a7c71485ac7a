#include "acceso/seguridad.hpp"

#include "acceso/secretos.hpp"
#include "acceso/sesiones.hpp"
#include "bd/almacen.hpp"
#include "lib/compartido.hpp"

namespace velantro {
namespace {

// Not chosen: missing, not a text, empty, or still the factory code in any stored form.
bool sin_elegir(const Json& v, std::string_view de_fabrica) {
  if (!v.is_string()) return true;
  const auto& t = v.get_ref<const std::string&>();
  return t.empty() || verificar_codigo(t, de_fabrica);
}

}  // namespace

std::vector<std::string> seguridad_pendiente(EstadoHub& hub) {
  std::vector<std::string> r;
  if (hub.config.con([](const Config& c) { return c.clave_hash.empty(); })) r.emplace_back("claveLocal");

  Json ajustes = leer_ajustes(hub);
  if (ajustes.is_null()) return r;
  std::vector<Json> empleados = leer_empleados(hub);

  for (const auto& e : empleados) {
    if (!es_dueno(e)) continue;
    if (sin_elegir(bd::valor_en_ruta(e, {"codigo"}), CODIGOS_DE_FABRICA.dueno)) r.emplace_back("codigoDueno");
    break;
  }
  if (sin_elegir(bd::valor_en_ruta(ajustes, {"seguridad", "codigoAutorizacion"}), CODIGOS_DE_FABRICA.autorizacion))
    r.emplace_back("codigoAutorizacion");
  if (sin_elegir(bd::valor_en_ruta(ajustes, {"codigoPanelVentas"}), CODIGOS_DE_FABRICA.panel_ventas))
    r.emplace_back("codigoPanelVentas");
  return r;
}

}  // namespace velantro
