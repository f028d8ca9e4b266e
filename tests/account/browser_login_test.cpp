/*
 * Drives the browser sign-in from the page's action request to the stored account, with fakes for
 * the online services and a real listener on localhost. An account-login action opens an
 * authorization URL, which the fixture records instead of starting a browser. The fake identity
 * service turns that URL into a callback URL, and sending it to the listener hands the code to a
 * background task, which exchanges it and saves the account. Tests follow that task by polling the
 * account view, where device is an object while a sign-in waits and null once it has ended. The
 * last tests check the challenge, the nonce, the callback handler and the mailbox without a
 * launcher.
 */
#include "account/browser_login.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <regex>
#include <set>
#include <thread>

#include "account/account_store.h"
#include "app/api_server.h"
#include "fakes/fake_microsoft.h"
#include "fakes/https_fake.h"
#include "other_user.h"
#include "test_folder.h"
#include "test_launcher.h"
#include "test_platform.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The same text answers a good code, a refusal and a repeated callback, so the page in the browser
// gives away nothing about the result.
constexpr const char* callbackPage =
    "Microsoft 응답을 받았어요. 이 탭을 닫고 Ulvo 클라이언트로 돌아가세요.\n";

// The part after the question mark, still encoded; empty when the URL has no query.
std::string queryOf(const std::string& url) {
  auto mark = url.find('?');
  return mark == std::string::npos ? "" : url.substr(mark + 1);
}

// A URL with one query value replaced.
std::string withQueryValue(const std::string& url, const std::string& key, const std::string& value) {
  auto mark = url.find('?');
  std::string out = url.substr(0, mark + 1);
  bool first = true;
  for (const auto& [name, old] : decodeForm(queryOf(url))) {
    // Values are decoded on the way in and written back as they are, so this suits values that
    // need no percent-encoding.
    out += (first ? "" : "&") + name + "=" + (name == key ? value : old);
    first = false;
  }
  return out;
}

// One launcher whose outgoing requests go to the fake services. Requests from the page go straight
// to its handler, while callbacks travel over a real loopback connection.
class BrowserLogin : public ::testing::Test {
 protected:
  // Replaces the launcher's way of opening a browser before a test can start a sign-in, so no real
  // browser appears.
  void SetUp() override {
    test.owner.openBrowser = [this](const std::string& url) -> status {
      std::lock_guard lock(openedMutex);
      // The URL is recorded before the outcome is decided, so failed attempts count in opened too.
      opened.push_back(url);
      if (!browserWorks) return fail("no browser here");
      return ok;
    };
  }

  serverResponse post(const std::string& body) {
    serverRequest request = test.request("POST", "/api/action");
    // Hands out one byte more than the limit at most, which is enough for the reader to notice a
    // body that is too long.
    request.readBody = [body](std::uint64_t limit) -> result<std::string> {
      return body.substr(0, limit + 1);
    };
    return test.handler->handle(request);
  }

  // Returns the reply's body alone, for a success and for a refusal; tests that need the HTTP
  // status call post themselves.
  std::string login(const std::string& clientID = testApplicationID) {
    return post(jsonValue{{"action", "account-login"}, {"clientId", clientID}}.dump()).body;
  }

  std::string lastOpened() {
    std::lock_guard lock(openedMutex);
    return opened.empty() ? "" : opened.back();
  }

  std::string view(const std::string& path) { return test.handler->handle(test.request("GET", path)).body; }
  // Goes through the status request as the page does, so the tests see what a player would see and
  // not the launcher's fields.
  jsonValue account() { return parseJSON(view("/api/status")).value()["account"]; }

  // Waits until no sign-in waits any more, then returns the account view.
  jsonValue waitForSignInEnd() {
    // The deadline keeps a sign-in that hangs from hanging the test. When it passes, the view is
    // returned as it stands and the caller's expectations fail on it.
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!account()["device"].is_null() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(10ms);
    return account();
  }

  // Waits until every sign-in task has run to its end; a cancelled one closes its listener on
  // the way out.
  bool waitForSignInTasks() {
    auto ended = [this] {
      // Held for one look at the tasks and released before the sleep, so a task that needs the
      // lock can finish.
      std::lock_guard lock(test.owner.account.mu);
      return std::ranges::all_of(test.owner.account.tasks,
                                 [](const signInTask& task) { return task.finished->load(); });
    };
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!ended() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    // Looks once more, so tasks that ended during the last sleep still count.
    return ended();
  }

  // The browser coming back to the launcher's listener.
  result<httpResponse> callback(const std::string& url, const std::string& method = "GET",
                                const std::string& host = "") {
    httpRequest request;
    request.method = method;
    request.url = url;
    // Without a host the client derives the header from the URL; tests set it to reach the
    // listener under a name that does not match.
    if (!host.empty()) request.headers.emplace_back("Host", host);
    return loopback.send(request, {}, 4096);
  }

