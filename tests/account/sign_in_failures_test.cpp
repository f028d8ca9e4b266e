/*
 * Drives the Microsoft, Xbox and Minecraft sign-in against fake HTTPS services and checks the
 * Korean explanation a player gets for each failure. The table tests replace one service answer,
 * run the whole exchange, and pass the resulting error to explainSignInFailure, whose cause, link
 * and detail are compared with the row. Other tests build an error by hand or call identityRequest
 * directly, where no service answer is needed. The last fixture starts from an account that is
 * already signed in but expired, and follows a failed renewal from gameCredentials into the
 * account state and out through accountView.
 */
#include "account/sign_in_failures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "account/account_store.h"
#include "account/game_credentials.h"
#include "account/identity_exchange.h"
#include "base/files.h"
#include "fakes/fake_microsoft.h"
#include "fakes/https_fake.h"
#include "test_folder.h"
#include "test_launcher.h"

namespace kestro {
namespace {

using namespace std::chrono_literals;

const std::string failingUserHost = "user.auth.xboxlive.com", failingXstsHost = "xsts.auth.xboxlive.com",
                  failingMinecraftHost = "api.minecraftservices.com";

// An HTTP date as the services write it, this far from now.
std::string httpDate(std::chrono::system_clock::duration fromNow) {
  using namespace std::chrono;
  // Indexed by weekday::c_encoding, which counts from Sunday as 0, so Sunday has to stay first.
  // The names are spelled out here so that the date does not follow the machine's locale.
  static constexpr const char* dayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* monthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Rounding down to whole seconds first leaves hh_mm_ss without a fraction, and rounding that
  // down to days splits off the time of day. The epoch itself would give day code 4 and the text
  // "Thu, 01 Jan 1970 00:00:00 GMT".
  const auto moment = floor<seconds>(system_clock::now() + fromNow);
  const auto day = floor<days>(moment);
  const year_month_day date{day};
  const hh_mm_ss time{moment - day};
  char text[64];
  // Day, hour, minute and second are padded to two digits, as the HTTP date format requires. With
  // a four-digit year the text is 29 characters, well inside the buffer. Months count from 1 in
  // the calendar type, hence the subtraction for the table.
  std::snprintf(text, sizeof text, "%s, %02u %s %d %02d:%02d:%02d GMT", dayNames[weekday{day}.c_encoding()],
                static_cast<unsigned>(date.day()), monthNames[static_cast<unsigned>(date.month()) - 1],
                static_cast<int>(date.year()), static_cast<int>(time.hours().count()),
                static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()));
  return text;
}

// Xbox's refusal as the XSTS service words it.
fakeResponse xstsRefusal(std::int64_t xerr) {
  // The number travels in the XErr field of the JSON body, while the status is a plain 401. The
  // header list stays empty, so the case sets no Date that could point to a wrong clock instead.
  return {
      401,
      jsonValue{
          {"Identity", "0"}, {"XErr", xerr}, {"Message", ""}, {"Redirect", "https://start.ui.xboxlive.com/"}}
          .dump(),
      {}};
}

// This is the technical text of the error, not the explanation. It has to match the exchange's
// wording exactly, because expectExplained compares whole strings. A reply without an XErr is
// reported with the number 0, as the tables further down show.
std::string xstsDetail(std::int64_t xerr) {
  return "Xbox에서 이 계정의 Minecraft 연결을 승인하지 않았어요 (HTTP 401, Xbox " + std::to_string(xerr) +
         ").";
}

// Keeps the fake network, the services on it and a client that talks to them. Declaration order
// matters: the services and the client are both built from the fake, so it has to come first and
// is destroyed last.
class SignInFailures : public ::testing::Test {
 protected:
  // Starts after the Microsoft step, with an access token freshly issued by the current services
  // object. A test therefore has to install its failing answer before calling this, and gets the
  // failure of whichever later step meets that answer.
  result<gameAccount> exchange() {
    return exchangeMinecraft(client, {}, testApplicationID, services->issueAccessToken(),
                             "microsoft-refresh");
  }

