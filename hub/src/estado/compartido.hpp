// Short reads of the hub state shared by handlers and tasks. Each takes one lock and releases it
// before returning: never call one while holding that same lock.
#pragma once
#include <string>
#include <vector>

#include "comun/json.hpp"
#include "config/config.hpp"
#include "estado/estado.hpp"

namespace velantro {

// A cloud connection is saved (whether or not it can be reached now).
bool nube_configurada(EstadoHub& hub);
Config copia_config(EstadoHub& hub);
// The settings document "unico"; null when it is missing or cannot be read.
Json leer_ajustes(EstadoHub& hub);
// Every `empleados` document in stored order; empty when the table cannot be read. Reads that
// table alone: the log, which grows forever, is never touched.
std::vector<Json> leer_empleados(EstadoHub& hub);
// Whether `ajustes` holds no row, or the store's error. Takes the caller's hold on the store and
// releases it before returning.
Resultado<bool> registro_vacio(Guardado<bd::Conexion>::Bloqueo bd);
// Entries waiting in cola_nube, and those the cloud refused (cola_rechazada), counted under the
// database lock.
Resultado<std::int64_t> estado_cola(EstadoHub& hub);
Resultado<std::int64_t> rechazadas_nube(EstadoHub& hub);
// The texts as a JSON array of strings, in order: lists of names in answers.
Json lista_textos(const std::vector<std::string>& textos);

}  // namespace velantro
