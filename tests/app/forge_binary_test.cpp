// Forge profiles installed and played through the whole program: the launcher's own start-up in
// kestro-launcher-with-fakes, driven through its API like the page drives it, with the stand-in
// game and the stand-in Forge installer on the build machine's JVM.
#include <gtest/gtest.h>

#include <memory>

#include "program_with_fakes.h"
#include "test_folder.h"
#include "test_platform.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

// Each test gets a launcher process of its own, started in SetUp and owned by the fixture; the
// helpers below only forward to it.
class ForgeThroughTheProgram : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef KESTRO_LAUNCHER_WITH_FAKES_PATH
    GTEST_SKIP() << "the program with the fakes is built by the Linux build only";
#else
    program = std::make_unique<programWithFakes>(KESTRO_LAUNCHER_WITH_FAKES_PATH);
    ASSERT_TRUE(program->started()) << program->startError();
#endif
  }

  jsonValue action(const std::string& body) { return program->action(body); }
  jsonValue jobEnd() { return program->jobEnd(); }
  fs::path dataDir() const { return program->dataDir(); }
  fs::path gameDir(const std::string& id) const { return program->gameDir(id); }

  // Stays null when SetUp skips. The helpers dereference it unchecked, which holds because gtest
  // does not run a test's body after a skip or a fatal failure in SetUp.
  std::unique_ptr<programWithFakes> program;
};

TEST_F(ForgeThroughTheProgram, ModernAndLegacyForgeInstallAndPlay) {
  KESTRO_SKIP_WITHOUT_HOST_JAVA();
  struct forgeCase {
    std::string profile;
    std::string mainClass;
    std::string build;
    // Whether installing must leave the two files checked below in the build's folder; for false,
    // both must be absent.
    bool installerRuns;
  };
  const std::vector<forgeCase> cases{
      {"quick-forge-1.20.1", "cpw.mods.bootstraplauncher.BootstrapLauncher", "1.20.1-47.4.10", true},
      {"quick-forge-1.8.9", "net.minecraft.launchwrapper.Launch", "1.8.9-11.15.1.2318-1.8.9", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile);
    const auto build = dataDir() / "game-cache" / "forge" / c.build;
    EXPECT_EQ(action(R"({"action":"install","id":")" + c.profile + "\"}"),
              (jsonValue{{"message", "게임 준비를 시작했어요."}}));
    // The action's answer only says that work has begun. The outcome comes from jobEnd, so the
    // install is waited for here before play is asked for.
    auto installed = jobEnd();
    EXPECT_EQ(installed["phase"], "ready") << installed.dump();
    EXPECT_EQ(installed["detail"], "설치를 완료했어요.") << installed.dump();
    // The game version is what precedes the first dash: "1.8.9-11.15.1.2318-1.8.9" gives "1.8.9".
    // An unparsable file becomes a null value and fails the comparison instead of dereferencing an
    // empty optional.
    EXPECT_EQ(parseJSON(fileContent(gameDir(c.profile) / ".kestro-install.json")).value_or(jsonValue()),
              (jsonValue{{"Game", c.build.substr(0, c.build.find('-'))}, {"Kind", "forge"}}));
    EXPECT_EQ(fs::exists(build / ".kestro-forge-complete.json"), c.installerRuns);
    EXPECT_EQ(fs::exists(build / "standin-installer-record.txt"), c.installerRuns);

    EXPECT_EQ(action(R"({"action":"play","id":")" + c.profile + "\"}"),
              (jsonValue{{"message", "게임 준비를 시작했어요."}}));
    auto played = jobEnd();
    EXPECT_EQ(played["phase"], "ready") << played.dump();
    EXPECT_EQ(played["detail"], "게임을 종료했어요.") << played.dump();
    const auto record = fileContent(gameDir(c.profile) / "standin-record.txt");
    // The closing newline keeps a longer class name that merely begins with the expected one from
    // passing.
    EXPECT_TRUE(record.contains("main=" + c.mainClass + "\n")) << record;
    EXPECT_TRUE(record.contains("arg=Steve\n")) << record;
  }
}

}  // namespace
}  // namespace kestro
