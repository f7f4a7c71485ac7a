// GET /api/registro: the register snapshot (bd/instantanea.hpp) as devices may see it.
#pragma once
#include <memory>

#include "bd/instantanea.hpp"
#include "estado/estado.hpp"
#include "http/http.hpp"

namespace velantro {

// GET /api/registro: the snapshot with the secrets of `ajustes` and of every employee hidden,
// read off the write path and streamed; null for an empty register; 500 with SQLite's message.
// Its ETag is the register's version, and If-None-Match naming it answers 304.
Respuesta api_registro(const Hub& hub, Peticion& p);

// A register text as an answer's streamed body, in pieces of about 64 KiB.
std::shared_ptr<FlujoCuerpo> flujo_de_registro(std::shared_ptr<TextoRegistro> texto);

}  // namespace velantro
