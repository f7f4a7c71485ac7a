#include "acceso/seguridad.hpp"

#include <functional>
#include <map>
#include <mutex>
#include <utility>

#include "acceso/sesiones.hpp"
#include "bd/almacen.hpp"
#include "estado/compartido.hpp"
#include "reglas/secretos.hpp"

namespace velantro {
namespace {

// The register asks for its info on every poll while the stored codes seldom change: each
// answer is kept by stored text, so a poll costs no key derivation once the codes are known.
bool es_de_fabrica(const std::string& guardado, std::string_view de_fabrica) {
  static std::mutex m;
  static std::map<std::pair<std::string, std::string>, bool, std::less<>> vistos;
  auto clave = std::pair<std::string, std::string>(guardado, de_fabrica);
  {
    std::lock_guard l(m);
    if (auto it = vistos.find(clave); it != vistos.end()) return it->second;
  }
  const bool r = verificar_codigo(guardado, de_fabrica);
  std::lock_guard l(m);
  if (vistos.size() >= 16) vistos.clear();  // old codes are never asked for again
  vistos.emplace(std::move(clave), r);
  return r;
}

// Not chosen: missing, not a text, empty, or still the factory code in any stored form.
bool sin_elegir(const Json& v, std::string_view de_fabrica) {
  if (!v.is_string()) return true;
  const auto& t = v.get_ref<const std::string&>();
  return t.empty() || es_de_fabrica(t, de_fabrica);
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
