// Forge profiles installed and played through the whole program: the launcher's own start-up in
// kestro-launcher-with-fakes, driven through its API like the page drives it, with the stand-in
// game and the stand-in Forge installer on the build machine's JVM.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "account/account_store.h"
#include "base/files.h"
#include "base/utf8_path.h"
#include "content/data_paths.h"
#include "fakes/fake_microsoft.h"
#include "launcher_process.h"
#include "test_folder.h"
#include "test_platform.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string textOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ForgeThroughTheProgram : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef KESTRO_LAUNCHER_WITH_FAKES_PATH
    GTEST_SKIP() << "the program with the fakes is built by the Linux build only";
#else
    // A player who signed in earlier, with a token that lasts through the test.
    const dataPaths paths{dataDir(), data.path() / ".minecraft"};
    ASSERT_TRUE(writeJSON(paths.accountSettingsFile(), accountSettings{testApplicationID}));
    ASSERT_TRUE(saveAccount(paths, gameAccount{testApplicationID, "0123456789abcdef0123456789abcdef",
                                               "2535400000000000", "Steve", "minecraft-access-token",
                                               "refresh-token", std::chrono::system_clock::now() + 2h}));
    launcher = std::make_unique<launcherProcess>(
        fs::path(KESTRO_LAUNCHER_WITH_FAKES_PATH),
        std::vector<std::string>{"--no-browser", "--port", "0", "--data-dir", utf8Path(dataDir())});
    auto url = launcher->readLine(30s);
    ASSERT_TRUE(url) << launcher->errors();
    base = *url;
    client = std::make_unique<httplib::Client>(base);
    client->set_read_timeout(60s);
    auto page = client->Get("/");
    ASSERT_TRUE(page);
    auto at = page->body.find("name=\"kestro-token\" content=\"");
    ASSERT_NE(at, std::string::npos);
    token = page->body.substr(at + 29, 64);
#endif
  }

  void TearDown() override {
    if (!client) return;
    client->Post("/api/action", headers(), R"({"action":"quit"})", "application/json");
    launcher->wait(10s);
  }

  httplib::Headers headers() const { return {{"X-Kestro-Token", token}, {"Origin", base}}; }

  jsonValue action(const std::string& body) {
    auto answer = client->Post("/api/action", headers(), body, "application/json");
    if (!answer) return jsonValue{{"error", "no answer"}};
    return parseJSON(answer->body).value_or(jsonValue{{"error", answer->body}});
  }

  // Polls the job as the page does, until it has ended.
  jsonValue jobEnd() {
    const auto until = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < until) {
      auto answer = client->Get("/api/status", headers());
      if (answer && answer->status == 200) {
        auto status = parseJSON(answer->body).value_or(jsonValue());
        const auto& job = status["job"];
        if (!job.is_null() && job.value("phase", "") != "" && job.value("phase", "") != "planning" &&
            job.value("phase", "") != "download" && job.value("phase", "") != "running")
          return job;
      }
      std::this_thread::sleep_for(100ms);
    }
    return jsonValue{{"phase", "<still running>"}};
  }

  fs::path dataDir() const { return data.path() / "데이터 폴더"; }
  fs::path gameDir(const std::string& id) const { return dataDir() / "instances" / id; }

  testFolder data;
  std::unique_ptr<launcherProcess> launcher;
  std::unique_ptr<httplib::Client> client;
  std::string base;
  std::string token;
};

TEST_F(ForgeThroughTheProgram, ModernAndLegacyForgeInstallAndPlay) {
  KESTRO_SKIP_WITHOUT_HOST_JAVA();
  struct forgeCase {
    std::string profile;
    std::string mainClass;
    std::string build;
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
    auto installed = jobEnd();
    EXPECT_EQ(installed["phase"], "ready") << installed.dump();
    EXPECT_EQ(installed["detail"], "설치를 완료했어요.") << installed.dump();
    EXPECT_EQ(parseJSON(textOf(gameDir(c.profile) / ".kestro-install.json")).value_or(jsonValue()),
              (jsonValue{{"Game", c.build.substr(0, c.build.find('-'))}, {"Kind", "forge"}}));
    EXPECT_EQ(fs::exists(build / ".kestro-forge-complete.json"), c.installerRuns);
    EXPECT_EQ(fs::exists(build / "standin-installer-record.txt"), c.installerRuns);

    EXPECT_EQ(action(R"({"action":"play","id":")" + c.profile + "\"}"),
              (jsonValue{{"message", "게임 준비를 시작했어요."}}));
    auto played = jobEnd();
    EXPECT_EQ(played["phase"], "ready") << played.dump();
    EXPECT_EQ(played["detail"], "게임을 종료했어요.") << played.dump();
    const auto record = textOf(gameDir(c.profile) / "standin-record.txt");
    EXPECT_TRUE(record.contains("main=" + c.mainClass + "\n")) << record;
    EXPECT_TRUE(record.contains("arg=Steve\n")) << record;
  }
}

}  // namespace
}  // namespace kestro
