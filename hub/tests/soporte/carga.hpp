// How much slower than a quiet machine this one runs: the factor a case bound by wall time
// multiplies its limits by, so a loaded two-core machine passes the same cases as a quiet one.
#pragma once
#include <algorithm>
#include <chrono>

namespace velantro::pruebas {

// From the cores this process may run on and the machine's load average: 1 while each core has
// at most one runnable task, the load per core beyond that, at most FACTOR_CARGA_MAXIMO.
double factor_de(int nucleos, double carga);
inline constexpr double FACTOR_CARGA_MAXIMO = 8;

// factor_de for this machine, read once per process (the first call), so every limit of a run
// moves together.
double factor_carga();

// A limit of a quiet machine, scaled by factor_carga().
template <class Rep, class Periodo>
std::chrono::milliseconds con_carga(std::chrono::duration<Rep, Periodo> limite) {
  const auto ms = std::chrono::duration<double, std::milli>(limite).count() * factor_carga();
  return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(ms));
}

// The same, never past `tope`: for a limit that must stay below a wait of the code under test to
// prove anything (an answer that did not queue behind a 4 s timeout comes before 4 s, loaded or not).
template <class Rep, class Periodo, class Rep2, class Periodo2>
std::chrono::milliseconds con_carga(std::chrono::duration<Rep, Periodo> limite,
                                    std::chrono::duration<Rep2, Periodo2> tope) {
  return std::min(con_carga(limite), std::chrono::duration_cast<std::chrono::milliseconds>(tope));
}

}  // namespace velantro::pruebas
