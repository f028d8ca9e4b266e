/*
 * Feeds planAssets an asset index from an HTTPS fake and checks the plan it fills: the objects to
 * download, the copies to make afterwards, and the hashes and names that stop planning. Each test
 * passes an index to planIndex, which publishes it, points the plan at the served address, and
 * plans with the fixture's one gamePlan. That plan keeps its contents between calls, so a test
 * that plans repeatedly has to reset it.
 */
#include "install/assets.h"

#include <gtest/gtest.h>

#include "fakes/fake_game.h"
#include "test_folder.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

// Members are constructed in declaration order: game is built on fake and client takes its
// settings from it, so both must come after fake.
class PlanAssets : public ::testing::Test {
 protected:
  status planIndex(const jsonValue& index) {
    auto served = game.serve("https://piston-meta.mojang.com/v1/packages/i/legacy.json", index.dump());
    plan.meta.AssetIndex = gameFile{served.url, "", served.sha1, served.size, "legacy"};
    planningHost host{client, dataPaths{folder.path(), folder.path()}, windowsPlatform(), ""};
    return planAssets(host, jobContext{}, plan, folder.path() / "game");
  }

  testFolder folder;
  httpsFake fake;
  fakeGame game{fake};
  httpClient client{fake.settings()};
  gamePlan plan{.assetsDir = folder.path() / "assets"};
};

// The first half is in upper case, while the stored path is expected in lower case and in the
// folder "ab", its first two digits.
const std::string hash = "ABCDEF0123456789abcdef0123456789abcdef01";

TEST_F(PlanAssets, BothFlagsGiveTwoCopiesPerObject) {
  ASSERT_TRUE(planIndex({{"virtual", true},
                         {"map_to_resources", true},
                         {"objects", {{"sounds/a b.ogg", {{"hash", hash}, {"size", 7}}}}}}));
  EXPECT_TRUE(plan.virtualAssets);
  auto stored = plan.assetsDir / "objects" / "ab" / "abcdef0123456789abcdef0123456789abcdef01";
  ASSERT_EQ(plan.downloads.size(), 1u);
  EXPECT_EQ(plan.downloads[0].destination, stored);
  EXPECT_EQ(plan.downloads[0].file.Size, 7);
  EXPECT_EQ(plan.assetDirCopies,
            (std::vector<assetCopy>{{stored, plan.assetsDir / "virtual" / "legacy" / "sounds" / "a b.ogg"},
                                    {stored, folder.path() / "game" / "resources" / "sounds" / "a b.ogg"}}));
  // The index itself is kept under its id.
  EXPECT_TRUE(fs::exists(plan.assetsDir / "indexes" / "legacy.json"));
}

TEST_F(PlanAssets, NoFlagsNoCopies) {
  ASSERT_TRUE(
      planIndex({{"objects", {{"a", {{"hash", hash}, {"size", 1}}}, {"b", {{"hash", hash}, {"size", 1}}}}}}));
  EXPECT_FALSE(plan.virtualAssets);
  EXPECT_EQ(plan.downloads.size(), 2u);  // collapsed later, by the plan
  EXPECT_TRUE(plan.assetDirCopies.empty());
}

TEST_F(PlanAssets, BadHashesAndNamesStopPlanning) {
  struct refusal {
    std::string name, hash, message;
  };
  // The first two rows fail on the hash: "abc" is too short, and forty letters g have the right
  // length but are not hexadecimal. The others carry a good hash, so only the name can stop them.
  const std::vector<refusal> cases = {
      {"a", "abc", "Minecraft 에셋 체크섬이 올바르지 않아요."},
      {"a", std::string(40, 'g'), "Minecraft 에셋 체크섬이 올바르지 않아요."},
      {"../x", hash, "공식 파일 목록에 지원하지 않는 경로가 있습니다."},
      {"sounds/../x", hash, "파일 경로가 다운로드 폴더 밖을 가리킵니다."},
      {"sounds\\x.ogg", hash, "공식 파일 목록에 지원하지 않는 경로가 있습니다."},
      {"/etc/x", hash, "공식 파일 목록에 지원하지 않는 경로가 있습니다."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " + c.hash);
    // A fresh plan keeps the results of one case out of the next.
    plan = gamePlan{.assetsDir = folder.path() / "assets"};
    auto refused = planIndex({{"virtual", true}, {"objects", {{c.name, {{"hash", c.hash}, {"size", 1}}}}}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, c.message);
  }
}

}  // namespace
}  // namespace kestro
