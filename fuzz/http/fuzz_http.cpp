/*
 * Hands each libFuzzer input to probar_http, aborting the process when a property breaks.
 */
#include <cstddef>
#include <cstdint>

#include "probar_http.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
  velantro::fuzz::abortar_si_falla(velantro::fuzz::probar_http({reinterpret_cast<const char*>(datos), largo}));
  return 0;
}
