/*
 * Drives the device-code sign-in from the request for a code to the stored account, with fake
 * HTTPS services answering in Microsoft's place. A test scripts the poll answers in
 * services.devicePolls, starts the sign-in with a pause function of its choice, and judges the
 * outcome by the status view, the requests the fake received and the data folder. Starting returns
 * while the polling still goes on, so the script must be set first and results are read only after
 * the wait has ended. The fixture's mutex guards the lists that the callbacks fill.
 */
#include "account/device_login.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "account/account_store.h"
#include "account/browser_login.h"
#include "base/files.h"
#include "fakes/fake_microsoft.h"
#include "fakes/https_fake.h"
#include "test_folder.h"
#include "test_launcher.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string deviceIdentityHost = "login.microsoftonline.com";
const std::string deviceTokenPath = "/consumers/oauth2/v2.0/token";
// Holds the whole answer body, closing newline included, because the tests compare bodies exactly.
const std::string deviceCodeAnswer =
    "{\"message\":\"로그인 코드를 받았어요. 안내된 주소에서 코드를 입력해 주세요.\"}\n";

class DeviceLogin : public ::testing::Test {
 protected:
  DeviceLogin() {
    // Keeps the address and reports success, so no real browser opens during a test.
    test.owner.openBrowser = [this](const std::string& url) -> status {
      std::lock_guard lock(mutex);
      opened.push_back(url);
      return ok;
    };
  }

  // Built from the launcher's own account state, so whatever a sign-in changes through it shows up
  // in account().
  accountHost host() { return accountHost{test.owner.account, *test.owner.http, test.owner.paths()}; }

  // Notes each interval the sign-in would wait and goes on at once, unless the sign-in ended.
  devicePause notePause() {
    // The interval is noted before the context is asked, so a wait that finds the sign-in ended
    // still leaves its entry. Handing back the context's error is how the polling learns of a
    // cancel or a passed deadline.
    return [this](const jobContext& context, std::chrono::seconds interval) -> status {
      {
        std::lock_guard lock(mutex);
        pauses.push_back(interval);
      }
      if (auto ended = context.err()) return std::unexpected(*ended);
      return ok;
    };
  }

  // Returns a copy made under the lock, so a test can compare it without holding the mutex.
  std::vector<std::chrono::seconds> notedPauses() {
    std::lock_guard lock(mutex);
    return pauses;
  }

  // Goes through the handler to see what the page would see, not the state behind it.
  jsonValue account() {
    return parseJSON(test.handler->handle(test.request("GET", "/api/status")).body).value()["account"];
  }

  // Waits until no sign-in waits any more, then returns the account view.
  jsonValue waitForSignInEnd() {
    // The deadline keeps a stuck sign-in from hanging the run. When it passes, the view comes back
    // with its device still set, and the caller's own expectations report the failure.
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!account()["device"].is_null() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(10ms);
    return account();
  }

  // Declaration order matters: services is built on fake, and test needs both the folder's path
  // and the fake's settings, so all three come before it.
  testFolder data;
  httpsFake fake;
  fakeMicrosoft services{fake};
  testLauncher test{data.path(), fake.settings()};
  std::mutex mutex;
  std::vector<std::chrono::seconds> pauses;
  std::vector<std::string> opened;
};