  // Signs in through the whole flow and returns the callback URL that was used.
  std::string signInFully() {
    // EXPECT and not ASSERT, because an ASSERT returns from the function without a value and this
    // one returns a string.
    EXPECT_EQ(login(), "{\"message\":\"브라우저에서 Microsoft 로그인 페이지를 열었어요.\"}\n");
    // The fake plays the player's consent and gives back the redirect URL with code and state,
    // which is not yet sent to the listener.
    auto back = services.authorize(browser, lastOpened());
    EXPECT_TRUE(back) << (back ? "" : back.error().text);
    auto answered = callback(*back);
    EXPECT_TRUE(answered && answered->status == 200);
    auto ended = waitForSignInEnd();
    EXPECT_EQ(ended["name"], "Steve") << ended.dump();
    return *back;
  }

  // The order of these members matters: services registers on fake, and test takes its folder from
  // data and its network settings from fake, so all three must exist before it.
  testFolder data;
  httpsFake fake;
  fakeMicrosoft services{fake};
  testLauncher test{data.path(), fake.settings()};
  httpClient browser{fake.settings()};  // the user's browser on the identity service's pages
  httpClient loopback;                  // the same browser on the launcher's loopback listener
  // Guards opened, which the launcher's callback fills.
  std::mutex openedMutex;
  std::vector<std::string> opened;
  bool browserWorks = true;
};