  httpsFake fake;
  // Held by pointer so that a table test can build a new set for each row. That puts the normal
  // answers back; otherwise the failure of an earlier step would still be in place and hide the
  // one the next row is about.
  std::unique_ptr<fakeMicrosoft> services = std::make_unique<fakeMicrosoft>(fake);
  // The retries' pauses are short here; their lengths are tested with the requests themselves.
  static httpSettings quickRetries(httpSettings settings) {
    // Rows with 429 or 503 go through the client's retries, so without this the table would spend
    // its time waiting.
    settings.retryPause = 5ms;
    return settings;
  }
  httpClient client{quickRetries(fake.settings())};
};

// One row serves as both input and expectation: host, path, method and response say which answer
// to replace, the rest what the player should see. The Xbox number test and the refused connection
// leave the request part blank, since expectExplained does not read it.
struct explanationCase {
  std::string name;
  std::string host;
  std::string path;
  std::string method;
  fakeResponse response;
  std::string cause;
  std::string link;
  std::string detail;
};

// The detail is compared twice, once in the error and once in the explanation, so explaining a
// failure must hand its text on unchanged. The remedy is checked only for its polite sentence
// ending, which leaves its wording free to change.
void expectExplained(const error& failure, const explanationCase& expected) {
  const signInExplanation explained = explainSignInFailure(failure);
  EXPECT_EQ(failure.text, expected.detail) << expected.name;
  EXPECT_EQ(explained.cause, expected.cause) << expected.name;
  EXPECT_EQ(explained.link, expected.link) << expected.name;
  EXPECT_EQ(explained.detail, expected.detail) << expected.name;
  // Every explanation says what to do, as a sentence of the page's.
  EXPECT_TRUE(explained.remedy.ends_with("요.")) << expected.name << ": " << explained.remedy;
}

TEST_F(SignInFailures, EveryXboxRefusalIsExplainedWithWhereToFixIt) {
  const std::string xboxAccount = "https://account.xbox.com/",
                    family = "https://account.microsoft.com/family/",
                    enforcement = "https://enforcement.xbox.com/";
  struct xboxCase {
    // These numbers do not fit a signed 32-bit integer: 2148916227 is above 2147483647. They need
    // the wider type all the way from the JSON to the text.
    std::int64_t xerr;
    std::string cause;
    std::string link;
  };
  const std::vector<xboxCase> cases{
      {2148916227, "이 계정은 Xbox 커뮤니티 규정 위반으로 Xbox 서비스 이용이 제한됐어요.", enforcement},
      {2148916228, "이 계정이나 이 기기의 Xbox 서비스 이용이 제한됐어요.", enforcement},
      {2148916229, "보호자 설정이 이 계정의 온라인 플레이를 막고 있어요.", family},
      {2148916232, "Microsoft 계정의 결제 정보를 새로 확인해야 Xbox 서비스를 쓸 수 있어요.",
       "https://account.microsoft.com/"},
      {2148916233, "이 Microsoft 계정에는 아직 Xbox 프로필이 없어요.", "https://www.xbox.com/live"},
      {2148916234, "이 계정은 아직 Xbox 이용 약관에 동의하지 않았어요.", xboxAccount},
      {2148916235, "이 계정의 국가/지역에서는 Xbox Live를 쓸 수 없어요.",
       "https://account.microsoft.com/profile/"},
      {2148916236, "이 계정은 Xbox 본인인증(성인 인증)을 마쳐야 로그인할 수 있어요.", xboxAccount},
      {2148916237, "이 계정은 Xbox 본인인증(나이 확인)을 마치지 않아 지금은 로그인할 수 없어요.",
       xboxAccount},
      {2148916238, "만 18세 미만 계정은 Microsoft 가족 그룹에 들어 있어야 로그인할 수 있어요.", family},
      {2148916239, "Xbox가 이 계정의 정보를 새로 확인해 달라고 해요.", xboxAccount},
      {2148916240, "Xbox가 이 계정의 정보를 새로 확인해 달라고 해요.", xboxAccount},
      {2148916243, "이 계정의 Xbox 게이머태그를 바꿔야 로그인할 수 있어요.", xboxAccount},
      // A number we do not know is named in a general sentence.
      {2148916255, "Xbox가 이 계정의 로그인을 거절했어요 (Xbox 오류 2148916255).", xboxAccount},
  };
  for (const auto& testCase : cases) {
    // A new set of services first, then the refusal on top. In the other order the normal XSTS
    // answer would replace the refusal and the exchange would succeed.
    services = std::make_unique<fakeMicrosoft>(fake);
    fake.serve(failingXstsHost, "/xsts/authorize", xstsRefusal(testCase.xerr), "POST");
    auto refused = exchange();
    ASSERT_FALSE(refused) << testCase.xerr;
    expectExplained(refused.error(), {std::to_string(testCase.xerr),
                                      failingXstsHost,
                                      "",
                                      "",
                                      {},
                                      testCase.cause,
                                      testCase.link,
                                      xstsDetail(testCase.xerr)});
  }
  // The two verification numbers tell a Korean player about the identity verification.
  for (std::int64_t xerr : {2148916236, 2148916237}) {
    // No request is needed here: xboxReason turns the number into the reason that
    // explainSignInFailure looks up. The remedy is searched directly because the table above does
    // not cover its wording.
    error failure = signInError(xstsDetail(xerr), xboxReason(xerr));
    EXPECT_TRUE(explainSignInFailure(failure).remedy.contains("본인인증")) << xerr;
  }
}

TEST_F(SignInFailures, ServiceAndAccountStatesAreExplained) {
  const std::string xboxProfile =
      "Xbox 프로필에 로그인할 수 없어요. Microsoft 계정의 Xbox 프로필을 확인해 주세요.";
  const std::string noProfile =
      "Minecraft Java Edition 프로필을 찾지 못했어요. 이용 권한과 게임 프로필을 확인해 주세요.";
  const std::string statusPage = "https://support.xbox.com/xbox-live-status";
  const std::string busy = "Microsoft 로그인 서비스에 요청이 몰려 잠시 로그인이 막혔어요.";
  const std::string unreachable = "Microsoft·Xbox 로그인 서비스에 연결할 수 없어요.";
  const std::string clock = "컴퓨터의 시계가 실제 시간과 많이 달라서 Xbox가 로그인을 거절했어요.";
  const std::string login = "/authentication/login_with_xbox";
  auto tokenDetail = [](int status) {
    return "Minecraft Services에서 게임 로그인 토큰을 받지 못했어요 (HTTP " + std::to_string(status) + ").";
  };
  // The detail names the step that failed, while the cause comes from the status, the headers and
  // sometimes the body. The same user.auth detail thus appears with three causes: 429 means busy,
  // 401 with a Date three hours off means a wrong clock, and 401 with a Date one minute off is an
  // ordinary refusal. A Date of now plus 3h means the service is ahead, so our clock is behind.
  const std::vector<explanationCase> cases{
      {"Xbox busy after every retry",
       failingUserHost,
       "/user/authenticate",
       "POST",
       {429, "", {{"Retry-After", "0"}}},
       busy,
       statusPage,
       xboxProfile},
      {"Minecraft busy after every retry",
       failingMinecraftHost,
       login,
       "POST",
       {429, "", {}},
       busy,
       statusPage,
       tokenDetail(429)},
      {"XSTS failing",
       failingXstsHost,
       "/xsts/authorize",
       "POST",
       {503, "", {}},
       unreachable,
       statusPage,
       "Xbox에서 이 계정의 Minecraft 연결을 승인하지 않았어요 (HTTP 503, Xbox 0)."},
      {"profile service failing",
       failingMinecraftHost,
       "/minecraft/profile",
       "GET",
       {500, "", {}},
       unreachable,
       statusPage,
       noProfile},
      {"our clock hours behind Xbox's",
       failingUserHost,
       "/user/authenticate",
       "POST",
       {401, "", {{"Date", httpDate(3h)}}},
       clock,
       "",
       xboxProfile},
      {"our clock hours ahead of XSTS's",
       failingXstsHost,
       "/xsts/authorize",
       "POST",
       {401, "", {{"Date", httpDate(-3h)}}},
       clock,
       "",
       "Xbox에서 이 계정의 Minecraft 연결을 승인하지 않았어요 (HTTP 401, Xbox 0)."},
      {"a refusal while our clock is right",
       failingUserHost,
       "/user/authenticate",
       "POST",
       {401, "", {{"Date", httpDate(1min)}}},
       "이 Microsoft 계정으로 Xbox Live에 로그인하지 못했어요.",
       "https://www.xbox.com/live",
       xboxProfile},
      {"the application not allowed",
       failingMinecraftHost,
       login,
       "POST",
       {403,
        R"({"errorMessage":"Invalid app registration, see https://aka.ms/AppRegInfo for more information"})",
        {}},
       "Minecraft 서비스가 이 런처의 Microsoft 앱 ID를 허용하지 않았어요.",
       "https://aka.ms/AppRegInfo",
       "Minecraft Services가 이 앱 등록을 거부했어요 (403 Invalid app registration). Mojang 승인 메일과 "
       "신청한 "
       "앱 ID를 확인해 주세요."},
      {"a 403 without the words",
       failingMinecraftHost,
       login,
       "POST",
       {403, R"({"errorMessage":"Forbidden"})", {}},
       "Minecraft 서비스가 이 런처의 Microsoft 앱 ID를 허용하지 않았어요.",
       "https://aka.ms/AppRegInfo",
       tokenDetail(403)},
      {"no Java Edition profile",
       failingMinecraftHost,
       "/minecraft/profile",
       "GET",
       {404, R"({"path":"/minecraft/profile","error":"NOT_FOUND","errorMessage":"Not Found"})", {}},
       "이 Microsoft 계정에서 Minecraft: Java Edition 프로필을 찾지 못했어요.",
       "https://www.minecraft.net/msaprofile",
       noProfile},
  };
  for (const auto& testCase : cases) {
    services = std::make_unique<fakeMicrosoft>(fake);
    // Only this one answer fails; the steps before it succeed through the services just built, so
    // the exchange really reaches the step under test.
    fake.serve(testCase.host, testCase.path, testCase.response, testCase.method);
    auto refused = exchange();
    ASSERT_FALSE(refused) << testCase.name;
    expectExplained(refused.error(), testCase);
  }
}

TEST_F(SignInFailures, AServiceThatCannotBeReachedIsRetriedThenExplained) {
  oauthReply reply;
  // Calls the request function directly because the address has to be one where nothing answers.
  // Port 1 on the loopback address is expected to refuse at once, without leaving the machine.
  auto refused = identityRequest(client, {}, "https://127.0.0.1:1/token", formValues{}, "", reply);
  ASSERT_FALSE(refused);
  expectExplained(refused.error(), {"refused connection",
                                    "",
                                    "",
                                    "",
                                    {},
                                    "Microsoft·Xbox 로그인 서비스에 연결할 수 없어요.",
                                    "https://support.xbox.com/xbox-live-status",
                                    "로그인 서버 연결 실패 (127.0.0.1:1)."});
  // A cancelled request is the player's doing, not the service's, and explains nothing.
  std::stop_source stop;
  // Stopped before the request begins, so the outcome does not depend on timing or on the network.
  stop.request_stop();
  auto cancelled =
      identityRequest(client, jobContext(stop.get_token()), microsoftTokenURL(), formValues{}, "", reply);
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().reason, "");
}

