/*
 * Divides the machine's load average by the cores this process may use, giving the multiplier for
 * the tests' time limits.
 */
#include "soporte/carga.hpp"

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace velantro::pruebas {

double factor_de(int nucleos, double carga) {
  if (nucleos < 1) nucleos = 1;
  // Load 6 on 2 cores gives 3; load 1 on 4 cores gives 0.25, raised to 1; load 40 on 2 cores gives
  // 20, cut to 8.
  return std::clamp(carga / nucleos, 1.0, FACTOR_CARGA_MAXIMO);
}

double factor_carga() {
  static const double factor = [] {
    // The cores of this process's affinity (taskset), not of the machine.
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    const int nucleos = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
    double carga[1] = {0};
    if (getloadavg(carga, 1) != 1) carga[0] = 0;
    const double f = factor_de(nucleos, carga[0]);
    if (f > 1) std::fprintf(stderr, "carga: %.1f en %d núcleos, límites de tiempo ×%.1f\n", carga[0], nucleos, f);
    return f;
  }();
  return factor;
}

}  // namespace velantro::pruebas
