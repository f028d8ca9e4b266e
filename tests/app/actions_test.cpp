/*
 * Sends action bodies through the launcher's own request handler and compares the complete
 * replies, so decoding, dispatch and error wrapping are tested together. Each test starts with an
 * empty data folder and a new launcher. Failures come back as status 400 with an "error" text,
 * successes as 200 with a "message", and both end in a newline.
 */
#include "app/actions.h"

#include <gtest/gtest.h>

#include "app/api_server.h"
#include "test_folder.h"
#include "test_launcher.h"

namespace kestro {
namespace {

class Actions : public ::testing::Test {
 protected:
  serverResponse post(std::string body) {
    serverRequest request = test.request("POST", "/api/action");
    request.readBody = [body](std::uint64_t limit) -> result<std::string> {
      // Gives out up to one byte more than the limit, which lets the reader tell a body that is
      // too long from one that just fits.
      return body.substr(0, limit + 1);
    };
    return test.handler->handle(request);
  }

  testFolder data;
  testLauncher test{data.path()};
};

TEST_F(Actions, TheProfileIsLookedUpBeforeTheNameAndGuardsComeFirst) {
  struct dispatchCase {
    std::string body;
    int status;
    std::string reply;
  };
  // The first two rows fix the order: with an unknown profile the same nonsense action is reported
  // as a missing profile, with a known one as an unknown action. The create and server-delete rows
  // name no profile and must still get as far as their own checks.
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
  test.owner.openBrowser = [&](const std::string& url) -> status {
    // Recorded before the failure is decided, so the list counts attempts: two in the end, one of
    // them failed.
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

TEST_F(Actions, CreateAndSaveAServerThroughTheRoute) {
  auto created = post(R"({"action":"create","name":"테스트","game":"1.20.1","kind":"fabric","ram":4})");
  ASSERT_EQ(created.status, 200) << created.body;
  auto reply = parseJSON(created.body);
  ASSERT_TRUE(reply && reply->is_object()) << created.body;
  // The id is generated, so the expected reply is built from it. The server saved below refers to
  // this profile, which must exist first.
  std::string id = (*reply)["id"];
  EXPECT_TRUE(id.starts_with("custom-")) << id;
  // The reply is a map, so its keys come out sorted.
  EXPECT_EQ(created.body, "{\"id\":\"" + id + "\",\"message\":\"프로필을 만들었어요.\"}\n");
  auto saved =
      post(R"({"action":"server-save","name":"서버","address":"localhost:25565","id":")" + id + "\"}");
  EXPECT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ(saved.body, "{\"message\":\"서버 목록을 저장했어요.\"}\n");
}

}  // namespace
}  // namespace kestro
