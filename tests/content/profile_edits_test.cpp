#include "content/profile_edits.h"

#include <gtest/gtest.h>

#include "test_folder.h"

namespace kestro {
namespace {

constexpr std::uint64_t profileMemoryGibibytes(std::uint64_t count) { return count << 30; }

TEST(ProfileMemory, TheSuggestionIsAQuarterOrHalfForManyFabricModsWithinTwoToEight) {
  const profile vanilla{"vanilla", "바닐라", "1.21.11", "vanilla", 3};
  const profile client{"client", "Ulvo 클라이언트", "1.21.11", "client", 4};
  const profile forge{"custom-1", "Forge", "1.20.1", "forge", 4};
  struct memoryCase {
    std::uint64_t physical;
    const profile* p;
    std::size_t mods;
    long long suggested;
    long long warnAbove;
  };
  const std::vector<memoryCase> cases{
      {0, &vanilla, 0, 4, 24},                           // unknown machine
      {profileMemoryGibibytes(4), &vanilla, 0, 2, 3},    // never below 2
      {profileMemoryGibibytes(8), &vanilla, 0, 2, 6},    // a quarter
      {profileMemoryGibibytes(16), &vanilla, 0, 4, 12},  //
      {profileMemoryGibibytes(16), &client, 19, 4, 12},  // few mods: a quarter still
      {profileMemoryGibibytes(16), &client, 20, 8, 12},  // many Fabric mods: half
      {profileMemoryGibibytes(16), &forge, 40, 4, 12},   // Forge mods are not counted as Fabric ones
      {profileMemoryGibibytes(64), &vanilla, 0, 8, 24},  // never above 8, the warning never above 24
      {profileMemoryGibibytes(16) - (1 << 20), &vanilla, 0, 3, 11},  // what a 16 GB machine reports
  };
  for (const auto& c : cases) {
    EXPECT_EQ(suggestedRAM(c.physical, *c.p, c.mods), c.suggested)
        << c.physical << " " << c.p->ID << " " << c.mods;
    EXPECT_EQ(warnAboveRAM(c.physical), c.warnAbove) << c.physical;
  }
}

TEST(ProfileCopyName, CopiesCountOnAndStayWithinThirtyCharacters) {
  std::vector<profile> all{{"vanilla", "바닐라", "1.21.11", "vanilla", 3}};
  EXPECT_EQ(copyName(all, "바닐라"), "바닐라 사본");
  all.push_back({"custom-1", "바닐라 사본", "1.21.11", "vanilla", 3});
  all.push_back({"custom-2", "바닐라 사본 2", "1.21.11", "vanilla", 3});
  EXPECT_EQ(copyName(all, "바닐라"), "바닐라 사본 3");
  // Taken names are judged as create judges them: trimmed, Latin letters in any case.
  all.push_back({"custom-3", " FABRIC 사본 ", "1.21.11", "fabric", 3});
  EXPECT_EQ(copyName(all, "Fabric"), "Fabric 사본 2");
  const std::string thirty = "가나다라마바사아자차카타파하가나다라마바사아자차카타파하가나";
  EXPECT_EQ(copyName(all, thirty), "가나다라마바사아자차카타파하가나다라마바사아자차카타파 사본");
}

TEST(ProfileSelection, TheLastChoiceIsKeptInTheDataFolder) {
  testFolder data;
  const dataPaths paths{data.path(), data.path() / ".minecraft"};
  EXPECT_EQ(rememberedSelection(paths), "");
  ASSERT_TRUE(rememberSelection(paths, "custom-1"));
  ASSERT_TRUE(rememberSelection(paths, "quick-fabric-1.20.1"));
  EXPECT_EQ(rememberedSelection(paths), "quick-fabric-1.20.1");
  EXPECT_EQ(fileContent(paths.selectionFile()), "{\n  \"profile\": \"quick-fabric-1.20.1\"\n}\n");
  // A file damaged by hand means no choice, never a failing page.
  writeBytes(paths.selectionFile(), "{");
  EXPECT_EQ(rememberedSelection(paths), "");
}

}  // namespace
}  // namespace kestro
