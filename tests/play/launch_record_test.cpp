#include "play/launch_record.h"

#include <gtest/gtest.h>

#include "base/files.h"
#include "base/zip_archive.h"
#include "test_folder.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

launchRecordMod mod(std::string file, std::string id, std::string version, std::string sha1,
                    bool enabled = true) {
  return launchRecordMod{std::move(file), id, id, std::move(version), std::move(sha1), enabled};
}

std::vector<std::string> described(const launchChanges& changes) {
  std::vector<std::string> out;
  for (const auto& c : changes.Mods)
    out.push_back(c.Change + " " + c.ID + (c.From.empty() ? "" : " " + c.From + "->" + c.To));
  for (const auto& c : changes.Other) out.push_back(c.What + " " + c.From + "->" + c.To);
  return out;
}

TEST(CompareLaunches, ListsEveryDifferenceOnceAndNothingElse) {
  launchRecord good{{},
                    "1.21.1",
                    "fabric",
                    "/java/21/bin/java",
                    4,
                    {mod("sodium.jar", "sodium", "0.5", "a1"), mod("lithium.jar", "lithium", "0.11", "b1"),
                     mod("iris.jar", "iris", "1.7", "c1"), mod("old.jar.disabled", "old", "1", "d1", false),
                     mod("plain.jar", "", "", "e1")}};
  struct {
    std::string name;
    std::function<void(launchRecord&)> change;
    std::vector<std::string> expected;
  } cases[] = {
      {"nothing", [](launchRecord&) {}, {}},
      {"a mod added",
       [](launchRecord& r) { r.Mods.push_back(mod("new.jar", "newmod", "2", "f1")); },
       {"added newmod"}},
      {"a switched-off mod added lets the game start as before",
       [](launchRecord& r) { r.Mods.push_back(mod("new.jar.disabled", "newmod", "2", "f1", false)); },
       {}},
      {"a mod updated under a new file name",
       [](launchRecord& r) { r.Mods[0] = mod("sodium-0.6.jar", "sodium", "0.6", "a2"); },
       {"updated sodium 0.5->0.6"}},
      {"a mod removed", [](launchRecord& r) { r.Mods.erase(r.Mods.begin() + 1); }, {"removed lithium"}},
      {"switched off and on",
       [](launchRecord& r) {
         r.Mods[2] = mod("iris.jar.disabled", "iris", "1.7", "c1", false);
         r.Mods[3] = mod("old.jar", "old", "1", "d1", true);
       },
       {"switched-off iris", "switched-on old"}},
      {"a JAR without metadata is known by its file",
       [](launchRecord& r) { r.Mods[4].SHA1 = "e2"; },
       {"updated plain.jar plain.jar->plain.jar"}},
      {"the rest of the launch",
       [](launchRecord& r) {
         r.Game = "1.21.4";
         r.Java = "/java/17/bin/java";
         r.RAM = 6;
       },
       {"game 1.21.1->1.21.4", "java /java/21/bin/java->/java/17/bin/java", "memory 4GB->6GB"}},
      {"an unknown Java is no change", [](launchRecord& r) { r.Java = ""; }, {}},
  };
  for (const auto& c : cases) {
    launchRecord now = good;
    c.change(now);
    EXPECT_EQ(described(compareLaunches(good, now)), c.expected) << c.name;
  }
}

class SwitchOffChangedMods : public ::testing::Test {
 protected:
  testFolder data;
  dataPaths paths{data.path(), data.path() / ".minecraft"};
  profile p{"custom-1", "모드 프로필", "1.21.1", "fabric", 4};
  fs::path mods = paths.modsDir("custom-1");

  void jar(const std::string& file, const std::string& id, const std::string& version) {
    std::vector<zipEntry> entries{
        {"fabric.mod.json", R"({"schemaVersion":1,"id":")" + id + R"(","version":")" + version + R"("})"}};
    writeBytes(mods / file, writeZip(entries).value());
  }
};

TEST_F(SwitchOffChangedMods, SwitchesOffWhatWasAddedOrUpdatedThroughTheModsSwitch) {
  EXPECT_EQ(switchOffChangedMods(paths, p).error().text, "마지막으로 정상 종료된 실행의 기록이 없어요.");
  jar("keep.jar", "keep", "1");
  jar("updated.jar", "updated", "1");
  ASSERT_TRUE(recordGoodLaunch(paths, p, ""));
  jar("updated.jar", "updated", "2");
  // Mod Menu needs Fabric API on, so the switch takes Mod Menu first whatever the order.
  jar("a-fabric-api.jar", "fabric-api", "0.100");
  jar("b-modmenu.jar", "modmenu", "11");
  auto done = switchOffChangedMods(paths, p);
  ASSERT_TRUE(done) << done.error().text;
  EXPECT_EQ(*done, "지난번 정상 실행 이후 추가되거나 업데이트된 모드를 껐어요.");
  for (const auto* file :
       {"keep.jar", "updated.jar.disabled", "a-fabric-api.jar.disabled", "b-modmenu.jar.disabled"})
    EXPECT_TRUE(fs::exists(mods / file)) << file;
  EXPECT_EQ(*switchOffChangedMods(paths, p), "끌 모드가 없어요.");
}

}  // namespace
}  // namespace kestro