TEST_F(BrowserLogin, ACompleteSignInThroughTheBrowser) {
  ASSERT_EQ(login(), "{\"message\":\"브라우저에서 Microsoft 로그인 페이지를 열었어요.\"}\n");
  const std::string url = lastOpened();

  // The authorization URL: the identity host's path and the query keys in sorted order.
  const std::string prefix = "https://login.microsoftonline.com/consumers/oauth2/v2.0/authorize?";
  ASSERT_TRUE(url.starts_with(prefix)) << url;
  std::vector<std::string> keys;
  std::string rest = queryOf(url);
  // Splits the raw query by hand, because the order of the keys is what is checked. In a=1&b=2 the
  // first round takes a=1 from 0 to 3 and goes on at 4; the second finds no further & and takes
  // the rest. With <= a stray & at the end would show up as an empty key.
  for (std::size_t at = 0; at <= rest.size();) {
    auto next = rest.find('&', at);
    if (next == std::string::npos) next = rest.size();
    std::string pair = rest.substr(at, next - at);
    keys.push_back(pair.substr(0, pair.find('=')));
    at = next + 1;
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"client_id", "code_challenge", "code_challenge_method", "prompt",
                                            "redirect_uri", "response_type", "scope", "state"}));
  auto query = decodeForm(queryOf(url));
  EXPECT_EQ(query["client_id"], testApplicationID);
  EXPECT_EQ(query["code_challenge_method"], "S256");
  EXPECT_EQ(query["prompt"], "select_account");
  EXPECT_EQ(query["response_type"], "code");
  EXPECT_EQ(query["scope"], "XboxLive.signin offline_access");
  // Unpadded base64url carries six bits a character, so 32 bytes, or 256 bits, take 43 characters.
  // The SHA-256 challenge below has the same length for the same reason.
  EXPECT_EQ(query["state"].size(), 43u);
  EXPECT_EQ(query["code_challenge"].size(), 43u);
  const std::string redirect = query["redirect_uri"];
  ASSERT_TRUE(redirect.starts_with("http://localhost:") && redirect.ends_with("/oauth/callback")) << redirect;
  const std::string port = redirect.substr(17, redirect.size() - 17 - 15);

  // The settings file holds the application ID and nothing else.
  EXPECT_EQ(fileContent(data.path() / "account-settings.json"),
            std::string("{\n  \"ClientID\": \"") + testApplicationID + "\"\n}\n");

  // While it waits the page sees when it gives up, and nothing of the URL.
  auto waiting = account();
  ASSERT_TRUE(waiting["device"].is_object()) << waiting.dump();
  // The expiry is the single field; a second one would have to be checked for parts of the URL.
  EXPECT_EQ(waiting["device"].size(), 1u);
  auto expires = parseRFC3339(waiting["device"]["expires"].get<std::string>());
  ASSERT_TRUE(expires);
  auto left = *expires - std::chrono::system_clock::now();
  // A sign-in waits five minutes. The clock is read after the start, so no more than 300 seconds
  // can be left, and ten seconds are allowed for a slow run.
  EXPECT_GT(left, 290s);
  EXPECT_LE(left, 300s);
  EXPECT_EQ(waiting["clientId"], testApplicationID);
  // Both views are searched, since either one could carry the state or the address to the page.
  for (const auto& body : {view("/api/state"), view("/api/status")})
    for (const auto& secret : {query["state"], query["code_challenge"], std::string("oauth2"), redirect})
      EXPECT_FALSE(body.contains(secret)) << secret;

  auto back = services.authorize(browser, url);
  ASSERT_TRUE(back) << back.error().text;

  // Callbacks that are not the identity service's redirect change nothing.
  const std::string state = decodeForm(queryOf(*back))["state"];
  std::string otherState = state;
  // Changes one character and keeps the length, so the listener has to compare the content.
  // Putting B in place of an A makes sure that the result differs.
  otherState[0] = otherState[0] == 'A' ? 'B' : 'A';
  struct strayCase {
    std::string url;
    std::string method;
    std::string host;
    int status;
    std::string body;
  };
  const std::vector<strayCase> strays{
      {withQueryValue(*back, "state", otherState), "GET", "", 400, "Invalid sign-in state\n"},
      {withQueryValue(*back, "state", state.substr(1)), "GET", "", 400, "Invalid sign-in state\n"},
      {withQueryValue(*back, "state", ""), "GET", "", 400, "Invalid sign-in state\n"},
      {"http://127.0.0.1:" + port + "/oauth/callback?" + queryOf(*back), "GET", "", 404,
       "404 page not found\n"},
      {*back, "GET", "LOCALHOST:" + port, 404, "404 page not found\n"},
      {*back, "GET", "localhost", 404, "404 page not found\n"},
      {"http://localhost:" + port + "/oauth/callback/?" + queryOf(*back), "GET", "", 404,
       "404 page not found\n"},
      {"http://localhost:" + port + "/?" + queryOf(*back), "GET", "", 404, "404 page not found\n"},
      {*back, "POST", "", 404, "404 page not found\n"},
  };
  for (const auto& stray : strays) {
    auto answered = callback(stray.url, stray.method, stray.host);
    // An answer must come each time; a failed connection would mean that an earlier stray had
    // closed the listener.
    ASSERT_TRUE(answered) << stray.url << ": " << answered.error().text;
    EXPECT_EQ(answered->status, stray.status) << stray.url << " " << stray.host;
    EXPECT_EQ(answered->body, stray.body) << stray.url << " " << stray.host;
    // A stray must not use up the sign-in, or any page could end it by calling the address.
    EXPECT_TRUE(account()["device"].is_object()) << stray.url;
  }
  // None of the strays has led to an exchange, so the code is still unused for the real callback.
  EXPECT_EQ(fake.calls("login.microsoftonline.com", "/consumers/oauth2/v2.0/token", "POST"), 0);

  // The right one: a plain page that carries nothing of what it received.
  auto answered = callback(*back);
  ASSERT_TRUE(answered) << answered.error().text;
  EXPECT_EQ(answered->status, 200);
  // The code and the state arrive in the address, so the page must not repeat them, be cached or
  // pass the address on as a referrer.
  EXPECT_EQ(answered->body, callbackPage);
  EXPECT_EQ(answered->header("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(answered->header("Cache-Control"), "no-store");
  EXPECT_EQ(answered->header("Referrer-Policy"), "no-referrer");

  // The answer to the browser comes before the exchange is done, so the result has to be waited
  // for.
  auto ended = waitForSignInEnd();
  EXPECT_EQ(ended,
            (jsonValue{{"accounts",
                        jsonValue::array({jsonValue{
                            {"current", true}, {"id", services.playerID}, {"name", "Steve"}, {"skin", 0}}})},
                       {"clientId", testApplicationID},
                       {"device", nullptr},
                       {"error", ""},
                       {"name", "Steve"}}));

  // The account is stored for the next start, and no token was written or shown in the clear.
  testLauncher again{data.path()};
  readAccount(again.owner.account, again.owner.paths());
  EXPECT_EQ(again.owner.account.current.Name, "Steve");
  EXPECT_EQ(again.owner.account.current.Access, fakeMicrosoft::minecraftAccess());
  std::vector<std::string> secrets = services.accessTokens();
  secrets.push_back(fakeMicrosoft::minecraftAccess());
  // The refresh token is taken from the restarted launcher, which also shows that it was stored.
  secrets.push_back(again.owner.account.current.Refresh);
  for (const auto& secret : secrets) {
    EXPECT_FALSE(fileContent(data.path() / "account.bin").contains(secret)) << secret;
    EXPECT_FALSE(fileContent(data.path() / "account-settings.json").contains(secret)) << secret;
    EXPECT_FALSE(view("/api/state").contains(secret)) << secret;
  }

  // Signed in: another sign-in is refused until the user signs out.
  EXPECT_EQ(login(), "{\"error\":\"로그아웃하거나 진행 중인 로그인을 취소한 뒤 다시 시도해 주세요.\"}\n");
  // The URL was dropped when the sign-in ended, so there is nothing left to open.
  EXPECT_EQ(post(R"({"action":"account-open"})").body,
            "{\"error\":\"먼저 Microsoft 로그인을 시작해 주세요.\"}\n");
}

// The second callback must arrive while the first code is being exchanged, so the fake holds one
// step of the chain until the test lets it go.
TEST_F(BrowserLogin, OnlyTheFirstReplyCountsWhileTheExchangeRuns) {
  // Hold the chain at the Xbox step until the second callback has been answered.
  std::promise<void> release;
  // A shared future can be copied, so the handler keeps its own and can wait on it again if the
  // route is called more than once.
  std::shared_future<void> released = release.get_future().share();
  fake.route(
      "user.auth.xboxlive.com", "/user/authenticate",
      [released](const fakeRequest&) {
        // Bounded, so a release that does not come cannot hold the fake for good.
        released.wait_for(20s);
        return fakeResponse{200, authFixture("xboxlive-user-authenticate.response.ms-mock.json"), {}};
      },
      "POST");
  ASSERT_EQ(login(), "{\"message\":\"브라우저에서 Microsoft 로그인 페이지를 열었어요.\"}\n");
  auto back = services.authorize(browser, lastOpened());
  ASSERT_TRUE(back);
  auto first = callback(*back);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 200);
  // Right state but another code: it gets the usual page, which tells the browser nothing about
  // being too late.
  auto second = callback(withQueryValue(*back, "code", "another-code"));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->status, 200);
  EXPECT_EQ(second->body, callbackPage);
  // Must come after the second answer; earlier, the sign-in could end and close the listener
  // before the second callback arrives.
  release.set_value();

  EXPECT_EQ(waitForSignInEnd()["name"], "Steve");
  // One exchange in all, so the second code was dropped and not queued.
  EXPECT_EQ(fake.calls("login.microsoftonline.com", "/consumers/oauth2/v2.0/token", "POST"), 1);
}

