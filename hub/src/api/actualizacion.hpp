// GET and POST /api/actualizacion: the self-update's status, its automatic setting and the
// check-now request; and the two reads the update task makes. Main register only.
#pragma once
#include "estado/estado.hpp"
#include "http/http.hpp"

namespace velantro {

// Config.actualizar_solo.
bool actualizacion_automatica(EstadoHub& hub);
// `turnos` holds a row; a shift state that cannot be read counts as open.
bool hay_turno_abierto(EstadoHub& hub);

Respuesta api_actualizacion_get(const Hub& hub, Peticion& p);
Respuesta api_actualizacion_post(const Hub& hub, Peticion& p);

}  // namespace velantro