TEST_F(DeviceLogin, TheCodeIsShownAndTheSignInFinishesAfterPendingAndSlowDown) {
  // Once these two answers are used up, the next poll is granted and the sign-in can finish.
  services.devicePolls = {"authorization_pending", "slow_down"};
  auto started = startDeviceLogin(host(), testApplicationID, notePause());
  ASSERT_TRUE(started) << started.error().text;

  auto ended = waitForSignInEnd();
  EXPECT_EQ(ended["name"], "Steve") << ended.dump();
  EXPECT_EQ(ended["error"], "");
  EXPECT_FALSE(ended.contains("explanation"));

  // The interval before every request, five seconds longer after slow_down.
  EXPECT_EQ(notedPauses(), (std::vector<std::chrono::seconds>{5s, 5s, 10s}));
  // Two scripted answers and the granted one make three requests, one for each noted pause.
  EXPECT_EQ(fake.calls(deviceIdentityHost, deviceTokenPath, "POST"), 3);
  for (const auto& request : fake.received()) {
    if (request.path != deviceTokenPath) continue;
    auto form = decodeForm(request.body);
    EXPECT_EQ(form["grant_type"], "urn:ietf:params:oauth:grant-type:device_code");
    EXPECT_EQ(form["client_id"], testApplicationID);
  }

  // The account is stored as any sign-in stores it.
  testLauncher again{data.path()};
  // A second launcher on the same folder starts without the first one's memory, so the name and
  // refresh token must come from disk.
  readAccount(again.owner.account, again.owner.paths());
  EXPECT_EQ(again.owner.account.current.Name, "Steve");
  EXPECT_FALSE(again.owner.account.current.Refresh.empty());
}

TEST_F(DeviceLogin, TheViewWhileWaitingCarriesTheCodeAndTheAddressAndNeverTheDeviceCode) {
  // Pending for as long as the test looks.
  services.devicePolls.assign(1000000, "authorization_pending");
  // Real polls happen while the test looks, only faster: at 20 ms each, a million pending answers
  // last over five hours. Sleeping through the context passes its status on to the polling.
  auto slowPause = [](const jobContext& context, std::chrono::seconds) { return context.sleep(20ms); };
  auto started = startDeviceLogin(host(), testApplicationID, slowPause);
  ASSERT_TRUE(started) << started.error().text;
  auto waiting = account();
  ASSERT_TRUE(waiting["device"].is_object()) << waiting.dump();
  EXPECT_EQ(waiting["device"]["code"], fakeMicrosoft::deviceUserCode);
  EXPECT_EQ(waiting["device"]["address"], fakeMicrosoft::deviceAddress);
  auto expires = parseRFC3339(waiting["device"]["expires"].get<std::string>());
  ASSERT_TRUE(expires);
  // Only a lower bound is possible, since some of the lifetime has gone by the time the view is
  // read.
  EXPECT_GT(*expires - std::chrono::system_clock::now(), 890s);
  // Searches the raw text of the answer, so the code would be found under any key.
  EXPECT_FALSE(test.handler->handle(test.request("GET", "/api/state")).body.contains("fake-device-code"));

  // The browser button opens the address; another sign-in waits its turn.
  EXPECT_EQ(test.postAction(R"({"action":"account-open"})").body,
            "{\"message\":\"Microsoft 로그인 페이지를 열었어요.\"}\n");
  EXPECT_EQ(opened, (std::vector<std::string>{fakeMicrosoft::deviceAddress}));
  EXPECT_EQ(test.postAction(R"({"action":"account-login"})").body,
            "{\"error\":\"로그아웃하거나 진행 중인 로그인을 취소한 뒤 다시 시도해 주세요.\"}\n");

  // The page's cancel ends the wait and signs nobody out; a second code then waits as before.
  EXPECT_EQ(test.postAction(R"({"action":"account-cancel"})").body,
            "{\"message\":\"로그인을 취소했어요.\"}\n");
  // Read without waiting: the sign-in must be gone from the view by the time the cancel is
  // answered.
  EXPECT_TRUE(account()["device"].is_null());
  ASSERT_TRUE(startDeviceLogin(host(), testApplicationID, slowPause));
  EXPECT_EQ(account()["device"]["code"], fakeMicrosoft::deviceUserCode);

  // Signing out cancels it without an error.
  EXPECT_EQ(test.postAction(R"({"action":"account-logout"})").body,
            "{\"message\":\"계정 연결을 해제했어요.\"}\n");
  // Comparing the whole object also proves that no explanation is left behind, while the
  // application ID outlives the sign-out.
  EXPECT_EQ(account(), (jsonValue{{"accounts", jsonValue::array()},
                                  {"clientId", testApplicationID},
                                  {"device", nullptr},
                                  {"error", ""},
                                  {"name", ""}}));
}

