/*
 * Posts JSON actions to the launcher's action route and checks the exact status and reply, both
 * for refusals and for actions that change something. Requests pass through a test launcher on its
 * own temporary folder, so effects can be read back from the settings file, the state route or the
 * owner object. One test holds a game job open on a second thread to see which actions are refused
 * meanwhile, and has to release it before returning.
 */
#include "app/actions.h"

#include <gtest/gtest.h>

#include <future>

#include "app/api_server.h"
#include "content/launcher_settings.h"
#include "test_folder.h"
#include "test_launcher.h"

namespace kestro {
namespace {

class Actions : public ::testing::Test {
 protected:
  serverResponse post(std::string body) { return test.postAction(std::move(body)); }

  // Declared before the launcher, which works in this folder, so that the folder is removed only
  // after the launcher is gone.
  testFolder data;
  testLauncher test{data.path()};
};

TEST_F(Actions, TheProfileIsLookedUpBeforeTheNameAndGuardsComeFirst) {
  struct dispatchCase {
    std::string body;
    int status;
    std::string reply;
  };
  // The first two rows differ only in the id: a missing profile is reported even though the action
  // is unknown too, and only an existing one gets as far as the name. The mod rows fail on the
  // kind of profile before the named file matters. The last row gives no id and is not refused for
  // that.
  const std::vector<dispatchCase> cases{
      {R"({"action":"nonsense","id":"missing"})", 400, R"({"error":"프로필을 찾지 못했습니다."})"},
      {R"({"action":"nonsense","id":"vanilla"})", 400, R"({"error":"알 수 없는 작업입니다."})"},
      {R"({"action":"mod-toggle","id":"vanilla","item":"x.jar"})", 400,
       R"({"error":"Ulvo 클라이언트 또는 Fabric 프로필에서 모드를 관리해 주세요."})"},
      {R"({"action":"mod-install","id":"quick-forge-1.20.1"})", 400,
       R"({"error":"Ulvo 클라이언트 또는 Fabric 프로필에서 모드를 관리해 주세요."})"},
      {R"({"action":"create","name":"a","game":"1.13.1","kind":"client","ram":4})", 400,
       R"({"error":"바닐라, Fabric 또는 Forge를 선택해 주세요."})"},
      {R"({"action":"server-delete","item":"none"})", 400, R"({"error":"서버를 찾지 못했어요."})"},
  };
  for (const auto& testCase : cases) {
    auto response = post(testCase.body);
    EXPECT_EQ(response.status, testCase.status) << testCase.body;
    EXPECT_EQ(response.body, testCase.reply + "\n") << testCase.body;
  }
}

// In the third body an object with a real action follows the null. Only the first JSON value
// counts, so this must not quit the launcher.
TEST_F(Actions, ABodyThatIsNoActionObjectIsRefusedBeforeAnyLookUp) {
  // Refused as a request, never as a missing profile: nothing in these names an action.
  for (std::string body : {"null", " null ", "null {\"action\":\"quit\"}", "true", "\"quit\"", "0"}) {
    auto response = post(body);
    EXPECT_EQ(response.status, 400) << body;
    EXPECT_EQ(response.body, "{\"error\":\"요청 형식이 올바르지 않습니다.\"}\n") << body;
  }
}

TEST_F(Actions, TheOfficialDownloadPageOpensInTheBrowserOrReportsWhyNot) {
  std::vector<std::string> opened;
  bool works = true;
  // Stands in for the system's browser. The address is recorded before the outcome is decided, so
  // the failing call leaves an entry as well and two are expected at the end. The lambda refers to
  // locals of this test, so nothing may call it after the test returns.
  test.owner.openBrowser = [&](const std::string& url) -> status {
    opened.push_back(url);
    if (!works) return fail("Windows에서 해당 항목을 열지 못했습니다.");
    return ok;
  };
  EXPECT_EQ(post(R"({"action":"download-official"})").body,
            "{\"message\":\"공식 다운로드 페이지를 열었어요.\"}\n");
  works = false;
  EXPECT_EQ(post(R"({"action":"download-official"})").body,
            "{\"error\":\"Windows에서 해당 항목을 열지 못했습니다.\"}\n");
  EXPECT_EQ(opened, (std::vector<std::string>(2, "https://www.minecraft.net/download")));
}

// The page's GPU switch: each answer says what now holds, the file keeps it, and the state the
// page draws from shows it. A damaged file is replaced by the player's choice.
TEST_F(Actions, TheGPUPreferenceIsStoredAndShownInTheState) {
  // Reads the setting the way the page does, through the state route. An unreadable reply gives a
  // null value, which fails the caller's comparison instead of crashing.
  auto shown = [&] {
    auto state = test.handler->handle(test.request("GET", "/api/state"));
    auto parsed = parseJSON(state.body);
    EXPECT_TRUE(parsed) << state.body;
    return parsed ? (*parsed)["settings"]["HighPerformanceGPU"] : jsonValue();
  };
  // Nothing has been saved in the new folder yet, so this is the default.
  EXPECT_EQ(shown(), true);
  struct switchCase {
    std::string body;
    std::string reply;
    bool stored;
  };
  // The last row leaves out "enabled", which counts as false. It follows the row that stores true,
  // so the stored value really has to change for it to pass.
  const std::vector<switchCase> cases{
      {R"({"action":"gpu-preference","enabled":false})",
       "{\"message\":\"GPU 선택을 Windows 그래픽 설정에 맡길게요.\"}\n", false},
      {R"({"action":"gpu-preference","enabled":true})",
       "{\"message\":\"게임을 고성능 GPU로 실행하도록 설정했어요.\"}\n", true},
      {R"({"action":"gpu-preference"})", "{\"message\":\"GPU 선택을 Windows 그래픽 설정에 맡길게요.\"}\n",
       false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(post(c.body).body, c.reply) << c.body;
    EXPECT_EQ(readLauncherSettings(test.owner.paths()).value().HighPerformanceGPU, c.stored) << c.body;
    EXPECT_EQ(shown(), c.stored) << c.body;
  }
  // A lone brace is not valid JSON. The state then shows the default instead of failing, and the
  // next action has to write a whole file again, not stop at the damaged one.
  writeBytes(test.owner.paths().settingsFile(), "{");
  EXPECT_EQ(shown(), true);
  EXPECT_EQ(post(R"({"action":"gpu-preference","enabled":false})").body,
            "{\"message\":\"GPU 선택을 Windows 그래픽 설정에 맡길게요.\"}\n");
  EXPECT_EQ(shown(), false);
}

TEST_F(Actions, CreateAndSaveAServerThroughTheRoute) {
  auto created = post(R"({"action":"create","name":"테스트","game":"1.20.1","kind":"fabric","ram":4})");
  ASSERT_EQ(created.status, 200) << created.body;
  auto reply = parseJSON(created.body);
  ASSERT_TRUE(reply && reply->is_object()) << created.body;
  // The id is made by the launcher, so the test takes it from the reply and checks only its
  // prefix.
  std::string id = (*reply)["id"];
  EXPECT_TRUE(id.starts_with("custom-")) << id;
  // The reply is a map, so its keys come out sorted.
  EXPECT_EQ(created.body, "{\"id\":\"" + id + "\",\"message\":\"프로필을 만들었어요.\"}\n");
  auto saved =
      post(R"({"action":"server-save","name":"서버","address":"localhost:25565","id":")" + id + "\"}");
  EXPECT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ(saved.body, "{\"message\":\"서버 목록을 저장했어요.\"}\n");
}

// Runs in three steps: set up a profile and a server, hold a job open on that profile while the
// table is posted, then let the job finish.
TEST_F(Actions, WhileAJobRunsItsGuardsRefuseTheActionsItRulesOut) {
  auto created = post(R"({"action":"create","name":"야생","game":"1.20.1","kind":"fabric","ram":4})");
  ASSERT_EQ(created.status, 200) << created.body;
  const std::string busy = parseJSON(created.body).value()["id"];
  // The server belongs to the busy profile. The server-official row below names only the server,
  // so its guard has to find the profile through it.
  ASSERT_EQ(
      post(R"({"action":"server-save","name":"서버","address":"play.example.com","id":")" + busy + "\"}")
          .status,
      200);
  auto state = test.handler->handle(test.request("GET", "/api/state"));
  const std::string server = parseJSON(state.body).value()["servers"][0]["id"].get<std::string>();

