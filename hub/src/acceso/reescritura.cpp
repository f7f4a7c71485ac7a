/*
 * Upgrades an old stored code in the background once it has been used successfully. The public
 * rewriting functions hand a job to the workers, which derives the new form, replaces the value
 * within one database access if it is still the old one, and broadcasts the applied rows.
 */
#include "acceso/reescritura.hpp"

#include <spdlog/spdlog.h>

#include "bd/almacen.hpp"
#include "comun/secreto.hpp"
#include "estado/compartido.hpp"
#include "estado/estado.hpp"
#include "estado/eventos.hpp"
#include "reglas/aplicar.hpp"
#include "reglas/credenciales.hpp"

namespace velantro {
namespace {

// Replaces the value at `ruta` of the stored document (table, id) by `nuevo` when it still
// holds `viejo`, as one batch of the hub's own. Returns what was applied.
Resultado<std::vector<Operacion>> reescribir(EstadoHub& hub, std::string_view tabla, const std::string& id,
                                             const std::vector<std::string>& ruta, const std::string& viejo,
                                             const std::string& nuevo) {
  const bool encolar = nube_configurada(hub);
  return hub.bd.con([&](bd::Conexion& c) -> Resultado<std::vector<Operacion>> {
    auto doc = bd::leer_documento(c, tabla, id);
    if (!doc) return fallo(std::move(doc.error()));
    if (!*doc) return std::vector<Operacion>{};  // gone meanwhile
    std::vector<std::string_view> partes(ruta.begin(), ruta.end());
    const Json& actual = bd::valor_en_ruta(**doc, bd::Ruta(partes));
    // A new code may have been set between the successful check and this job; comparing with viejo
    // keeps it from being overwritten by the old one. The empty list returned then is not an
    // error.
    if (!actual.is_string() || actual.get<std::string>() != viejo) return std::vector<Operacion>{};  // changed
    bd::poner_en_ruta(**doc, bd::Ruta(partes), nuevo);
    // The row carries the whole document as just read, with one value replaced, so its other
    // fields are written back unchanged.
    std::vector<Operacion> ops{Operacion{std::string(tabla), std::string(TIPO_UPSERT),
                                         std::vector<Fila>{fila_nueva(id, std::move(**doc))}, std::nullopt}};
    auto r = aplicar_ops(c, ops, encolar, credenciales_sistema());
    if (!r) return fallo(std::move(r.error()));
    return std::move(r->aplicadas);
  });
}

// The job owns its texts and its own copy of hub, since it can run after the caller's arguments
// are gone.
void programar(const Hub& hub, std::string tabla, std::string id, std::vector<std::string> ruta, std::string viejo,
               std::string codigo) {
  en_trabajadores(*hub, [hub, tabla = std::move(tabla), id = std::move(id), ruta = std::move(ruta),
                         viejo = std::move(viejo), codigo = std::move(codigo)] {
    const std::string nuevo = hash_secreto(codigo);  // outside every lock
    auto r = reescribir(*hub, tabla, id, ruta, viejo, nuevo);
    if (!r) {
      spdlog::warn("no se pudo guardar en forma segura un código de {}: {}", tabla, r.error().mensaje);
      return;
    }
    emitir_ops(*hub, *r, "caja");
  });
}

}  // namespace

// An empty value means there is no code to convert, so it does not count as old.
bool es_forma_antigua(std::string_view guardado) { return !guardado.empty() && !guardado.starts_with(PREFIJO_SECRETO); }

void reescribir_codigo_empleado(const Hub& hub, std::string id, std::string viejo, std::string codigo) {
  if (id.empty()) return;
  programar(hub, "empleados", std::move(id), {"codigo"}, std::move(viejo), std::move(codigo));
}

void reescribir_codigo_ajustes(const Hub& hub, std::vector<std::string> ruta, std::string viejo, std::string codigo) {
  programar(hub, "ajustes", "unico", std::move(ruta), std::move(viejo), std::move(codigo));
}

}  // namespace velantro