TEST_F(DeviceLogin, ExpiredAndDeclinedCodesEndWithTheirSentences) {
  // The error is expected twice, as the view's error and as the explanation's detail. With
  // offersTheCodeAgain false, the deviceCode key must be absent, not merely false.
  struct endingCase {
    std::vector<std::string> polls;
    std::string error;
    std::string cause;
    bool offersTheCodeAgain;
  };
  const std::vector<endingCase> cases{
      {{"authorization_pending", "expired_token"},
       "로그인 코드의 유효 시간이 지났어요. 코드로 다시 로그인해 주세요.",
       "로그인 코드를 입력하기 전에 코드의 유효 시간이 지났어요.",
       true},
      {{"slow_down", "authorization_declined"},
       "Microsoft 로그인 페이지에서 로그인을 거절했어요.",
       "Microsoft 로그인 페이지에서 로그인이 취소됐거나 거절됐어요.",
       false},
  };
  // Both cases share one launcher, so the second start also shows that a failed sign-in does not
  // block the next.
  for (const auto& testCase : cases) {
    services.devicePolls = testCase.polls;
    ASSERT_TRUE(startDeviceLogin(host(), testApplicationID, notePause()));
    auto ended = waitForSignInEnd();
    EXPECT_EQ(ended["error"], testCase.error) << ended.dump();
    EXPECT_EQ(ended["name"], "");
    EXPECT_EQ(ended["explanation"]["cause"], testCase.cause);
    EXPECT_EQ(ended["explanation"]["detail"], testCase.error);
    EXPECT_EQ(ended["explanation"].contains("deviceCode"), testCase.offersTheCodeAgain);
  }
  EXPECT_FALSE(fs::exists(data.path() / "account.bin"));
}

TEST_F(DeviceLogin, ACodeThatRunsOutWhileThePlayerIsAwayEndsAsExpired) {
  deviceLogin login;
  login.deviceCode = "unknown";
  login.clientID = testApplicationID;
  // The deadline is the code's lifetime; here it has passed before the first request.
  auto ran =
      pollDeviceToken(*test.owner.http, jobContext().withTimeout(-1s), login,
                      [](const jobContext& context, std::chrono::seconds) { return context.sleep(0s); });
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error().text, "로그인 코드의 유효 시간이 지났어요. 코드로 다시 로그인해 주세요.");
  EXPECT_EQ(explainSignInFailure(ran.error()).deviceCode, true);
  EXPECT_EQ(fake.calls(deviceIdentityHost, deviceTokenPath, "POST"), 0);
}

TEST_F(DeviceLogin, TheChoiceOfTheCodeReplacesAWaitingBrowserSignIn) {
  test.owner.openBrowser = [](const std::string&) -> status { return ok; };
  ASSERT_EQ(
      test.postAction(jsonValue{{"action", "account-login"}, {"clientId", testApplicationID}}.dump()).body,
      "{\"message\":\"브라우저에서 Microsoft 로그인 페이지를 열었어요.\"}\n");
  // A browser sign-in fills the same device object but without a code, which is how the view tells
  // the two kinds apart.
  ASSERT_TRUE(account()["device"].is_object());
  EXPECT_FALSE(account()["device"].contains("code"));

  // Through the action table, as the page asks for it; the real pause waits Microsoft's interval.
  EXPECT_EQ(test.postAction(R"({"action":"account-device"})").body, deviceCodeAnswer);
  auto waiting = account();
  EXPECT_EQ(waiting["device"]["code"], fakeMicrosoft::deviceUserCode) << waiting.dump();
  EXPECT_EQ(waiting["error"], "");
  // Ends the sign-in, which would otherwise still be waiting out its real interval when the
  // fixture is torn down.
  ASSERT_TRUE(logout(test.owner.account, test.owner.paths()));
}