  // The job waits on this future, which keeps the launcher busy for exactly as long as the table
  // needs, without sleeping.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  ASSERT_TRUE(test.owner.game.begin(busy, [&](const jobContext&) {
    released.wait();
    test.owner.game.finish(phases::ready, "done");
  }));

  const std::string profileBusy = "이 프로필의 게임 또는 설치가 끝난 뒤 다시 시도해 주세요.";
  struct guardCase {
    std::string body;
    std::string refusal;
  };
  // The rows fall into groups: some actions wait for a job on any profile, as the import for
  // vanilla shows, while others are refused only for the profile that is busy. Install is refused
  // for both, since a second job cannot start beside the first.
  const std::vector<guardCase> cases{
      // No job at all: these wait for any job, whatever profile they name.
      {R"({"action":"quit"})", "게임 또는 다운로드가 끝난 뒤 런처를 닫아 주세요."},
      {R"({"action":"account-logout"})", "게임을 닫은 뒤 계정 연결을 해제해 주세요."},
      {R"({"action":"import-local-game","id":"vanilla"})", "게임을 종료하고 다시 시도해 주세요."},
      {R"({"action":"update-install"})", "게임 또는 다운로드가 끝난 뒤 업데이트해 주세요."},
      // The busy profile's own changes.
      {R"({"action":"crash-analyze","id":")" + busy + "\"}", "게임을 종료한 뒤 분석해 주세요."},
      {R"({"action":"official-prepare","id":")" + busy + "\"}", profileBusy},
      {R"({"action":"official-play","id":")" + busy + "\"}", profileBusy},
      {R"({"action":"server-official","item":")" + server + "\"}", profileBusy},
      {R"({"action":"mod-toggle","id":")" + busy + R"(","item":"x.jar","enabled":true})", profileBusy},
      {R"({"action":"mod-install","id":")" + busy + R"(","item":"modmenu"})", profileBusy},
      {R"({"action":"mod-update","id":")" + busy + R"(","item":"sodium"})", profileBusy},
      {R"({"action":"mod-updates","id":")" + busy + "\"}", profileBusy},
      {R"({"action":"mod-rollback","id":")" + busy + R"(","item":"sodium"})", profileBusy},
      {R"({"action":"mod-discover-install","id":")" + busy + R"(","item":"AANobbMI"})", profileBusy},
      {R"({"action":"mod-discover-install","id":")" + busy +
           R"(","item":"AANobbMI","projectType":"resourcepack"})",
       profileBusy},
      {R"({"action":"install","id":")" + busy + "\"}", "다른 게임 또는 다운로드가 진행 중이에요."},
      {R"({"action":"install","id":"vanilla"})", "다른 게임 또는 다운로드가 진행 중이에요."},
  };
  for (const auto& testCase : cases) {
    auto response = post(testCase.body);
    EXPECT_EQ(response.status, 400) << testCase.body;
    EXPECT_EQ(response.body, "{\"error\":\"" + testCase.refusal + "\"}\n") << testCase.body;
  }
  // The replies alone do not prove that nothing happened: the refused quit must not have closed
  // the stop signal, nor a refused install have replaced the running job.
  EXPECT_FALSE(test.stop->closed());
  EXPECT_EQ(test.owner.game.view().Profile, busy);
  // The guard of a profile's changes is that profile's alone.
  EXPECT_EQ(post(R"({"action":"crash-analyze","id":"vanilla"})").body.find("게임을 종료한 뒤"),
            std::string::npos);

  // The job uses the future and the fixture by reference, so the test must not return while it
  // still runs.
  release.set_value();
  while (test.owner.game.busy()) std::this_thread::yield();
}

}  // namespace
}  // namespace kestro
