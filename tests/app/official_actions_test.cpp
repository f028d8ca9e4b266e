// The official launcher's actions and the import through the action route, with a stand-in for
// the official launcher's program and the Fabric service played by the fake.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "app/api_server.h"
#include "base/files.h"
#include "fakes/fake_game.h"
#include "fakes/https_fake.h"
#include "test_folder.h"
#include "test_launcher.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

// Drives the official-launcher actions and the local game import through the action route, and
// checks the replies, the state and the files on disk. The constructor replaces the launcher's two
// hooks for the official program with lambdas that read the fixture's fields when called, so a
// test steers them by assigning a field between posts. Results are read back through profileView
// or from the official folder. Members are declared in the order they depend on each other: game
// takes fake, and test takes the data path and fake's settings.
class OfficialActions : public ::testing::Test {
 protected:
  OfficialActions() {
    game.serveFabric("1.20.1", false);
    test.owner.official = officialLauncherProgram{.running = [this]() -> result<bool> {
                                                    // A set runningError wins over running, so a test
                                                    // can make the check itself fail while running still
                                                    // holds true.
                                                    if (!runningError.empty()) return fail(runningError);
                                                    return running;
                                                  },
                                                  .open = [this]() -> status {
                                                    // Counted before the error is looked at, so a failed
                                                    // attempt to open counts as well.
                                                    ++opened;
                                                    if (!openError.empty()) return fail(openError);
                                                    return ok;
                                                  }};
  }

  serverResponse post(std::string body) { return test.postAction(std::move(body)); }

  // Finds one profile in a fresh state reply. An id that is not listed gives an empty value, so
  // comparisons on its fields fail instead of matching.
  jsonValue profileView(const std::string& id) {
    auto response = test.handler->handle(test.request("GET", "/api/state"));
    EXPECT_EQ(response.status, 200) << response.body;
    const jsonValue state = parseJSON(response.body).value_or(jsonValue());
    for (const auto& status : state["profiles"])
      if (status["id"] == id) return status;
    return jsonValue();
  }

  // Creates a Fabric profile on 1.20.1, the version the constructor has the fake serve, and gives
  // the id from the reply.
  std::string createFabric() {
    auto created = post(R"({"action":"create","name":"야생","game":"1.20.1","kind":"fabric","ram":4})");
    EXPECT_EQ(created.status, 200) << created.body;
    return parseJSON(created.body).value_or(jsonValue())["id"].get<std::string>();
  }

  fs::path official() const { return test.owner.minecraft; }

  testFolder data;
  httpsFake fake;
  fakeGame game{fake};
  testLauncher test{data.path(), fake.settings()};
  bool running = false;
  std::string runningError;
  std::string openError;
  int opened = 0;
};

TEST_F(OfficialActions, PrepareAndPlayRegisterTheProfileAndTheStateShowsIt) {
  const std::string id = createFabric();
  writeBytes(official() / "launcher_profiles.json", R"({"profiles": {}})");
  // The official file exists but holds no entry yet, so the profile does not count as installed.
  EXPECT_EQ(profileView(id)["installed"], false);

  auto prepared = post(R"({"action":"official-prepare","id":")" + id + "\"}");
  EXPECT_EQ(prepared.body, "{\"message\":\"설치했어요. 공식 런처에서 Ulvo · 야생 프로필을 선택하세요.\"}\n");
  auto view = profileView(id);
  EXPECT_EQ(view["installed"], true);
  EXPECT_EQ(view["version"], "fabric-loader-0.16.10-1.20.1");
  // Preparing only registers the profile; the program is first opened by official-play below.
  EXPECT_EQ(opened, 0);

  auto played = post(R"({"action":"official-play","id":")" + id + "\"}");
  EXPECT_EQ(played.body,
            "{\"message\":\"공식 런처에서 Ulvo · 야생 프로필을 선택하고 플레이를 누르세요.\"}\n");
  EXPECT_EQ(opened, 1);
  // A saved server hands its profile over to the official launcher the same way.
  ASSERT_EQ(post(R"({"action":"server-save","name":"서버","address":"play.example.com","id":")" + id + "\"}")
                .status,
            200);
  // server-official takes the id of the saved server, not of the profile, so it is read from the
  // state.
  auto response = test.handler->handle(test.request("GET", "/api/state"));
  const std::string server = parseJSON(response.body).value()["servers"][0]["id"].get<std::string>();
  EXPECT_EQ(post(R"({"action":"server-official","item":")" + server + "\"}").body, played.body);
  EXPECT_EQ(opened, 2);

  // The text the open hook fails with reaches the page unchanged as the reply's error.
  openError = "공식 Minecraft Launcher를 찾지 못했습니다. 시작 메뉴에서 직접 여세요.";
  EXPECT_EQ(post(R"({"action":"official-play","id":")" + id + "\"}").body,
            "{\"error\":\"" + openError + "\"}\n");

  // An entry that points at another folder is not this profile's installation.
  jsonValue document = parseJSON(readFile(official() / "launcher_profiles.json").value()).value();
  // Only gameDir changes and the entry keeps its key, so this shows that the folder is compared
  // and not just the key's presence.
  document["profiles"]["kestro-launcher-" + id]["gameDir"] = utf8Path(data.path() / "elsewhere");
  writeBytes(official() / "launcher_profiles.json", document.dump());
  EXPECT_EQ(profileView(id)["installed"], false);
  EXPECT_EQ(profileView(id)["version"], "");
  // An official file that cannot be read only means nothing shows as installed.
  writeBytes(official() / "launcher_profiles.json", "[");
  EXPECT_EQ(profileView(id)["installed"], false);
}

TEST_F(OfficialActions, ImportWaitsForTheOfficialLauncherToClose) {
  writeBytes(official() / "options.txt", "lang:ko_kr\n");
  running = true;
  EXPECT_EQ(post(R"({"action":"import-local-game","id":"vanilla"})").body,
            "{\"error\":\"공식 Minecraft Launcher와 게임을 닫은 뒤 가져와 주세요.\"}\n");
  // running is still true here, but the failed check comes first, and the import passes on its
  // text.
  runningError = "공식 Minecraft Launcher의 실행 상태를 확인할 수 없습니다.";
  EXPECT_EQ(post(R"({"action":"import-local-game","id":"vanilla"})").body,
            "{\"error\":\"" + runningError + "\"}\n");
  // Neither refused attempt may have copied anything.
  EXPECT_FALSE(fs::exists(test.owner.paths().gameDir("vanilla") / "options.txt"));

  running = false;
  // Both fields must be reset, since the hook looks at runningError first.
  runningError.clear();
  EXPECT_EQ(post(R"({"action":"import-local-game","id":"vanilla"})").body,
            "{\"message\":\"기본 Minecraft 폴더에서 찾은 설정·서버 목록을 가져왔어요. 가져올 월드 폴더는 "
            "없어요.\"}\n");
  EXPECT_EQ(readFile(test.owner.paths().gameDir("vanilla") / "options.txt").value(), "lang:ko_kr\n");
}

}  // namespace
}  // namespace kestro