// The callback listener is a loopback server like the page's: a program of another user that
// learned the callback's address gets no answer, and the player's browser still completes it.
TEST_F(BrowserLogin, AnotherUsersCallbackIsClosedUnansweredAndTheSignInGoesOn) {
  // The test needs a second user on the system and is skipped with the reason where there is none.
  if (auto why = otherUserUnavailable(); !why.empty()) GTEST_SKIP() << why;
  ASSERT_EQ(login(), "{\"message\":\"브라우저에서 Microsoft 로그인 페이지를 열었어요.\"}\n");
  auto back = services.authorize(browser, lastOpened());
  ASSERT_TRUE(back);
  const std::string prefix = "http://localhost:";
  ASSERT_TRUE(back->starts_with(prefix)) << *back;
  const std::size_t pathAt = back->find('/', prefix.size());
  const std::string host = back->substr(7, pathAt - 7);
  const int port = std::stoi(back->substr(prefix.size(), pathAt - prefix.size()));

  // The request has the right host, path, code and state, so the user behind the connection is all
  // that sets it apart from the browser's.
  auto theirs = exchangeAsOtherUser(
      port, "GET " + back->substr(pathAt) + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n");
  ASSERT_TRUE(theirs) << theirs.error().text;
  // The connection itself is accepted; the launcher then closes it without sending a byte, not
  // even an error status.
  EXPECT_TRUE(theirs->connected);
  EXPECT_TRUE(theirs->endedByServer);
  EXPECT_EQ(theirs->received, "");
  EXPECT_FALSE(account()["device"].is_null());  // still waiting for the browser
  EXPECT_EQ(fake.calls("login.microsoftonline.com", "/consumers/oauth2/v2.0/token", "POST"), 0);

  // The same URL works afterwards, so the refused request has not used up the state.
  auto answered = callback(*back);
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->status, 200);
  EXPECT_EQ(waitForSignInEnd()["name"], "Steve");
}

TEST_F(BrowserLogin, ADeclinedOrEmptyAnswerEndsWithoutAnAccount) {
  // Runs a refusal and then an empty code. The second login is accepted because the first attempt
  // ended without an account and without a waiting sign-in.
  for (bool decline : {true, false}) {
    ASSERT_EQ(login(), "{\"message\":\"브라우저에서 Microsoft 로그인 페이지를 열었어요.\"}\n");
    auto back = services.authorize(browser, lastOpened(), decline);
    ASSERT_TRUE(back);
    // The state stays right, so the callback is accepted and the empty code is what ends the
    // sign-in.
    std::string url = decline ? *back : withQueryValue(*back, "code", "");
    auto answered = callback(url);
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->status, 200);  // the page says the same whatever the answer was
    EXPECT_EQ(answered->body, callbackPage);
    auto ended = waitForSignInEnd();
    // The explanation comes beside the error, the error's text kept as its detail.
    EXPECT_EQ(ended["explanation"]["detail"], "Microsoft 로그인이 취소됐거나 거절됐어요.") << url;
    // Taken out after its detail is checked, so that the rest of the view can be compared as a
    // whole.
    ended.erase("explanation");
    EXPECT_EQ(ended, (jsonValue{{"accounts", jsonValue::array()},
                                {"clientId", testApplicationID},
                                {"device", nullptr},
                                {"error", "Microsoft 로그인이 취소됐거나 거절됐어요."},
                                {"name", ""}}))
        << url;
  }
  EXPECT_FALSE(fs::exists(data.path() / "account.bin"));
  // Without a code there is nothing to exchange, so the token address must not be called.
  EXPECT_EQ(fake.calls("login.microsoftonline.com", "/consumers/oauth2/v2.0/token", "POST"), 0);
  // The error and its explanation stay until the next sign-in starts.
  ASSERT_EQ(login(), "{\"message\":\"브라우저에서 Microsoft 로그인 페이지를 열었어요.\"}\n");
  // The login reply has come back before the view is read, so the old error is cleared at the
  // start and not at the end of a sign-in.
  EXPECT_EQ(account()["error"], "");
  EXPECT_FALSE(account().contains("explanation"));
}

