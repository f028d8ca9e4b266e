// The machine's physical memory, which bounds the memory a profile may give the game.
#pragma once

#include <cstdint>
#include <string_view>

namespace kestro {

// The machine's physical memory in bytes, or 0 when it cannot be read.
std::uint64_t physicalMemoryBytes();

#ifndef _WIN32
// The bytes the "MemTotal:" line of Linux's /proc/meminfo gives, or 0 when the text has none.
std::uint64_t memTotalFromMeminfo(std::string_view meminfo);
#endif

}  // namespace kestro
