// How the C library's allocator shares its heaps among the launcher's threads.
#pragma once

namespace kestro {

// Keeps the allocator from giving every busy thread a heap of its own. glibc makes up to eight
// arenas per core as threads meet on a lock, and each arena keeps the pages its threads freed:
// a cold install's sixteen download workers held a few megabytes more that way. A
// MALLOC_ARENA_MAX the user set is left as it is; an allocator other than glibc's is left alone.
void shareAllocatorArenas();

// The number of arenas the launcher's threads share: two download workers to an arena. Two
// arenas for all sixteen kept a cold install's memory lowest but cost it about a seventh more
// processor time in the allocator's locks; eight kept nearly all of the saving at no measurable
// cost.
inline constexpr int sharedAllocatorArenas = 8;

}  // namespace kestro
