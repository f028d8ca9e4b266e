/*
 * Tests the way from a Microsoft token to a usable Minecraft account at three levels: one identity
 * request, the whole exchange, and the renewal of a signed-in account's token. Fake HTTPS routes
 * answer in place of the Microsoft, Xbox and Minecraft services. Tests usually begin with routes
 * that work and then replace one, so the replacement has to come last. Route callbacks run while a
 * request is under way, which lets a test cancel or sign out in the middle of an exchange. Account
 * state is shared with the code under test and is touched here under its mutex.
 */
#include "account/identity_exchange.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>

#include "account/account_store.h"
#include "account/game_credentials.h"
#include "base/files.h"
#include "fakes/fake_microsoft.h"
#include "fakes/https_fake.h"
#include "test_folder.h"
#include "test_launcher.h"

namespace kestro {
namespace {

using namespace std::chrono_literals;

// Has to match the host and path that answer() routes, or the requests would miss the prepared
// answer.
const std::string tokenURL = "https://login.microsoftonline.com/consumers/oauth2/v2.0/token";

// Value takes any JSON, number or string alike, so decoding into it fails only when the body
// itself cannot be read.
struct anyAnswer {
  jsonValue Value;
  static constexpr auto jsonFields() { return std::tuple{jsonField("value", &anyAnswer::Value)}; }
};

class IdentityRequest : public ::testing::Test {
 protected:
  // Answers the token endpoint with response and keeps the request.
  void answer(fakeResponse response) {
    // The response is captured by value because the route outlives this call. Each request
    // overwrites seen, so it shows the latest one, and a further call to answer() replaces the
    // route.
    fake.route(
        "login.microsoftonline.com", "/consumers/oauth2/v2.0/token",
        [this, response](const fakeRequest& request) {
          seen = request;
          return response;
        },
        "POST");
  }

