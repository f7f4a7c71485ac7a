// Repairs of stored data made by the start-up, under the database lock, before the router is
// built: codes still stored in clear are rewritten in the secret-text form, and an untouched
// old appearance setting moves to the current one. Whatever they find, the start goes on.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bd/operaciones.hpp"
#include "comun/json.hpp"
#include "estado/estado.hpp"

namespace velantro {

// Takes the database lock itself for the whole call. Also forgets the batch ids older than
// their keeping time. The repair batch runs with system rights and is neither broadcast nor
// logged; a refused or failed one is dropped whole and tried again at the next start.
void reparar_datos_guardados(EstadoHub& hub);

// The repair batch for a snapshot (`empleados` and `ajustes` are read): empty when nothing needs
// repair. `hashear` turns a code into its secret text.
std::vector<Operacion> operaciones_de_reparacion(const Json& registro,
                                                 const std::function<std::string(std::string_view)>& hashear);

}  // namespace velantro
