#include "content/mod_holds.h"

#include <gtest/gtest.h>

#include "base/files.h"
#include "test_folder.h"

namespace kestro {
namespace modHoldsTest {

// A row of the mods list with the parts a choice reads.
modStatus rowOf(const std::string& id, const std::string& name, const std::string& file,
                bool locked = false) {
  modStatus made;
  made.ID = id;
  made.Name = name;
  made.File = file;
  made.Locked = locked;
  return made;
}

TEST(ModHolds, ChoicesAreKeptPerProfileByModIdAndForgottenWhenUndone) {
  testFolder data;
  dataPaths paths{data.path(), data.path() / ".minecraft"};
  const modStatus sodium = rowOf("sodium", "Sodium", "sodium-0.5.jar");
  const modStatus unnamed = rowOf("", "broken.jar", "broken.jar");

  EXPECT_TRUE(readModChoices(paths, "custom-1")->Mods.empty());
  EXPECT_EQ(*setModHeld(paths, "custom-1", sodium, true), "Sodium을 지금 버전으로 고정했어요.");
  EXPECT_EQ(*setModBeta(paths, "custom-1", unnamed, true), "broken.jar는 베타 버전도 업데이트로 받아요.");

  struct lookCase {
    std::string profileID;
    modStatus row;
    bool held, beta;
  };
  // The choice follows the mod id, not its file name; another profile has its own.
  const modStatus renamed = rowOf("sodium", "Sodium", "sodium-0.6.jar.disabled");
  for (const auto& [profileID, row, held, beta] : std::vector<lookCase>{{"custom-1", sodium, true, false},
                                                                        {"custom-1", renamed, true, false},
                                                                        {"custom-1", unnamed, false, true},
                                                                        {"custom-2", sodium, false, false}}) {
    auto choices = readModChoices(paths, profileID);
    ASSERT_TRUE(choices) << choices.error().text;
    EXPECT_EQ(choices->of(row).Held, held) << profileID << " " << row.File;
    EXPECT_EQ(choices->of(row).Beta, beta) << profileID << " " << row.File;
  }

  // Undone, a choice leaves the file, which then lists only what the player decided.
  EXPECT_EQ(*setModHeld(paths, "custom-1", sodium, false), "Sodium은 이제 업데이트를 받아요.");
  auto stored = readFile(paths.modHoldsFile("custom-1"));
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored,
            "{\n  \"mods\": {\n    \"broken.jar\": {\n      \"held\": false,\n      \"beta\": true\n    }\n  "
            "}\n}\n");

  // The client runtime's mods are the launcher's, not the player's to hold.
  const modStatus carried = rowOf("lithium", "Lithium", "lithium.jar", true);
  EXPECT_EQ(setModHeld(paths, "custom-1", carried, true).error().text,
            "클라이언트에 포함된 모드는 고정할 수 없어요.");

  // A damaged file is an error, never a silent "nothing held".
  ASSERT_TRUE(atomicWrite(paths.modHoldsFile("custom-3"), "{\"mods\": [1]}"));
  auto damaged = readModChoices(paths, "custom-3");
  ASSERT_FALSE(damaged);
  EXPECT_TRUE(damaged.error().text.starts_with("고정한 모드 목록을 읽지 못했어요: ")) << damaged.error().text;
}

}  // namespace modHoldsTest
}  // namespace kestro