  httpsFake fake;
  // Takes its settings from fake, which therefore has to be declared first.
  httpClient client{fake.settings()};
  fakeRequest seen;
};

TEST_F(IdentityRequest, SendsFormsAndJSONWithSortedKeysAndTheFixedHeaders) {
  answer({200, R"({"access_token":"a"})", {}});
  oauthReply reply;
  // The HTTP status comes back as the result, while the decoded body goes into reply.
  auto status = identityRequest(client, {}, tokenURL,
                                formValues{{"scope", "a b"}, {"code", "x/y"}, {"client_id", "c"}}, "", reply);
  ASSERT_TRUE(status) << status.error().text;
  EXPECT_EQ(*status, 200);
  EXPECT_EQ(reply.Access, "a");
  EXPECT_EQ(seen.method, "POST");
  // The pairs went in as scope, code, client_id and come out sorted by key. Form encoding turns
  // the blank in "a b" into a plus sign and the slash in "x/y" into %2F.
  EXPECT_EQ(seen.body, "client_id=c&code=x%2Fy&scope=a+b");
  EXPECT_EQ(seen.header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(seen.header("Accept"), "application/json");
  EXPECT_EQ(seen.header("X-XBL-Contract-Version"), "1");
  // No token was passed, so no bearer header may be sent.
  EXPECT_EQ(seen.header("Authorization"), "");

  // Sorting reaches nested objects: b, a becomes a, b, and inside it d, c becomes c, d. The type
  // of the body argument alone decides between form and JSON encoding.
  jsonValue document{{"b", 1}, {"a", {{"d", 2}, {"c", jsonValue::array({3})}}}};
  ASSERT_TRUE(identityRequest(client, {}, tokenURL, document, "", reply));
  EXPECT_EQ(seen.body, R"({"a":{"c":[3],"d":2},"b":1})");
  EXPECT_EQ(seen.header("Content-Type"), "application/json");
  EXPECT_EQ(seen.header("X-XBL-Contract-Version"), "1");
}

TEST_F(IdentityRequest, WithoutABodyItIsAGetCarryingTheBearerToken) {
  fake.route("api.minecraftservices.com", "/minecraft/profile", [this](const fakeRequest& request) {
    seen = request;
    return fakeResponse{200, R"({"id":"x","name":"y"})", {}};
  });
  minecraftProfile profile;
  // std::monostate stands for "no body" and is what turns the request from a POST into a GET.
  auto status = identityRequest(client, {}, "https://api.minecraftservices.com/minecraft/profile",
                                std::monostate{}, "minecraft-token", profile);
  ASSERT_TRUE(status);
  EXPECT_EQ(seen.method, "GET");
  EXPECT_EQ(seen.body, "");
  EXPECT_EQ(seen.header("Authorization"), "Bearer minecraft-token");
  EXPECT_EQ(seen.header("Accept"), "application/json");
  EXPECT_EQ(seen.header("X-XBL-Contract-Version"), "1");
  EXPECT_EQ(profile.Name, "y");
}

TEST_F(IdentityRequest, OnlyAnUnreadable200AnswerIsAnError) {
  // The 12 is the wrapping around the text: ten characters before it and two after it. The body is
  // then exactly identityAnswerLimit bytes long.
  const std::string limitBody = "{\"value\":\"" + std::string(identityAnswerLimit - 12, 'x') + "\"}";
  ASSERT_EQ(limitBody.size(), identityAnswerLimit);
  struct answerCase {
    fakeResponse response;
    bool failsUnreadable;
  };
  // Reading stops at the limit. One blank past it does no harm, because the value was already
  // complete, but a text of identityAnswerLimit letters loses its closing quote and cannot be
  // parsed. Bodies with a status other than 200 may be empty or HTML without causing an error.
  const std::vector<answerCase> cases{
      {{200, R"({"value":1})", {}}, false},
      {{200, R"({"value":1} and then something)", {}}, false},  // one value is read, the rest left
      {{200, limitBody, {}}, false},
      {{200, limitBody + " ", {}}, false},
      {{200, "{\"value\":\"" + std::string(identityAnswerLimit, 'x') + "\"}", {}}, true},
      {{200, "<html>busy</html>", {}}, true},
      {{200, "", {}}, true},
      {{401, "", {}}, false},
      {{500, "<html>oops</html>", {}}, false},
  };
  for (const auto& testCase : cases) {
    answer(testCase.response);
    anyAnswer decoded;
    auto status = identityRequest(client, {}, tokenURL, formValues{}, "", decoded);
    if (testCase.failsUnreadable) {
      // The cases have no names, so the body size tells them apart in a failure.
      ASSERT_FALSE(status) << testCase.response.body.size();
      EXPECT_EQ(status.error().text, "로그인 서버 응답을 읽을 수 없어요.");
    } else {
      ASSERT_TRUE(status) << status.error().text;
      // A 401 or 500 is still a successful call here; judging the status is left to the caller.
      EXPECT_EQ(*status, testCase.response.status);
    }
  }
  // A value of the wrong type does not decode either.
  answer({200, R"({"expires_in":"soon"})", {}});
  // Unlike anyAnswer, this type expects a particular kind of value in expires_in, so readable JSON
  // can still fail to decode.
  oauthReply reply;
  auto wrongType = identityRequest(client, {}, tokenURL, formValues{}, "", reply);
  ASSERT_FALSE(wrongType);
  EXPECT_EQ(wrongType.error().text, "로그인 서버 응답을 읽을 수 없어요.");
}

TEST_F(IdentityRequest, ARequestThatIsNotAnsweredNamesTheHostAndKeepsItsKind) {
  oauthReply reply;
  // Connects to a loopback port on which no server is expected, so the connection fails. The
  // message keeps the port because the URL names one.
  auto refused = identityRequest(client, {}, "https://127.0.0.1:1/token", formValues{}, "", reply);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "로그인 서버 연결 실패 (127.0.0.1:1).");

  std::stop_source stop;
  // Stopped before the call, so the request meets a context that is already cancelled.
  stop.request_stop();
  auto cancelled = identityRequest(client, jobContext(stop.get_token()), tokenURL, formValues{}, "", reply);
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().text, "로그인 서버 연결 실패 (login.microsoftonline.com).");
  // The sentence is the same as for a failed connection; only the kind lets a caller tell a cancel
  // from a fault.
  EXPECT_TRUE(cancelled.error().is(errorKind::cancelled));

