// Short reads of the hub state shared by handlers and tasks. Each takes one lock and releases it
// before returning: never call one while holding that same lock.
#pragma once
#include <vector>

#include "comun/json.hpp"
#include "config/config.hpp"
#include "lib/estado.hpp"

namespace velantro {

// A cloud connection is saved (whether or not it can be reached now).
bool nube_configurada(EstadoHub& hub);
Config copia_config(EstadoHub& hub);
// The settings document "unico"; null when it is missing or cannot be read.
Json leer_ajustes(EstadoHub& hub);
// Every `empleados` document in stored order; empty when the table cannot be read. Reads that
// table alone: the log, which grows forever, is never touched.
std::vector<Json> leer_empleados(EstadoHub& hub);

}  // namespace velantro
