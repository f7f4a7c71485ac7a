// The cloud queue's tables as the loop and the retry use them: `cola_nube` (the changes waiting,
// in `n` order) and `cola_rechazada` (the changes the cloud refused for good, kept under their
// queue number until somebody at the main register sends them again). The caller holds the
// database lock and passes its connection.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bd/sqlite.hpp"
#include "comun/error.hpp"

namespace velantro {

struct FilaCola {
  std::int64_t n = 0;
  std::string op;  // as stored: the loop reads it as JSON itself
};

// The head of the queue (lowest `n`), none when the queue is empty.
Resultado<std::optional<FilaCola>> cabeza_cola(bd::Conexion& c);
// Removes the row sent; an error when the database refuses.
Hecho quitar_de_cola(bd::Conexion& c, std::int64_t n);
// Moves the row to cola_rechazada under its own `n`, with the time of the refusal and its message,
// in one transaction: either it has moved or both tables are as they were.
Hecho apartar_rechazada(bd::Conexion& c, std::int64_t n, std::int64_t hora, std::string_view error);
// Every set-aside change back at the end of the queue, in the order of its old number, with `op`
// and `hora` unchanged, in one transaction; the number of rows put back (nothing moves on error).
Resultado<std::int64_t> reformar_rechazadas(bd::Conexion& c);

}  // namespace velantro