  // The answer would take ten seconds, so the 100 ms deadline is what ends the request.
  fake.stall("xsts.auth.xboxlive.com", "/xsts/authorize", 10s, {}, "POST");
  auto late =
      identityRequest(client, jobContext().withTimeout(100ms),
                      "https://xsts.auth.xboxlive.com/xsts/authorize", jsonValue::object(), "", reply);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().text, "로그인 서버 연결 실패 (xsts.auth.xboxlive.com).");
  EXPECT_TRUE(late.error().is(errorKind::timedOut));
}

TEST_F(IdentityRequest, ABusyOrFailingServiceIsAskedAgain) {
  httpSettings settings = fake.settings();
  // Shortens the client's own pause between tries to keep the test quick. It does not shorten a
  // Retry-After: the first case still has to wait a full second.
  settings.retryPause = 20ms;
  httpClient quick(settings);
  // calls counts the first try as well. leastFirstPause is checked only when there is a second
  // try, so it stays at zero for the cases that end after one.
  struct retryCase {
    std::string name;
    std::vector<fakeResponse> answers;
    int status;  // of the answer the caller judges
    int calls;
    std::chrono::milliseconds leastFirstPause;
  };
  // The lone 500 has to serve every try, and after identityAttempts of them the caller gets that
  // 500 as a status, not an error. A Retry-After of 3600 is given up at once, so its 429 comes
  // back after a single call.
  const std::vector<retryCase> cases{
      {"429 waits for its Retry-After",
       {{429, "", {{"Retry-After", "1"}}}, {200, R"({"access_token":"a"})", {}}},
       200,
       2,
       1000ms},
      {"503 then fine", {{503, "", {}}, {200, R"({"access_token":"a"})", {}}}, 200, 2, 20ms},
      {"500 every time", {{500, "<html>oops</html>", {}}}, 500, identityAttempts, 20ms},
      {"a Retry-After beyond our patience is not waited for",
       {{429, "", {{"Retry-After", "3600"}}}},
       429,
       1,
       0ms},
      {"a refusal is final", {{400, R"({"error":"invalid_grant"})", {}}}, 400, 1, 0ms},
  };
  for (const auto& testCase : cases) {
    fake.sequence("login.microsoftonline.com", "/consumers/oauth2/v2.0/token", testCase.answers, "POST");
    // The fake's list keeps growing over the cases, so each one counts from here. The first case
    // adds two requests, and the second therefore starts at index 2.
    const auto before = fake.received().size();
    oauthReply reply;
    auto status = identityRequest(quick, {}, tokenURL, formValues{{"client_id", "c"}}, "", reply);
    ASSERT_TRUE(status) << testCase.name << ": " << status.error().text;
    EXPECT_EQ(*status, testCase.status) << testCase.name;
    if (testCase.status == 200) EXPECT_EQ(reply.Access, "a") << testCase.name;
    const auto received = fake.received();
    // Must stop the test on a mismatch, because the lines below index into the list by the
    // expected count.
    ASSERT_EQ(received.size() - before, static_cast<std::size_t>(testCase.calls)) << testCase.name;
    // Every try is the same request; the pause between the first two is at least what was asked
    // for, measured between the fake's arrivals, which a pause on our side can only lengthen.
    for (std::size_t i = before + 1; i < received.size(); ++i)
      EXPECT_EQ(received[i].body, received[before].body);
    // With a single call there is no element at before + 1 to measure against.
    if (testCase.calls > 1)
      EXPECT_GE(received[before + 1].arrived - received[before].arrived, testCase.leastFirstPause)
          << testCase.name;
  }
}