TEST_F(BrowserLogin, ExchangeFailuresAreShownInTheAccountView) {
  struct failureCase {
    std::string host;
    std::string path;
    fakeResponse response;
    std::string message;
  };
  // The second case is a success status without a token, which counts as a failure too and shows
  // its HTTP 200. In the third, the Xbox error number comes from the response body and reaches the
  // player's message.
  const std::vector<failureCase> cases{
      {"login.microsoftonline.com",
       "/consumers/oauth2/v2.0/token",
       {400, R"({"error":"invalid_grant","error_description":"AADSTS50011: redirect URI mismatch"})", {}},
       "Microsoft 계정 토큰을 받지 못했어요 (HTTP 400). Ulvo 앱의 리디렉션 등록을 확인해 주세요."},
      {"login.microsoftonline.com",
       "/consumers/oauth2/v2.0/token",
       {200, R"({"token_type":"Bearer"})", {}},
       "Microsoft 계정 토큰을 받지 못했어요 (HTTP 200). Ulvo 앱의 리디렉션 등록을 확인해 주세요."},
      {"xsts.auth.xboxlive.com",
       "/xsts/authorize",
       {401, authFixture("xsts-authorize.error-XErr-2148916233.ms-mock.json"), {}},
       "Xbox에서 이 계정의 Minecraft 연결을 승인하지 않았어요 (HTTP 401, Xbox 2148916233)."},
  };
  std::vector<std::unique_ptr<fakeMicrosoft>> fresh;  // their routes stay on the fake until it ends
  for (const auto& testCase : cases) {
    // Puts a full set of working routes on the fake again, so the token failure of one case does
    // not stop the next before it reaches its own step. The failing route has to be served after
    // this.
    fresh.push_back(std::make_unique<fakeMicrosoft>(fake));
    fake.serve(testCase.host, testCase.path, testCase.response, "POST");
    ASSERT_EQ(login(), "{\"message\":\"브라우저에서 Microsoft 로그인 페이지를 열었어요.\"}\n");
    auto back = fresh.back()->authorize(browser, lastOpened());
    ASSERT_TRUE(back);
    ASSERT_TRUE(callback(*back));
    auto ended = waitForSignInEnd();
    EXPECT_EQ(ended["error"], testCase.message);
    // A failure at any of these steps leaves nobody signed in, even when the Microsoft token had
    // already been received.
    EXPECT_EQ(ended["name"], "");
  }
  EXPECT_FALSE(fs::exists(data.path() / "account.bin"));
}

TEST_F(BrowserLogin, SigningOutCancelsAWaitingSignInWithoutAnError) {
  ASSERT_EQ(login(), "{\"message\":\"브라우저에서 Microsoft 로그인 페이지를 열었어요.\"}\n");
  auto back = services.authorize(browser, lastOpened());
  ASSERT_TRUE(back);

  // Signing out has two uses: it drops an account, and it cancels a sign-in that still waits, as
  // here.
  EXPECT_EQ(post(R"({"action":"account-logout"})").body, "{\"message\":\"계정 연결을 해제했어요.\"}\n");
  EXPECT_EQ(account(), (jsonValue{{"accounts", jsonValue::array()},
                                  {"clientId", testApplicationID},
                                  {"device", nullptr},
                                  {"error", ""},
                                  {"name", ""}}));
  // The view shows no sign-in as soon as it is cancelled, but the task may still hold its port.
  // Without this wait the callback below could reach a listener that is about to close.
  ASSERT_TRUE(waitForSignInTasks());  // the cancelled sign-in has closed its listener

  // The browser comes back too late: nobody listens any more, and no error appears.
  EXPECT_FALSE(callback(*back));
  // A cancelled task must not report its end as a failure, because the player asked for it.
  EXPECT_EQ(account()["error"], "");
  EXPECT_EQ(post(R"({"action":"account-open"})").body,
            "{\"error\":\"먼저 Microsoft 로그인을 시작해 주세요.\"}\n");
  EXPECT_EQ(fake.calls("login.microsoftonline.com", "/consumers/oauth2/v2.0/token", "POST"), 0);

  // And a new sign-in can start at once.
  signInFully();
}

