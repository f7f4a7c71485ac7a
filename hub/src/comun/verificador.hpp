// Code checks against many stored values at once: each check is one PBKDF2 run (about 16 ms),
// so they are spread over the caller's thread and a fixed pool, at most cores - 1 at once,
// leaving a core for the network, and stop as soon as no earlier value can match.
#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velantro {

// Threads of the pool: cores - 1, at least 1.
unsigned hilos_verificacion();

// The index of the first value, in list order, that `codigo` opens (verificar_codigo). Blocks
// the caller until the answer is known. The pool's tasks take none of the hub's locks, so a caller
// may hold one (for no longer than it must).
std::optional<std::size_t> primer_codigo_valido(const std::vector<std::string>& guardados, std::string_view codigo);

// Runs tarea(0) ... tarea(n - 1) on the caller's thread and the same pool, and returns once all
// are done. The tasks must be independent and must not wait on each other.
void repartir(std::size_t n, std::function<void(std::size_t)> tarea);

}  // namespace velantro