TEST_F(IdentityRequest, CancellingDuringAPauseEndsTheRetries) {
  std::stop_source stop;
  // The stop is requested while the first answer is being made, so it is in force before any
  // retry. The 30 seconds must be a pause the client would accept; otherwise the 429 would be
  // returned as with 3600 above, and no cancel would be seen.
  fake.route(
      "login.microsoftonline.com", "/consumers/oauth2/v2.0/token",
      [&stop](const fakeRequest&) {
        stop.request_stop();
        return fakeResponse{429, "", {{"Retry-After", "30"}}};
      },
      "POST");
  oauthReply reply;
  auto cancelled = identityRequest(client, jobContext(stop.get_token()), tokenURL, formValues{}, "", reply);
  ASSERT_FALSE(cancelled);
  EXPECT_TRUE(cancelled.error().is(errorKind::cancelled));
  EXPECT_EQ(cancelled.error().text, "로그인 서버 연결 실패 (login.microsoftonline.com).");
  // One call proves that the pause ended in the cancel and not in another try.
  EXPECT_EQ(fake.calls("login.microsoftonline.com", "/consumers/oauth2/v2.0/token", "POST"), 1);
}

TEST_F(IdentityRequest, ABodyThatCannotBeEncodedIsNeverSent) {
  oauthReply reply;
  // These two bytes are not valid UTF-8, which JSON text must be, so the document cannot be
  // written out. The failure has to surface as an error before a connection is used.
  auto refused = identityRequest(client, {}, tokenURL, jsonValue{{"text", "\xff\xfe"}}, "", reply);
  EXPECT_FALSE(refused);
  EXPECT_TRUE(fake.received().empty());
}

class MinecraftExchange : public ::testing::Test {
 protected:
  // The access token is issued by the fake itself, so that its routes accept it. The refresh token
  // is not used for the exchange and should come out unchanged in the account.
  result<gameAccount> exchange() {
    return exchangeMinecraft(client, {}, testApplicationID, services->issueAccessToken(),
                             "microsoft-refresh");
  }

  httpsFake fake;
  // Held by pointer so that a test can build a new one, which sets all routes back to their
  // working answers.
  std::unique_ptr<fakeMicrosoft> services = std::make_unique<fakeMicrosoft>(fake);
  httpClient client{fake.settings()};
};