TEST_F(BrowserLogin, AWaitingSignInGivesUpAtItsDeadline) {
  // The task on its own, with a short deadline in place of the five minutes.
  auto listener = loopbackServer::listen(0);
  ASSERT_TRUE(listener);
  browserLogin waiting;
  waiting.listener = std::move(*listener);
  // Must match the redirect address and the real port, since the handler compares the Host header
  // with it.
  waiting.expectedHost = "localhost:" + std::to_string(waiting.listener->port());
  waiting.redirectURI = "http://" + waiting.expectedHost + "/oauth/callback";
  waiting.state = "state";
  waiting.verifier = "verifier";
  waiting.clientID = testApplicationID;
  // The task and the account share this one prompt, as they do after a sign-in was started through
  // the page.
  auto prompt = std::make_shared<devicePrompt>();
  waiting.prompt = prompt;
  {
    std::lock_guard lock(test.owner.account.mu);
    test.owner.account.prompt = prompt;
  }
  // Runs on the test's own thread and returns when the 150 ms are over, so the view can be read at
  // once without polling.
  awaitBrowserLogin(accountHost{test.owner.account, *test.owner.http, test.owner.paths()},
                    jobContext().withTimeout(150ms), std::move(waiting));
  auto ended = account();
  // The browser never came back: the explanation offers the device code, which needs no way back.
  EXPECT_EQ(ended["explanation"]["deviceCode"], true) << ended.dump();
  EXPECT_EQ(ended["explanation"]["detail"], "Microsoft 로그인 시간이 만료됐어요.");
  ended.erase("explanation");
  // The clientId is empty because the ID was given to the task alone and not set in the account.
  EXPECT_EQ(ended, (jsonValue{{"accounts", jsonValue::array()},
                              {"clientId", ""},
                              {"device", nullptr},
                              {"error", "Microsoft 로그인 시간이 만료됐어요."},
                              {"name", ""}}));
}

// Refusals come before any effect: no browser is opened and no settings file is written for an ID
// that is not accepted.
TEST_F(BrowserLogin, StartingIsRefusedWithoutAnApplicationIDOrWhileBusy) {
  const std::string needID =
      "{\"error\":\"Microsoft 로그인을 사용하려면 승인된 Ulvo 앱 ID를 먼저 연결해야 해요.\"}\n";
  const std::string busy =
      "{\"error\":\"로그아웃하거나 진행 중인 로그인을 취소한 뒤 다시 시도해 주세요.\"}\n";
  EXPECT_EQ(login(""), needID);  // this build carries no application ID
  // The same ID without its dashes; the format is checked and not repaired.
  EXPECT_EQ(login("1b5c7e2a4d3f4a8b9c6d0e1f2a3b4c5d"), needID);
  // A leading space is not trimmed away either.
  EXPECT_EQ(login(std::string(" ") + testApplicationID), needID);
  EXPECT_TRUE(opened.empty());
  EXPECT_FALSE(fs::exists(data.path() / "account-settings.json"));

  // An ID in capitals is taken as written, and becomes the one in use.
  const std::string upper = "1B5C7E2A-4D3F-4A8B-9C6D-0E1F2A3B4C5D";
  ASSERT_EQ(login(upper), "{\"message\":\"브라우저에서 Microsoft 로그인 페이지를 열었어요.\"}\n");
  EXPECT_EQ(fileContent(data.path() / "account-settings.json"), "{\n  \"ClientID\": \"" + upper + "\"\n}\n");
  EXPECT_EQ(account()["clientId"], upper);
  // While a sign-in waits, an empty ID and a good one get the same reply, so the waiting one
  // cannot be replaced by accident.
  EXPECT_EQ(login(""), busy);
  EXPECT_EQ(login(testApplicationID), busy);
  // The refused attempt must leave the ID as it was, in capitals; the waiting sign-in was started
  // with it.
  EXPECT_EQ(account()["clientId"], upper);
  EXPECT_EQ(opened.size(), 1u);
}

TEST_F(BrowserLogin, ASettingsFileThatCannotBeWrittenStopsTheStart) {
  // A folder with content at the file's name makes writing the settings fail.
  fs::create_directories(data.path() / "account-settings.json" / "in the way");
  auto refused = post(jsonValue{{"action", "account-login"}, {"clientId", testApplicationID}}.dump());
  EXPECT_EQ(refused.status, 400);
  // The empty clientId shows that an ID which could not be saved is not taken into use, and the
  // failure stays in the reply without becoming an account error.
  EXPECT_EQ(account(), (jsonValue{{"accounts", jsonValue::array()},
                                  {"clientId", ""},
                                  {"device", nullptr},
                                  {"error", ""},
                                  {"name", ""}}));
  // Saving comes before opening the browser, so a failed save leaves no sign-in page behind.
  EXPECT_TRUE(opened.empty());
}