TEST_F(DeviceLogin, ARefusedCodeRequestStartsNothing) {
  struct refusalCase {
    std::string name;
    fakeResponse response;
    std::string message;
  };
  // The message carries the status of the answer, so even HTTP 200 can appear in a refusal. The
  // address is checked too, because account-open hands it to openBrowser, where a file: address
  // has no place.
  const std::vector<refusalCase> cases{
      {"an application the service does not know",
       {400, R"({"error":"invalid_client","error_description":"AADSTS700016"})", {}},
       "Microsoft에서 로그인 코드를 받지 못했어요 (HTTP 400)."},
      {"an answer without a code",
       {200, R"({"device_code":"d","verification_uri":"https://x.example"})", {}},
       "Microsoft에서 로그인 코드를 받지 못했어요 (HTTP 200)."},
      {"an address that is not a web page",
       {200, R"({"device_code":"d","user_code":"U","verification_uri":"file:///etc/passwd"})", {}},
       "Microsoft에서 로그인 코드를 받지 못했어요 (HTTP 200)."},
  };
  for (const auto& testCase : cases) {
    fake.serve(deviceIdentityHost, "/consumers/oauth2/v2.0/devicecode", testCase.response, "POST");
    auto refused = startDeviceLogin(host(), testApplicationID, notePause());
    ASSERT_FALSE(refused) << testCase.name;
    EXPECT_EQ(refused.error().text, testCase.message) << testCase.name;
    // A refusal must leave no waiting sign-in, or the next round would be turned away for that
    // reason instead.
    EXPECT_TRUE(account()["device"].is_null()) << testCase.name;
  }
  auto noApplication = startDeviceLogin(host(), "", notePause());
  ASSERT_FALSE(noApplication);
  EXPECT_EQ(noApplication.error().text,
            "Microsoft 로그인을 사용하려면 승인된 Ulvo 앱 ID를 먼저 연결해야 해요.");

  // Signed in already: the code is refused as the browser sign-in is, before anything is asked.
  const int asked = fake.calls(deviceIdentityHost, "/consumers/oauth2/v2.0/devicecode", "POST");
  {
    // A name in the current account is enough to count as signed in; no tokens are needed.
    std::lock_guard lock(test.owner.account.mu);
    test.owner.account.current.Name = "Steve";
  }
  // Called directly, startDeviceLogin turns a signed-in player away. Adding a second player goes
  // through the account-device action, as the next test does.
  auto signedIn = startDeviceLogin(host(), testApplicationID, notePause());
  ASSERT_FALSE(signedIn);
  EXPECT_EQ(signedIn.error().text, "로그아웃하거나 진행 중인 로그인을 취소한 뒤 다시 시도해 주세요.");
  EXPECT_EQ(fake.calls(deviceIdentityHost, "/consumers/oauth2/v2.0/devicecode", "POST"), asked);
}

// A player signed in already adds another with the code, as through the browser: the new one is
// current and the first stays signed in beside it.
TEST_F(DeviceLogin, ASignedInPlayerAddsAnotherWithTheCodeAndKeepsTheFirst) {
  // With no scripted answers the first poll is granted.
  services.devicePolls.clear();
  services.deviceInterval = 1;  // the action waits the real interval before each request
  const std::string start =
      std::string(R"({"action":"account-device","clientId":")") + testApplicationID + "\"}";
  ASSERT_EQ(test.postAction(start).body, deviceCodeAnswer);
  ASSERT_EQ(waitForSignInEnd()["name"], "Steve");

  // A different player ID makes the second sign-in another account and not a renewal of the first.
  services.playerID = "fedcba9876543210fedcba9876543210";
  services.playerName = "Alex";
  ASSERT_EQ(test.postAction(start).body, deviceCodeAnswer);
  auto ended = waitForSignInEnd();
  EXPECT_EQ(ended["name"], "Alex") << ended.dump();
  std::vector<std::pair<std::string, bool>> listed;
  for (const auto& each : ended["accounts"]) listed.emplace_back(each["name"], each["current"]);
  // Sorting by name takes the view's own order out of the comparison.
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::pair<std::string, bool>>{{"Alex", true}, {"Steve", false}}));
}

}  // namespace
}  // namespace kestro