TEST(SignInExplanations, AnErrorWithoutAReasonGetsTheGeneralSentenceAndKeepsItsText) {
  // makeError sets no sign-in reason, as with a file error that happens during sign-in. The lookup
  // has to fall back to a general cause with no link, and must not claim that a device code is
  // involved.
  const auto explained = explainSignInFailure(makeError("open account.bin: permission denied"));
  EXPECT_EQ(explained.cause, "Microsoft 로그인을 마치지 못했어요.");
  EXPECT_EQ(explained.detail, "open account.bin: permission denied");
  EXPECT_EQ(explained.link, "");
  EXPECT_FALSE(explained.deviceCode);
  // A wrapped error keeps its reason, so a layer that adds where it happened loses no explanation.
  const error wrapped =
      wrapError("sign-in", signInError("로그인 서버 연결 실패 (x).", signInReason::unreachable));
  // The cause is found by the reason and not by the text, which now also carries the outer layer's
  // words.
  EXPECT_EQ(explainSignInFailure(wrapped).cause, "Microsoft·Xbox 로그인 서비스에 연결할 수 없어요.");
}

// Uses a whole test launcher, because a failed renewal has to leave its explanation in the
// launcher's account state. The folder and the fake are declared before the launcher that is built
// on them, so they outlive it.
class RenewalFailures : public ::testing::Test {
 protected:
  // Stores an account whose game token ran out an hour ago, so gameCredentials cannot reuse it and
  // has to turn to the refresh token. The state is shared, so it is changed under its lock. A
  // second call replaces the account whole.
  void signIn(std::string refresh) {
    account = gameAccount{testApplicationID,
                          "fedcba9876543210fedcba9876543210",
                          "2535400000000000",
                          "Alex",
                          "old-minecraft-token",
                          std::move(refresh),
                          std::chrono::system_clock::now() - 1h};
    std::lock_guard lock(test.owner.account.mu);
    test.owner.account.clientID = testApplicationID;
    test.owner.account.current = account;
  }

