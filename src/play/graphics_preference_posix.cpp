#include "play/graphics_preference.h"

namespace kestro {

// Linux's drivers pick the GPU from the environment the player sets (DRI_PRIME, PRIME render
// offload); there is no per-program choice for the launcher to make.
status preferHighPerformanceGPU(const std::filesystem::path&) { return ok; }

}  // namespace kestro
