/*
 * Caps glibc's malloc arenas for the whole process through mallopt.
 */
#include "base/allocator_arenas.h"

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kestro {

void shareAllocatorArenas() {
#if defined(__GLIBC__)
  // Even an empty MALLOC_ARENA_MAX counts as set.
  if (!std::getenv("MALLOC_ARENA_MAX")) mallopt(M_ARENA_MAX, sharedAllocatorArenas);
#endif
}

}  // namespace kestro
