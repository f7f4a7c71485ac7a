/*
 * Runs probar_ops on each libFuzzer input; refused batches return 0 like taken ones.
 */
#include <cstddef>
#include <cstdint>

#include "probar_ops.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
  velantro::fuzz::abortar_si_falla(velantro::fuzz::probar_ops({reinterpret_cast<const char*>(datos), largo}));
  return 0;
}