// Without a new key the account could not be saved at the end, so the start of a sign-in moves the
// bad entry aside and makes one. The damaged entry is kept and the player is told where.
TEST_F(BrowserLogin, ADamagedProtectionKeyIsKeptAsideAndReplacedWhenASignInStarts) {
#ifdef _WIN32
  GTEST_SKIP() << "DPAPI keeps the key in the user's profile; there is no key file to damage";
#else
  const fs::path keyFolder = fs::path(std::getenv("XDG_CONFIG_HOME")) / "kestro-launcher";
  const fs::path keyFile = keyFolder / "account.key";
  // Eight digits, a dash and six digits after the fixed part; the exact name cannot be known in
  // advance.
  const std::regex asideName(R"(account\.key\.damaged-[0-9]{8}-[0-9]{6})");
  const std::string opening = "브라우저에서 Microsoft 로그인 페이지를 열었어요.";
  // The %s is a mark for this test, which puts the real path in its place before comparing.
  const std::string damagedNotice =
      "계정 보호 키가 손상되어 새 키를 만들었어요. 손상된 키는 %s에 보관했어요.";
  const std::string notAFileNotice =
      "계정 보호 키 자리에 키 파일이 아닌 항목(폴더나 끊어진 링크 등)이 있어서 새 키를 만들었어요. 그 항목은 "
      "%s에 옮겨 두었어요.";
  const std::string notOpened =
      " 이전에 저장된 로그인 정보는 열 수 없으니 이번 로그인으로 다시 연결해 주세요. ";
  // The notice is held by reference, so the two texts above must outlive the cases.
  struct keyCase {
    std::string name;
    std::function<void()> put;                         // what stands at the key's name
    // The check differs with the entry: bytes for a file, the content for a folder, the target for
    // a link.
    std::function<void(const fs::path&)> keptAsItWas;  // checks it under its new name
    const std::string& notice;
  };
  auto linkTo = [](std::string target) {
    // Holds the target by value, because the checker runs long after linkTo has returned.
    return [target](const fs::path& aside) {
      EXPECT_TRUE(fs::is_symlink(aside));
      EXPECT_EQ(fs::read_symlink(aside), target);
    };
  };
  // Wrong length gives the notice of a damaged key. Everything that is not a regular file, broken
  // links included, gives the other notice.
  const std::vector<keyCase> cases{
      {"too short", [&] { writeBytes(keyFile, "short"); },
       [](const fs::path& aside) { EXPECT_EQ(fileContent(aside), "short"); }, damagedNotice},
      {"too long", [&] { writeBytes(keyFile, std::string(5000, 'k')); },
       [](const fs::path& aside) { EXPECT_EQ(fileContent(aside), std::string(5000, 'k')); }, damagedNotice},
      {"a folder", [&] { writeBytes(keyFile / "in the way", "kept"); },
       [](const fs::path& aside) { EXPECT_EQ(fileContent(aside / "in the way"), "kept"); }, notAFileNotice},
      {"a link that leads nowhere", [&] { makeTestLink("nowhere", keyFile); }, linkTo("nowhere"),
       notAFileNotice},
      {"a link to itself", [&] { makeTestLink("account.key", keyFile); }, linkTo("account.key"),
       notAFileNotice},
      {"a pipe", [&] { makeTestPipe(keyFile); },
       [](const fs::path& aside) { EXPECT_TRUE(fs::is_fifo(aside)); }, notAFileNotice},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The folder may not exist yet in the first case, and a link or a pipe cannot be made without
    // it.
    fs::create_directories(keyFolder);
    fs::remove(keyFile);  // the sound key the case before made
    c.put();

    // The login has to look at the entry without waiting on it, which matters for the pipe case.
    auto reply = parseJSON(readsWithoutBlockingOn(keyFile, [&] { return login(); }));
    ASSERT_TRUE(reply && (*reply)["message"].is_string()) << (reply ? reply->dump() : reply.error().text);
    std::vector<fs::path> asides;
    for (const auto& entry : fs::directory_iterator(keyFolder))
      if (entry.path().filename() != "account.key") asides.push_back(entry.path());
    // Exactly one: the bad entry has been moved once, and no temporary file is left beside the new
    // key.
    ASSERT_EQ(asides.size(), 1u);
    EXPECT_TRUE(std::regex_match(asides[0].filename().string(), asideName)) << asides[0];
    c.keptAsItWas(asides[0]);
    std::string notice = c.notice;
    // Two is the length of the mark %s, so the path takes its place and the text around it stays.
    notice.replace(notice.find("%s"), 2, utf8Path(asides[0]));
    // The reply joins three parts: what happened to the key, that older sign-in data cannot be
    // opened, and the usual opening message.
    EXPECT_EQ((*reply)["message"], notice + notOpened + opening);
    // Asks about the entry itself without following links, so a link to a sound file would not
    // pass for a new key.
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(keyFile)));
    EXPECT_EQ(fs::file_size(keyFile), 32u);
    KESTRO_EXPECT_MODE(keyFile, fs::perms::owner_read | fs::perms::owner_write);

    // The sign-in goes through and its account is stored under the new key.
    auto back = services.authorize(browser, lastOpened());
    ASSERT_TRUE(back) << back.error().text;
    ASSERT_TRUE(callback(*back));
    auto ended = waitForSignInEnd();
    EXPECT_EQ(ended["name"], "Steve") << ended.dump();
    EXPECT_EQ(ended["error"], "");
    // A fresh launcher reads account.bin with the key from disk, which shows that the two belong
    // together.
    testLauncher restarted{data.path()};
    readAccount(restarted.owner.account, restarted.owner.paths());
    EXPECT_EQ(restarted.owner.account.current.Name, "Steve");

    // With a sound key the next sign-in has nothing to say about it.
    ASSERT_EQ(post(R"({"action":"account-logout"})").status, 200);
    EXPECT_EQ(login(), "{\"message\":\"" + opening + "\"}\n");
    // Cancels the sign-in just started, so the next case can begin one.
    ASSERT_EQ(post(R"({"action":"account-logout"})").status, 200);
    // Removed with its content, since it may be a folder, and so that the next case finds a single
    // entry set aside.
    fs::remove_all(asides[0]);
  }

  // A key that cannot be reached is not judged damaged: the file may be fine once it can be.
  // The sign-in stops, with the system's reason, and nothing is moved.
  fs::remove_all(keyFolder);
  // A file where the folder belongs makes the path to the key fail with ENOTDIR, which says
  // nothing about the key itself.
  writeBytes(keyFolder, "a file where the key's folder belongs");
  auto refused = post(jsonValue{{"action", "account-login"}, {"clientId", testApplicationID}}.dump());
  EXPECT_EQ(refused.status, 400);
  EXPECT_TRUE(refused.body.contains("account.key: " + std::generic_category().message(ENOTDIR)))
      << refused.body;
  EXPECT_EQ(fileContent(keyFolder), "a file where the key's folder belongs");
  // Left in place, this file would prevent the key folder from being created again under the same
  // XDG_CONFIG_HOME.
  fs::remove(keyFolder);
