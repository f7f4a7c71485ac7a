#include "lib/rutas.hpp"

#include <string>
#include <utility>

#include "lib/servir_carpeta.hpp"

namespace velantro {

namespace {

// Adds the header on the way back unless the answer already carries one of that name.
Capa cabecera_si_falta(std::string nombre, std::string valor) {
  return [nombre = std::move(nombre), valor = std::move(valor)](Peticion& p, const Siguiente& siguiente) {
    Respuesta r = siguiente(p);
    if (!r.tiene_cabecera(nombre)) r.cabeceras.emplace_back(nombre, valor);
    return r;
  };
}

}  // namespace

Router armar_router(Hub hub) {
  Router router;
  // Always the folder for now: the embedded web tree (archivos_web) is not part of this build yet.
  router.respaldo(servir_carpeta(hub->carpeta_web));
  // Innermost first: the last layer added is the outermost.
  router.capa(cabecera_si_falta("cache-control", "no-cache"));
  router.capa(cabecera_si_falta("x-frame-options", "DENY"));
  router.capa(cabecera_si_falta("x-content-type-options", "nosniff"));
  return router;
}

}  // namespace velantro
