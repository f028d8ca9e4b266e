/*
 * Checks that the running machine reports a plausible amount of memory and, outside Windows, that
 * the total is parsed from meminfo text.
 */
#include "base/physical_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kestro {
namespace {

TEST(PhysicalMemory, TheMachineReportsSomeMemory) {
  // The shift makes 256 MiB, 268435456 bytes.
  EXPECT_GT(physicalMemoryBytes(), std::uint64_t{256} << 20);
}

#ifndef _WIN32
TEST(PhysicalMemory, MemTotalIsReadFromItsOwnLineInKilobytes) {
  struct meminfoCase {
    std::string text;
    std::uint64_t bytes;
  };
  // Kilobytes are multiplied by 1024, so 2048 kB gives 2097152. A missing line, number or kB unit
  // gives 0, and so does a number too large for 64 bits.
  const std::vector<meminfoCase> cases{
      {"MemTotal:       16318496 kB\nMemFree:         1024 kB\n", 16318496ull * 1024},
      {"MemFree:         1024 kB\nMemTotal:\t2048 kB\n", 2048ull * 1024},
      {"MemTotal:       16318496 kB", 16318496ull * 1024},
      {"MemFree:         1024 kB\n", 0},
      {"MemTotal:       kB\n", 0},
      {"MemTotal:       12 MB\n", 0},
      {"MemTotal: 99999999999999999999999 kB\n", 0},
      {"", 0},
  };
  for (const auto& testCase : cases)
    EXPECT_EQ(memTotalFromMeminfo(testCase.text), testCase.bytes) << testCase.text;
}
#endif

}  // namespace
}  // namespace kestro