#endif
}

// A browser that does not open is no reason to give up: the listener keeps waiting and the URL can
// be opened again.
TEST_F(BrowserLogin, WithoutABrowserTheSignInStillWaitsAndCanBeOpenedLater) {
  browserWorks = false;
  EXPECT_EQ(login(), "{\"message\":\"Microsoft URL을 준비했어요. 브라우저 다시 열기를 눌러 주세요.\"}\n");
  EXPECT_TRUE(account()["device"].is_object());
  // Asking to open it again reports the browser's own error, where the login reply gave advice
  // instead.
  EXPECT_EQ(post(R"({"action":"account-open"})").body, "{\"error\":\"no browser here\"}\n");

  browserWorks = true;
  EXPECT_EQ(post(R"({"action":"account-open"})").body,
            "{\"message\":\"Microsoft 로그인 페이지를 열었어요.\"}\n");
  // The login, the failed second try and the one that worked; each attempt was recorded.
  ASSERT_EQ(opened.size(), 3u);
  // The same URL is opened again, so its state and port still belong to the listener that waits.
  EXPECT_EQ(opened[2], opened[0]);
  auto back = services.authorize(browser, opened[2]);
  ASSERT_TRUE(back);
  ASSERT_TRUE(callback(*back));
  EXPECT_EQ(waitForSignInEnd()["name"], "Steve");
}

TEST(BrowserLoginParts, TheChallengeIsTheS256OfTheVerifier) {
  // The example of RFC 7636, appendix B.
  EXPECT_EQ(codeChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  // A set drops duplicates, so a size of four at the end means that all four nonces differ.
  std::set<std::string> seen;
  for (int i = 0; i < 4; ++i) {
    auto nonce = loginNonce();
    ASSERT_TRUE(nonce);
    EXPECT_EQ(nonce->size(), 43u);
    // The base64url alphabet without padding, so a nonce can stand in a URL without being escaped.
    EXPECT_EQ(nonce->find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    seen.insert(*nonce);
  }
  EXPECT_EQ(seen.size(), 4u);
}

// A request may repeat a parameter. The first value counts, so a right state added later cannot
// cover for a wrong one.
TEST(BrowserLoginParts, TheCallbackTakesTheFirstValuesAndTheMailboxKeepsTheFirstReply) {
  auto mailbox = std::make_shared<loginMailbox>();
  auto handle = callbackHandler("localhost:5000", "expected-state", mailbox);
  serverRequest request;
  request.method = "GET";
  request.path = "/oauth/callback";
  request.headers = {{"Host", "localhost:5000"}};

  // The wrong state has 14 characters like the expected one, so the refusal comes from its
  // content.
  request.query = {{"state", "wrong-state-xx"}, {"state", "expected-state"}, {"code", "c"}};
  EXPECT_EQ(handle(request).status, 400);

  request.query = {{"state", "expected-state"}, {"code", "first"}, {"code", "second"}, {"error", "e"}};
  EXPECT_EQ(handle(request).status, 200);
  request.query = {{"state", "expected-state"}, {"code", "later"}};
  // The handler answers 200 whether or not the mailbox took the reply, so the sender cannot tell.
  EXPECT_EQ(handle(request).status, 200);

  loginReply reply;
  // Both replies were sent before this wait, so the mailbox has to keep the first until somebody
  // asks for it.
  ASSERT_EQ(mailbox->wait(jobContext().withTimeout(1s), reply), loginMailbox::outcome::reply);
  EXPECT_EQ(reply.code, "first");
  // Code and error are passed on together; which one decides is left to whoever takes the reply.
  EXPECT_EQ(reply.failure, "e");
  // The later reply found the slot full and was dropped.
  EXPECT_EQ(mailbox->wait(jobContext().withTimeout(50ms), reply), loginMailbox::outcome::contextEnded);

  // The end of serving is an outcome of its own, so a waiting sign-in can tell a lost listener
  // from a deadline that has passed.
  mailbox->servingEnded();
  EXPECT_EQ(mailbox->wait(jobContext().withTimeout(1s), reply), loginMailbox::outcome::servingEnded);
}

}  // namespace
}  // namespace kestro
