/*
 * Runs withHighPerformanceGPU over semicolon-separated preference strings and compares the whole
 * returned string, so the order of entries, the separators and the untouched entries are checked
 * along with the GPU choice. One table drives the test, and each row's name labels its failure.
 */
#include "play/graphics_preference.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestro {
namespace {

// The value is a list the system shares with its other per-program choices: only the GPU's
// entry may change.
TEST(GraphicsPreference, AsksForTheHighPerformanceGPUAndKeepsEveryOtherEntryInItsPlace) {
  struct preferenceCase {
    std::string name;
    std::string current;
    std::string expected;
  };
  // The first GpuPreference entry becomes 2 where it stands, later copies are dropped, and the
  // entry is appended when absent. Empty entries vanish, so ";;GpuPreference=1;;" shrinks to one
  // entry.
  const std::vector<preferenceCase> cases{
      {"no value yet", "", "GpuPreference=2;"},
      {"power saving chosen", "GpuPreference=1;", "GpuPreference=2;"},
      {"already high performance", "GpuPreference=2;", "GpuPreference=2;"},
      {"another entry before", "SwapEffectUpgradeEnable=1;GpuPreference=0;",
       "SwapEffectUpgradeEnable=1;GpuPreference=2;"},
      {"another entry after", "GpuPreference=1;SwapEffectUpgradeEnable=1;",
       "GpuPreference=2;SwapEffectUpgradeEnable=1;"},
      {"only another entry, its last separator missing", "SwapEffectUpgradeEnable=1",
       "SwapEffectUpgradeEnable=1;GpuPreference=2;"},
      {"the entry twice", "GpuPreference=1;AutoHDREnable=1;GpuPreference=0;",
       "GpuPreference=2;AutoHDREnable=1;"},
      {"a longer name is another entry", "GpuPreferenceOld=1;", "GpuPreferenceOld=1;GpuPreference=2;"},
      {"empty entries", ";;GpuPreference=1;;", "GpuPreference=2;"},
  };
  for (const auto& c : cases) EXPECT_EQ(withHighPerformanceGPU(c.current), c.expected) << c.name;
}

}  // namespace
}  // namespace kestro