TEST_F(MinecraftExchange, TurnsMicrosoftTokensIntoTheGameAccount) {
  auto account = exchange();
  ASSERT_TRUE(account) << account.error().text;
  EXPECT_EQ(account->ClientID, testApplicationID);
  EXPECT_EQ(account->PlayerID, "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(account->XUID, "TestXboxUserId");
  EXPECT_EQ(account->Name, "Steve");
  EXPECT_EQ(account->Access, fakeMicrosoft::minecraftAccess());
  EXPECT_EQ(account->Refresh, "microsoft-refresh");
  // The token lasts a day, counted from the exchange. Measured afterwards the remainder can only
  // be smaller, so 86400 s is the ceiling, and 86370 s leaves half a minute for a slow run.
  auto lifetime = account->Expires - std::chrono::system_clock::now();
  EXPECT_GT(lifetime, 86400s - 30s);
  EXPECT_LE(lifetime, 86400s);
  // The Minecraft token reached only the Minecraft services.
  for (const auto& request : fake.received()) {
    // Only the service that issued the token may see it again; every other host is searched, in
    // the header and in the body.
    if (request.host == "api.minecraftservices.com") continue;
    EXPECT_FALSE(request.header("Authorization").contains(account->Access)) << request.host;
    EXPECT_FALSE(request.body.contains(account->Access)) << request.host;
  }
}

TEST_F(MinecraftExchange, EveryRefusalHasItsOwnMessage) {
  // Covers a refused user authentication and also a 200 answer whose token is empty.
  const std::string xboxProfile =
      "Xbox 프로필에 로그인할 수 없어요. Microsoft 계정의 Xbox 프로필을 확인해 주세요.";
  // Needs both the 403 and the registration text, in whatever case the letters are. The same text
  // with a 401, or a 403 with another text, falls back to the general token message.
  const std::string appRegistration =
      "Minecraft Services가 이 앱 등록을 거부했어요 (403 Invalid app registration). Mojang 승인 메일과 "
      "신청한 앱 "
      "ID를 확인해 주세요.";
  const std::string noProfile =
      "Minecraft Java Edition 프로필을 찾지 못했어요. 이용 권한과 게임 프로필을 확인해 주세요.";
  // The status is part of the sentence even when it is 200, as happens when the answer lacks a
  // token or the token has a lifetime of zero.
  auto token = [](int status) {
    return "Minecraft Services에서 게임 로그인 토큰을 받지 못했어요 (HTTP " + std::to_string(status) + ").";
  };
  // Builds a readable 200 answer, so a bad ID or name can be refused only for its content.
  auto profile = [](const std::string& id, const std::string& name) {
    return fakeResponse{200, jsonValue{{"id", id}, {"name", name}}.dump(), {}};
  };
  const std::string id = "0123456789abcdef0123456789abcdef";
  // The host, path and method name the one route that the case replaces, and message is what the
  // whole exchange must then report.
  struct refusalCase {
    std::string name;
    std::string host;
    std::string path;
    std::string method;
    fakeResponse response;
    std::string message;
  };
  const std::string user = "user.auth.xboxlive.com", xsts = "xsts.auth.xboxlive.com",
                    minecraft = "api.minecraftservices.com";
  const std::string login = "/authentication/login_with_xbox";
  // The cases follow the exchange from Xbox to the profile. The XErr 2148916233 lies above
  // 2147483647, the largest signed 32-bit number, so it would not survive in a 32-bit int. Names
  // of 17 characters or with a hyphen are refused, as are player IDs with dashes.
  const std::vector<refusalCase> cases{
      {"user authentication refused", user, "/user/authenticate", "POST", {400, "", {}}, xboxProfile},
      {"user authentication without a token",
       user,
       "/user/authenticate",
       "POST",
       {200, R"({"Token":"","DisplayClaims":{"xui":[{"uhs":"h"}]}})", {}},
       xboxProfile},
      {"XSTS refusal with a 64-bit XErr",
       xsts,
       "/xsts/authorize",
       "POST",
       {401, authFixture("xsts-authorize.error-XErr-2148916233.ms-mock.json"), {}},
       "Xbox에서 이 계정의 Minecraft 연결을 승인하지 않았어요 (HTTP 401, Xbox 2148916233)."},
      {"XSTS refusal without XErr",
       xsts,
       "/xsts/authorize",
       "POST",
       {401, "", {}},
       "Xbox에서 이 계정의 Minecraft 연결을 승인하지 않았어요 (HTTP 401, Xbox 0)."},
      {"XSTS token without a claim",
       xsts,
       "/xsts/authorize",
       "POST",
       {200, R"({"Token":"t","XErr":0})", {}},
       "Xbox에서 이 계정의 Minecraft 연결을 승인하지 않았어요 (HTTP 200, Xbox 0)."},
      {"invalid app registration",
       minecraft,
       login,
       "POST",
       {403,
        R"({"path":"/authentication/login_with_xbox","errorMessage":"Invalid app registration, see https://aka.ms/AppRegInfo for more information"})",
        {}},
       appRegistration},
      {"invalid app registration in capitals",
       minecraft,
       login,
       "POST",
       {403, R"({"errorMessage":"INVALID APP REGISTRATION"})", {}},
       appRegistration},
      {"another 403", minecraft, login, "POST", {403, R"({"errorMessage":"Forbidden"})", {}}, token(403)},
      {"app registration text with another status",
       minecraft,
       login,
       "POST",
       {401, R"({"errorMessage":"Invalid app registration"})", {}},
       token(401)},
      {"no access token", minecraft, login, "POST", {200, R"({"expires_in":86400})", {}}, token(200)},
      {"a token that has expired already",
       minecraft,
       login,
       "POST",
       {200, R"({"access_token":"t","expires_in":0})", {}},
       token(200)},
      {"an unreadable login answer",
       minecraft,
       login,
       "POST",
       {200, "Service Unavailable", {}},
       "로그인 서버 응답을 읽을 수 없어요."},
      {"no Java Edition profile",
       minecraft,
       "/minecraft/profile",
       "GET",
       {404, R"({"path":"/minecraft/profile","error":"NOT_FOUND","errorMessage":"Not Found"})", {}},
       noProfile},
      {"a 17-character name", minecraft, "/minecraft/profile", "GET", profile(id, std::string(17, 'a')),
       noProfile},
      {"a name with a hyphen", minecraft, "/minecraft/profile", "GET", profile(id, "Ste-ve"), noProfile},
      {"an empty name", minecraft, "/minecraft/profile", "GET", profile(id, ""), noProfile},
      {"a player id with dashes", minecraft, "/minecraft/profile", "GET",
       profile("01234567-89ab-cdef-0123-456789abcdef", "Steve"), noProfile},
  };
  for (const auto& testCase : cases) {
    services = std::make_unique<fakeMicrosoft>(fake);  // every route as it should be, then one that is not
    // Has to follow the rebuild above, which would otherwise put the working route back and let
    // the exchange succeed.
    fake.serve(testCase.host, testCase.path, testCase.response, testCase.method);
    auto refused = exchange();
    ASSERT_FALSE(refused) << testCase.name;
    EXPECT_EQ(refused.error().text, testCase.message) << testCase.name;
  }
  // A 16-character name is a name.
  services = std::make_unique<fakeMicrosoft>(fake);
  // Fourteen letters, an underscore and a digit make 16 characters, one fewer than the name
  // refused above.
  fake.serve(minecraft, "/minecraft/profile", profile(id, "Abcdefghijklmn_6"));
  EXPECT_TRUE(exchange());
}

class GameCredentials : public ::testing::Test {
 protected:
  // Signs in with the given time left on the Minecraft token; a negative value means it has
  // already run out. The member account keeps a copy for later comparison. The name is Alex while
  // the fake's profile says Steve by default, so a renewed account can be told from the old one.
  void signIn(std::chrono::system_clock::duration left, std::string refresh) {
    account = gameAccount{testApplicationID,
                          "fedcba9876543210fedcba9876543210",
                          "2535400000000000",
                          "Alex",
                          "old-minecraft-token",
                          std::move(refresh),
                          std::chrono::system_clock::now() + left};
    // As a sign-in leaves it: the application ID in the settings, the account in memory.
    ASSERT_TRUE(writeJSON(data.path() / "account-settings.json", accountSettings{testApplicationID}));
    // Held to the end of the function, so a caller can lock the same mutex again only after signIn
    // has returned.
    std::lock_guard lock(test.owner.account.mu);
    test.owner.account.clientID = testApplicationID;
    test.owner.account.current = account;
  }

  // Copies under the lock, so the caller must not already hold it.
  gameAccount current() {
    std::lock_guard lock(test.owner.account.mu);
    return test.owner.account.current;
  }

  accountHost host() { return accountHost{test.owner.account, *test.owner.http, test.owner.paths()}; }

  // Reads the folder through a fresh launcher, so the result shows what was saved and not what is
  // in memory.
  gameAccount stored() {
    testLauncher again{data.path()};
    readAccount(again.owner.account, again.owner.paths());
    return again.owner.account.current;
  }

  testFolder data;
  httpsFake fake;
  fakeMicrosoft services{fake};
  testLauncher test{data.path(), fake.settings()};
  gameAccount account;
};

TEST_F(GameCredentials, ATokenGoodForThreeMoreMinutesIsUsedAsItIs) {
  // Three minutes are enough for the token to be used, while the 90 seconds in the next test are
  // not; the limit for renewal lies between the two.
  signIn(3min, "refresh");
  auto used = gameCredentials(host(), {});
  ASSERT_TRUE(used) << used.error().text;
  EXPECT_EQ(*used, account);
  // No request at all may be made, not even to check the token.
  EXPECT_TRUE(fake.received().empty());
}

TEST_F(GameCredentials, ATokenRunningOutIn90SecondsIsRenewedAndSaved) {
  // Runs once with a service that hands out a new refresh token and once with one that does not.
  // Each round issues its own token and signs in again, so nothing carries over from the round
  // before.
  for (bool rotate : {true, false}) {
    services.rotateRefreshTokens = rotate;
    const std::string refresh = services.issueRefreshToken(testApplicationID);
    signIn(90s, refresh);
    auto renewed = gameCredentials(host(), {});
    ASSERT_TRUE(renewed) << renewed.error().text;
    EXPECT_EQ(renewed->Access, fakeMicrosoft::minecraftAccess());
    EXPECT_GT(renewed->Expires - std::chrono::system_clock::now(), 23h);
    // The name changed from Alex to Steve, so the profile was fetched again along with the token.
    EXPECT_EQ(renewed->Name, "Steve");
    // A refresh answer without a refresh token leaves the old one in use.
    if (rotate) {
      EXPECT_NE(renewed->Refresh, refresh);
    } else {
      EXPECT_EQ(renewed->Refresh, refresh);
    }
    EXPECT_EQ(current(), *renewed);
    // The returned account, the one in memory and the one on disk must all agree, or a later start
    // would go on with an outdated refresh token.
    EXPECT_EQ(stored(), *renewed);
  }
}

TEST_F(GameCredentials, RefusalsLeaveTheAccountAsItWas) {
  struct refusalCase {
    std::string name;
    std::chrono::system_clock::duration left;
    std::string refresh;
    std::string message;
  };
  // In the first case the old token still has 30 seconds left, yet it is not used as a last
  // resort.
  const std::vector<refusalCase> cases{
      {"no refresh token", 30s, "", "Microsoft 계정을 다시 연결해 주세요."},
      {"a refresh token the service no longer takes", -1h, "revoked",
       "계정 연결이 만료되었어요. 로그아웃한 뒤 다시 로그인해 주세요."},
  };
  for (const auto& testCase : cases) {
    signIn(testCase.left, testCase.refresh);
    auto refused = gameCredentials(host(), {});
    ASSERT_FALSE(refused) << testCase.name;
    EXPECT_EQ(refused.error().text, testCase.message) << testCase.name;
    // A failed renewal must not clear or half update the account, so it is compared as a whole.
    EXPECT_EQ(current(), account) << testCase.name;
  }
  // signIn writes only the settings, so this file could come only from the failed renewals.
  EXPECT_FALSE(std::filesystem::exists(data.path() / "account.bin"));

  {
    std::lock_guard lock(test.owner.account.mu);
    // An empty account counts as nobody signed in and gets the request to connect first, not the
    // one to connect again.
    test.owner.account.current = gameAccount{};
  }
  auto nobody = gameCredentials(host(), {});
  ASSERT_FALSE(nobody);
  EXPECT_EQ(nobody.error().text, "Microsoft 계정을 먼저 연결해 주세요.");
}

TEST_F(GameCredentials, ASignOutDuringTheRefreshIsNeverOverwritten) {
  // Sixty seconds are few enough to force a renewal, which is what leads into the route below.
  signIn(60s, "refresh");
  // The user signs out while the Microsoft token is being renewed.
  fake.route(
      "login.microsoftonline.com", "/consumers/oauth2/v2.0/token",
      [this](const fakeRequest&) {
        // Signs out while gameCredentials is waiting for this very answer, so the account it began
        // with is gone when the answer arrives.
        EXPECT_TRUE(logout(test.owner.account, test.owner.paths()));
        // The answer is a good one, so the renewal can be refused only because the account has
        // changed.
        return fakeResponse{
            200, jsonValue{{"access_token", services.issueAccessToken()}, {"expires_in", 3600}}.dump(), {}};
      },
      "POST");
  auto refused = gameCredentials(host(), {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "계정이 바뀌었어요. 다시 실행해 주세요.");
  // The renewed account must be dropped entirely, neither put back in memory nor written to disk.
  EXPECT_EQ(current(), gameAccount{});
  EXPECT_FALSE(std::filesystem::exists(data.path() / "account.bin"));
}

TEST_F(GameCredentials, AnotherSignedInAccountIsRenewedWhereItIsKeptAndNeverAfterItsSignOut) {
  const std::string alexID = "fedcba9876543210fedcba9876543210";
  // Matches the player ID that signIn uses, so the fetched profile belongs to the account being
  // renewed.
  services.playerID = alexID;
  services.playerName = "Alex";
  // Steve's token has an hour left, so it needs no renewal; a change to it would mean the wrong
  // account was touched.
  const gameAccount steve{testApplicationID,
                          firstPlayerID,
                          "1",
                          "Steve",
                          "steve-token",
                          "steve-refresh",
                          std::chrono::system_clock::now() + 1h};
  auto signInBoth = [&] {
    // First makes Alex the current player with 90 seconds left; the lines below then put Steve in
    // that place and move Alex to the others.
    signIn(90s, services.issueRefreshToken(testApplicationID));
    std::lock_guard lock(test.owner.account.mu);
    test.owner.account.current = steve;
    test.owner.account.others = {account};
  };

  signInBoth();
  // The last argument picks the account by player ID. The calls above leave it out and get the
  // current player.
  auto renewed = gameCredentials(host(), {}, alexID);
  ASSERT_TRUE(renewed) << renewed.error().text;
  EXPECT_EQ(renewed->Name, "Alex");
  EXPECT_EQ(renewed->Access, fakeMicrosoft::minecraftAccessOf(alexID));
  EXPECT_GT(renewed->Expires - std::chrono::system_clock::now(), 23h);
  // Renewing Alex must not make him the current player.
  EXPECT_EQ(current(), steve);
  {
    std::lock_guard lock(test.owner.account.mu);
    EXPECT_EQ(test.owner.account.others, std::vector<gameAccount>{*renewed});
  }
  // Kept among the others on disk, and account.bin, the current player's, untouched.
  accountState again;
  // Reads into an empty state, so the entry it finds can come only from disk.
  readAccount(again, test.owner.paths());
  EXPECT_EQ(again.others, std::vector<gameAccount>{*renewed});
  EXPECT_FALSE(std::filesystem::exists(data.path() / "account.bin"));

  // Alex signs out while his token is being renewed: he is not brought back.
  signInBoth();
  fake.route(
      "login.microsoftonline.com", "/consumers/oauth2/v2.0/token",
      [&](const fakeRequest&) {
        // Takes out only Alex while his renewal waits for this answer; Steve stays signed in.
        EXPECT_TRUE(logoutAccount(test.owner.account, test.owner.paths(), alexID));
        return fakeResponse{
            200, jsonValue{{"access_token", services.issueAccessToken()}, {"expires_in", 3600}}.dump(), {}};
      },
      "POST");
  auto refused = gameCredentials(host(), {}, alexID);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "계정이 바뀌었어요. 다시 실행해 주세요.");
  EXPECT_EQ(current(), steve);
  // Taken only now because current() above locks the same mutex.
  std::lock_guard lock(test.owner.account.mu);
  EXPECT_TRUE(test.owner.account.others.empty());
}

}  // namespace
}  // namespace kestro
