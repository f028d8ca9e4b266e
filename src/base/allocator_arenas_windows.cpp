#include "base/allocator_arenas.h"

namespace kestro {

// The Windows heap has no per-thread arenas to share.
void shareAllocatorArenas() {}

}  // namespace kestro