  jsonValue view() { return accountView(test.owner.account); }

  testFolder data;
  httpsFake fake;
  fakeMicrosoft services{fake};
  testLauncher test{data.path(), fake.settings()};
  gameAccount account;
};

TEST_F(RenewalFailures, ARefreshTokenThatNoLongerWorksAsksForANewSignIn) {
  const std::string askAgain = "저장된 Microsoft 로그인이 만료됐거나 취소됐어요.";
  struct renewalCase {
    std::string name;
    std::string refresh;
    std::string detail;
  };
  // Both rows end in the same cause but differ in detail: the first token is sent and refused by
  // the service, while the empty one leaves nothing to renew with.
  const std::vector<renewalCase> cases{
      {"revoked", "revoked-refresh-token", "계정 연결이 만료되었어요. 로그아웃한 뒤 다시 로그인해 주세요."},
      {"none kept", "", "Microsoft 계정을 다시 연결해 주세요."},
  };
  for (const auto& testCase : cases) {
    signIn(testCase.refresh);
    auto refused = gameCredentials(accountHost{test.owner.account, *test.owner.http, test.owner.paths()}, {});
    ASSERT_FALSE(refused) << testCase.name;
    EXPECT_EQ(refused.error().text, testCase.detail) << testCase.name;
    // The account dialog says what to do; the sign-in's own error stays empty.
    auto shown = view();
    EXPECT_EQ(shown["explanation"]["cause"], askAgain) << testCase.name;
    EXPECT_EQ(shown["explanation"]["detail"], testCase.detail) << testCase.name;
    EXPECT_EQ(shown["error"], "") << testCase.name;
    // A failed renewal does not sign the player out; the account stays visible until logout.
    EXPECT_EQ(shown["name"], "Alex") << testCase.name;
  }
  // Signing out clears it.
  ASSERT_TRUE(logout(test.owner.account, test.owner.paths()));
  // The key has to be missing altogether, not present with empty text.
  EXPECT_FALSE(view().contains("explanation"));
}

}  // namespace
}  // namespace kestro
