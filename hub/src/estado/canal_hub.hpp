// What the hub's broadcast (iniciar_hub makes it) keeps for a screen that falls behind.
#pragma once
#include <cstddef>

namespace velantro {

// Fifty devices sending at once outran 512 texts: every screen was told to reload at the same
// moment, and the fifty snapshots, each built under the store's lock, slowed every batch about
// four times. The bytes bound what a burst of large batches can pin.
inline constexpr std::size_t TEXTOS_DEL_CANAL = 4096;
inline constexpr std::size_t BYTES_DEL_CANAL = 16 * 1024 * 1024;

}  // namespace velantro
