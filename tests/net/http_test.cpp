#include "net/http.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <future>
#include <map>
#include <set>
#include <stop_token>
#include <thread>

#include "fakes/https_fake.h"

namespace kestro {
namespace {

const std::string addressRefused = "허용되지 않은 다운로드 주소입니다.";
const std::string serverRefused = "허용되지 않은 다운로드 서버입니다.";
const std::string redirectRefused = "다운로드 서버가 다른 주소로 이동했습니다.";
const std::string meta = "piston-meta.mojang.com";

// ---------------------------------------------------------------------------------------------
// The download gate and the redirect rule.

TEST(HttpNewRequest, AdmitsEveryAllowedHostWithOnlyTheUserAgent) {
  ASSERT_EQ(allowedDownloadHosts().size(), 18u);
  for (const auto& host : allowedDownloadHosts()) {
    auto request = newRequest("https://" + host + "/some/file.json?x=1");
    ASSERT_TRUE(request) << host << ": " << request.error().text;
    EXPECT_EQ(request->method, "GET");
    EXPECT_EQ(request->url, "https://" + host + "/some/file.json?x=1");
    EXPECT_TRUE(request->body.empty());
    ASSERT_EQ(request->headers.size(), 1u);
    EXPECT_EQ(request->headers[0].first, "User-Agent");
    EXPECT_EQ(request->headers[0].second, userAgent);
  }
}

TEST(HttpNewRequest, UsesTheReserialisedURL) {
  auto request = newRequest("https://piston-meta.mojang.com");
  ASSERT_TRUE(request);
  EXPECT_EQ(request->url, "https://piston-meta.mojang.com/");
}

TEST(HttpNewRequest, RefusesWithTheRightReason) {
  struct refusal {
    std::string url;
    std::string text;
  };
  const refusal cases[] = {
      {"https://piston-meta.mojang.com:443/x", serverRefused},
      {"https://PISTON-META.mojang.com/x", serverRefused},
      {"https://Piston-meta.mojang.com/x", serverRefused},
      {"https://piston-meta.mojang.com./x", serverRefused},
      {"https://piston-meta.mojang.com.evil.example/x", serverRefused},
      {"https://evil.example/x", serverRefused},
      {"https://127.0.0.1/x", serverRefused},
      {"http://piston-meta.mojang.com/x", addressRefused},
      {"http://evil.example/x", addressRefused},  // the scheme is judged before the host
      {"HTTPS://piston-meta.mojang.com/x", addressRefused},
      {"ftp://piston-meta.mojang.com/x", addressRefused},
      {"https://user@piston-meta.mojang.com/x", addressRefused},
      {"https://user:secret@piston-meta.mojang.com/x", addressRefused},
      {"https://@piston-meta.mojang.com/x", addressRefused},
      {"https://piston-meta.mojang.com\\@evil.example/x", addressRefused},
      {"https:piston-meta.mojang.com/x", addressRefused},
      {"https://piston-meta.mojang.com/a b", addressRefused},
      {"not a url", addressRefused},
      {"", addressRefused},
      {"https://", addressRefused},
  };
  for (const auto& [url, text] : cases) {
    auto request = newRequest(url);
    ASSERT_FALSE(request) << url;
    EXPECT_EQ(request.error().text, text) << url;
    EXPECT_TRUE(request.error().is(errorKind::other)) << url;
  }
}

TEST(HttpURLHost, KeepsTheHostAsWritten) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://piston-meta.mojang.com/x", "piston-meta.mojang.com"},
      {"https://Piston-Meta.mojang.com:8443?q", "Piston-Meta.mojang.com:8443"},
      {"https://cdn.modrinth.com#top", "cdn.modrinth.com"},
      {"not a url", ""},
  };
  for (const auto& [url, host] : cases) EXPECT_EQ(urlHost(url), host) << url;
}

TEST(HttpFormEncode, SortsKeysAndEscapesLikeAForm) {
  EXPECT_EQ(formEncode({}), "");
  EXPECT_EQ(formEncode({{"scope", "XboxLive.signin offline_access"},
                        {"redirect_uri", "http://localhost:5/oauth/callback"},
                        {"client_id", "a-b_c.d~e"},
                        {"x", "&=+%/?#\xed\x95\x9c"}}),
            "client_id=a-b_c.d~e&redirect_uri=http%3A%2F%2Flocalhost%3A5%2Foauth%2Fcallback"
            "&scope=XboxLive.signin+offline_access&x=%26%3D%2B%25%2F%3F%23%ED%95%9C");
}

TEST(HttpCheckRedirect, AllowsOnlyFewSameHostHTTPSHops) {
  const std::string first = "https://piston-meta.mojang.com/a";
  auto chainOf = [&](std::size_t size) { return std::vector<std::string>(size, first); };
  struct hop {
    std::string next;
    std::size_t chainSize;
    bool allowed;
  };
  const hop cases[] = {
      {"https://piston-meta.mojang.com/b", 1, true},
      {"https://piston-meta.mojang.com/b?x#y", 4, true},
      {"https://piston-meta.mojang.com/b", 5, false},
      {"https://piston-meta.mojang.com/b", 9, false},
      {"http://piston-meta.mojang.com/b", 1, false},
      {"HTTPS://piston-meta.mojang.com/b", 1, false},
      {"https://piston-data.mojang.com/b", 1, false},
      {"https://piston-meta.mojang.com:443/b", 1, false},
      {"https://PISTON-META.mojang.com/b", 1, false},
      {"https://user@piston-meta.mojang.com/b", 1, false},
      {"garbage", 1, false},
  };
  for (const auto& [next, size, allowed] : cases) {
    auto checked = checkRedirect(next, chainOf(size));
    EXPECT_EQ(checked.has_value(), allowed) << next << " after " << size;
    if (!checked) {
      EXPECT_EQ(checked.error().text, redirectRefused) << next;
    }
  }
}

TEST(HttpCheckRedirect, ComparesWithTheFirstURLOfTheChain) {
  std::vector<std::string> chain = {"https://maven.fabricmc.net/a", "https://piston-meta.mojang.com/b"};
  EXPECT_TRUE(checkRedirect("https://maven.fabricmc.net/c", chain));
  EXPECT_FALSE(checkRedirect("https://piston-meta.mojang.com/c", chain));
}

// ---------------------------------------------------------------------------------------------
// Through the HTTPS fake.

class HttpFake : public ::testing::Test {
 protected:
  httpsFake fake;

  static std::string url(const std::string& path, const std::string& host = meta) {
    return "https://" + host + path;
  }
  // A chain of redirects /r0 -> /r1 -> ... -> /r<hops> that ends in a body.
  void redirectChain(int hops) {
    for (int i = 0; i < hops; ++i)
      fake.redirect(meta, "/r" + std::to_string(i), 302, "/r" + std::to_string(i + 1));
    fake.serve(meta, "/r" + std::to_string(hops), "end of chain");
  }
  void waitForCall(const std::string& path) {
    while (fake.calls(meta, path) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
};

TEST_F(HttpFake, FetchReturnsTheBodyAndSendsTheUserAgent) {
  fake.serve(meta, "/mc/manifest.json", "{\"latest\":{}}");
  httpClient client(fake.settings());
  auto body = fetch(client, url("/mc/manifest.json"), 1024);
  ASSERT_TRUE(body) << body.error().text;
  EXPECT_EQ(*body, "{\"latest\":{}}");
  auto received = fake.received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].header("User-Agent"), userAgent);
}

TEST_F(HttpFake, FetchEnforcesTheSizeLimit) {
  struct sizeCase {
    std::size_t size;
    std::uint64_t limit;
    bool allowed;
  };
  const sizeCase cases[] = {
      {0, 0, true},
      {1, 0, false},
      {1000, 1000, true},
      {1000, 999, false},
      {1000, 5000, true},
      {3 << 20, (3 << 20) - 1, false},  // the cap falls in a later piece of a large body
      {3 << 20, 3 << 20, true},
  };
  httpClient client(fake.settings());
  // A document and a file (a mod) keep the same limit.
  using bodyReader = result<std::string> (*)(httpClient&, const jobContext&, std::string_view, std::uint64_t);
  const bodyReader readers[] = {&fetch, &fetchFile};
  for (auto reader : readers) {
    for (const auto& [size, limit, allowed] : cases) {
      std::string body(size, 'k');
      fake.serve(meta, "/sized", body);
      auto fetched = reader(client, jobContext{}, url("/sized"), limit);
      EXPECT_EQ(fetched.has_value(), allowed) << size << " bytes, limit " << limit;
      if (fetched) {
        EXPECT_EQ(*fetched, body);
      } else {
        EXPECT_EQ(fetched.error().text, "다운로드 크기가 허용 범위를 초과했습니다.");
        EXPECT_TRUE(fetched.error().is(errorKind::tooLarge));
      }
    }
  }
}

TEST_F(HttpFake, AFileOutlastsTheOverallLimitThatDocumentsKeepButNotAStall) {
  const std::string content(40'000, 'm');
  fakeResponse slow{200, content, {}};
  for (int i = 0; i < 20; ++i) slow.pieces.push_back({std::chrono::milliseconds(50), 2'000});
  fake.serve(meta, "/slow.jar", slow);
  fakeResponse stalled{200, content, {}};
  stalled.pieces = {{std::chrono::milliseconds(0), 2'000}, {std::chrono::minutes(2), 2'000}};
  fake.serve(meta, "/stalled.jar", stalled);
  fake.serve(meta, "/missing.jar", fakeResponse{404, "gone", {}});
  httpSettings settings = fake.settings();
  settings.timeout = std::chrono::milliseconds(300);  // far less than the 20 pauses together
  settings.stallLimit = std::chrono::seconds(5);
  httpClient client(settings);

  auto file = fetchFile(client, jobContext{}, url("/slow.jar"), 1 << 20);
  ASSERT_TRUE(file) << file.error().text;
  EXPECT_EQ(*file, content);
  auto document = fetch(client, url("/slow.jar"), 1 << 20);
  ASSERT_FALSE(document);
  EXPECT_TRUE(document.error().is(errorKind::timedOut)) << document.error().text;

  EXPECT_EQ(fetchFile(client, jobContext{}, url("/missing.jar"), 1 << 20).error().text,
            "piston-meta.mojang.com 응답 오류 (HTTP 404)");

  settings.stallLimit = std::chrono::milliseconds(300);
  httpClient impatient(settings);
  auto stalledFile = fetchFile(impatient, jobContext{}, url("/stalled.jar"), 1 << 20);
  ASSERT_FALSE(stalledFile);
  EXPECT_TRUE(stalledFile.error().is(errorKind::timedOut));
  EXPECT_TRUE(
      stalledFile.error().text.starts_with("서버 연결 실패 (piston-meta.mojang.com): 서버에서 0.3초 동안"))
      << stalledFile.error().text;
}

TEST_F(HttpFake, SendKeepsOneByteMoreThanTheLimit) {
  fake.serve(meta, "/big", std::string(3 << 20, 'b'));
  httpClient client(fake.settings());
  for (std::uint64_t limit : {0u, 10u, 1u << 20}) {
    auto response = client.send(*newRequest(url("/big")), {}, limit);
    ASSERT_TRUE(response) << response.error().text;
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, std::string(limit + 1, 'b'));
  }
}

TEST_F(HttpFake, FetchReportsStatusesOtherThan200) {
  httpClient client(fake.settings());
  for (int status : {201, 204, 404, 500, 503}) {
    fake.serve(meta, "/status", fakeResponse{status, "", {}});
    auto fetched = fetch(client, url("/status"), 1024);
    ASSERT_FALSE(fetched) << status;
    EXPECT_EQ(fetched.error().text, meta + " 응답 오류 (HTTP " + std::to_string(status) + ")");
  }
}

TEST_F(HttpFake, FetchPassesGateRefusalsUnchanged) {
  httpClient client(fake.settings());
  auto fetched = fetch(client, "https://evil.example/x", 1024);
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.error().text, serverRefused);
}

TEST_F(HttpFake, FetchFollowsARedirectOnTheSameHost) {
  fake.redirect(meta, "/old", 301, "https://piston-meta.mojang.com/new");
  fake.redirect(meta, "/new", 307, "/newest?v=2");
  fake.serve(meta, "/newest", "moved here");
  httpClient client(fake.settings());
  auto body = fetch(client, url("/old"), 1024);
  ASSERT_TRUE(body) << body.error().text;
  EXPECT_EQ(*body, "moved here");
  EXPECT_EQ(fake.received().back().target, "/newest?v=2");
}

TEST_F(HttpFake, FetchRefusesARedirectToAnotherAllowedHost) {
  fake.redirect(meta, "/x", 302, "https://piston-data.mojang.com/x");
  fake.serve("piston-data.mojang.com", "/x", "elsewhere");
  httpClient client(fake.settings());
  auto fetched = fetch(client, url("/x"), 1024);
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.error().text, "서버 연결 실패 (piston-meta.mojang.com): " + redirectRefused);
  EXPECT_EQ(fake.calls("piston-data.mojang.com", "/x"), 0);
}

TEST_F(HttpFake, FetchFollowsFourRedirectsAndRefusesTheFifth) {
  httpClient client(fake.settings());
  redirectChain(4);
  auto four = fetch(client, url("/r0"), 1024);
  ASSERT_TRUE(four) << four.error().text;
  EXPECT_EQ(*four, "end of chain");

  httpsFake longer;
  httpClient longerClient(longer.settings());
  for (int i = 0; i < 5; ++i)
    longer.redirect(meta, "/r" + std::to_string(i), 308, "/r" + std::to_string(i + 1));
  longer.serve(meta, "/r5", "never reached");
  auto five = fetch(longerClient, url("/r0"), 1024);
  ASSERT_FALSE(five);
  EXPECT_EQ(five.error().text, "서버 연결 실패 (piston-meta.mojang.com): " + redirectRefused);
  EXPECT_EQ(longer.calls(meta, "/r4"), 1);
  EXPECT_EQ(longer.calls(meta, "/r5"), 0);
}

TEST_F(HttpFake, RedirectsChangePostToGetOnlyFor301To303) {
  httpClient client(fake.settings());
  fake.serve(meta, "/target", "done");
  fake.serve(meta, "/target", fakeResponse{200, "done", {}}, "POST");
  for (int status : {301, 302, 303, 307, 308}) {
    fake.redirect(meta, "/form", status, "/target", "POST");
    httpRequest request{"POST", url("/form"), {{"Content-Type", "text/plain"}}, "payload"};
    auto response = client.send(request, {}, 1024);
    ASSERT_TRUE(response) << status << ": " << response.error().text;
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->url, url("/target"));
    fakeRequest last = fake.received().back();
    bool keepsBody = status == 307 || status == 308;
    EXPECT_EQ(last.method, keepsBody ? "POST" : "GET") << status;
    EXPECT_EQ(last.body, keepsBody ? "payload" : "") << status;
  }
}

TEST_F(HttpFake, UnrestrictedRedirectsMayChangeHostButDropCredentials) {
  httpSettings settings = fake.settings();
  settings.restrictRedirects = false;
  httpClient client(settings);
  fake.redirect("login.microsoftonline.com", "/start", 302, "https://api.minecraftservices.com/next");
  fake.serve("api.minecraftservices.com", "/next", "signed in");
  httpRequest request{
      "GET", "https://login.microsoftonline.com/start", {{"Authorization", "Bearer secret"}}, ""};
  auto response = client.send(request, {}, 1024);
  ASSERT_TRUE(response) << response.error().text;
  EXPECT_EQ(response->body, "signed in");
  auto received = fake.received();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].header("Authorization"), "Bearer secret");
  EXPECT_EQ(received[1].header("Authorization"), "");
}

TEST_F(HttpFake, UnrestrictedRedirectsStopAfterTen) {
  httpSettings settings = fake.settings();
  settings.restrictRedirects = false;
  httpClient client(settings);
  redirectChain(10);
  auto ten = client.send(httpRequest{"GET", url("/r0"), {}, ""}, {}, 1024);
  ASSERT_TRUE(ten) << ten.error().text;
  EXPECT_EQ(ten->body, "end of chain");

  httpsFake longer;
  httpSettings longerSettings = longer.settings();
  longerSettings.restrictRedirects = false;
  httpClient longerClient(longerSettings);
  for (int i = 0; i < 11; ++i)
    longer.redirect(meta, "/r" + std::to_string(i), 302, "/r" + std::to_string(i + 1));
  longer.serve(meta, "/r11", "never reached");
  EXPECT_FALSE(longerClient.send(httpRequest{"GET", url("/r0"), {}, ""}, {}, 1024));
  EXPECT_EQ(longer.calls(meta, "/r11"), 0);
}

TEST_F(HttpFake, SendKeepsOnlyTheFinalResponseHeaders) {
  fake.serve(meta, "/first", fakeResponse{302, "", {{"Location", "/second"}, {"X-Hop", "first"}}});
  fake.serve(meta, "/second", fakeResponse{200, "ok", {{"X-Hop", "second"}, {"Content-Type", "text/plain"}}});
  httpClient client(fake.settings());
  auto response = client.send(*newRequest(url("/first")), {}, 1024);
  ASSERT_TRUE(response) << response.error().text;
  EXPECT_EQ(response->header("x-hop"), "second");
  EXPECT_EQ(response->header("CONTENT-TYPE"), "text/plain");
  EXPECT_EQ(response->header("Location"), "");
}

TEST_F(HttpFake, FetchSmallReportsStatusAndSize) {
  httpClient client(fake.settings());
  fake.serve(meta, "/list", "0123456789");
  auto fitting = fetchSmall(client, {}, url("/list"), 10);
  ASSERT_TRUE(fitting) << fitting.error().text;
  EXPECT_EQ(*fitting, "0123456789");

  auto tooBig = fetchSmall(client, {}, url("/list"), 9);
  ASSERT_FALSE(tooBig);
  EXPECT_EQ(tooBig.error().text, "게임 파일 목록이 너무 커요.");

  fake.serve(meta, "/gone", fakeResponse{404, "", {}});
  auto missing = fetchSmall(client, {}, url("/gone"), 10);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text, "게임 파일 서버 오류 (piston-meta.mojang.com · HTTP 404).");
}

TEST_F(HttpFake, FetchSmallStopsWhenTheJobIsCancelled) {
  fake.stall(meta, "/slow", std::chrono::minutes(5), fakeResponse{200, "too late", {}});
  httpClient client(fake.settings());
  std::stop_source stop;
  auto pending = std::async(std::launch::async, [&] {
    return fetchSmall(client, jobContext(stop.get_token()), url("/slow"), 1024);
  });
  waitForCall("/slow");
  stop.request_stop();
  auto fetched = pending.get();
  ASSERT_FALSE(fetched);
  EXPECT_TRUE(fetched.error().is(errorKind::cancelled)) << fetched.error().text;
  EXPECT_EQ(fetched.error().text, jobContext::cancelledError().text);
}

TEST_F(HttpFake, FetchSmallStopsAtTheJobDeadline) {
  fake.stall(meta, "/slow", std::chrono::minutes(5));
  httpClient client(fake.settings());
  auto context = jobContext().withTimeout(std::chrono::milliseconds(200));
  auto fetched = fetchSmall(client, context, url("/slow"), 1024);
  ASSERT_FALSE(fetched);
  EXPECT_TRUE(fetched.error().is(errorKind::timedOut)) << fetched.error().text;
}

TEST_F(HttpFake, AlreadyCancelledContextSendsNothing) {
  fake.serve(meta, "/x", "body");
  httpClient client(fake.settings());
  std::stop_source stop;
  stop.request_stop();
  auto fetched = fetchSmall(client, jobContext(stop.get_token()), url("/x"), 1024);
  ASSERT_FALSE(fetched);
  EXPECT_TRUE(fetched.error().is(errorKind::cancelled));
  EXPECT_EQ(fake.calls(meta, "/x"), 0);
}

TEST_F(HttpFake, TheClientTimeoutEndsAStalledExchange) {
  fake.stall(meta, "/slow", std::chrono::minutes(5));
  httpSettings settings = fake.settings();
  settings.timeout = std::chrono::milliseconds(300);
  httpClient client(settings);
  auto fetched = fetch(client, url("/slow"), 1024);
  ASSERT_FALSE(fetched);
  EXPECT_TRUE(fetched.error().is(errorKind::timedOut)) << fetched.error().text;
  EXPECT_TRUE(fetched.error().text.starts_with("서버 연결 실패 (piston-meta.mojang.com): "))
      << fetched.error().text;
}

TEST_F(HttpFake, TheClientTimeoutCoversAllRedirectsTogether) {
  // Each hop fits the timeout alone; the four together do not.
  auto slowRedirect = [](std::string next) {
    return [next](const fakeRequest&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      return fakeResponse{302, "", {{"Location", next}}};
    };
  };
  for (int i = 0; i < 4; ++i)
    fake.route(meta, "/r" + std::to_string(i), slowRedirect("/r" + std::to_string(i + 1)));
  fake.serve(meta, "/r4", "end");
  httpSettings settings = fake.settings();
  settings.timeout = std::chrono::milliseconds(600);
  httpClient client(settings);
  auto fetched = fetch(client, url("/r0"), 1024);
  ASSERT_FALSE(fetched);
  EXPECT_TRUE(fetched.error().is(errorKind::timedOut)) << fetched.error().text;
}

TEST_F(HttpFake, AServerCertificateFromAnotherCAIsRefused) {
  fake.serve(meta, "/x", "secret");
  testCA otherCA;
  auto caFile = fake.caFile().parent_path() / "other-ca.pem";
  otherCA.writeCAFile(caFile);
  httpSettings settings = fake.settings();
  settings.caFile = caFile;
  httpClient client(settings);
  auto fetched = fetch(client, url("/x"), 1024);
  ASSERT_FALSE(fetched);
  EXPECT_TRUE(fetched.error().text.starts_with("서버 연결 실패 (piston-meta.mojang.com): "))
      << fetched.error().text;
  EXPECT_EQ(fake.calls(meta, "/x"), 0);
}

// A client reads its CA file once: connections made after the file changed still trust what it
// held, while a new client reads the new file and refuses the server with curl's own words.
TEST_F(HttpFake, AClientReadsItsCAFileOnceForAllItsConnections) {
  fake.serve(meta, "/x", "body");
  auto caFile = fake.caFile().parent_path() / "read-once-ca.pem";
  std::filesystem::copy_file(fake.caFile(), caFile);
  httpSettings settings = fake.settings();
  settings.caFile = caFile;
  httpClient client(settings);
  auto first = fetch(client, url("/x"), 1024);
  ASSERT_TRUE(first) << first.error().text;

  testCA otherCA;
  otherCA.writeCAFile(caFile);
  client.closeIdleConnections();  // the next exchange needs a new TLS connection
  auto second = fetch(client, url("/x"), 1024);
  ASSERT_TRUE(second) << second.error().text;

  httpClient fresh(settings);
  auto refused = fetch(fresh, url("/x"), 1024);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().text.find("SSL peer certificate"), std::string::npos) << refused.error().text;
  EXPECT_EQ(fake.calls(meta, "/x"), 2);
}

TEST_F(HttpFake, TheSharedAnchorsStillCheckTheHostName) {
  httpClient client(fake.settings());
  httpRequest request;
  request.url =
      "https://localhost:" + std::to_string(fake.port()) + "/x";  // not a name the certificate holds
  auto sent = client.send(request, {}, 1024);
  ASSERT_FALSE(sent);
  EXPECT_NE(sent.error().text.find("localhost"), std::string::npos) << sent.error().text;
  EXPECT_TRUE(fake.received().empty());
}

TEST_F(HttpFake, AMissingCAFileFailsEveryConnection) {
  fake.serve(meta, "/x", "body");
  httpSettings settings = fake.settings();
  settings.caFile = fake.caFile().parent_path() / "no-such-ca.pem";
  httpClient client(settings);
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto fetched = fetch(client, url("/x"), 1024);
    ASSERT_FALSE(fetched);
    EXPECT_TRUE(fetched.error().text.starts_with("서버 연결 실패 (piston-meta.mojang.com): "))
        << fetched.error().text;
  }
  EXPECT_EQ(fake.calls(meta, "/x"), 0);
}

// Sets an environment variable for one scope, before the client that reads it runs.
class scopedVariable {
 public:
  scopedVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    set(value);
  }
  ~scopedVariable() { set(saved_); }
  scopedVariable(const scopedVariable&) = delete;
  scopedVariable& operator=(const scopedVariable&) = delete;

 private:
  void set(const std::string& value) {
#ifdef _WIN32
    _putenv_s(name_, value.c_str());
#else
    if (value.empty())
      unsetenv(name_);
    else
      setenv(name_, value.c_str(), 1);
#endif
  }
  const char* name_;
  std::string saved_;
};

TEST_F(HttpFake, NetworkFailuresSayInKoreanWhatToCheckBeforeTheSystemsText) {
  struct failureCase {
    std::string label;
    std::function<void(httpSettings&)> setUp;  // the client's settings for this failure
    bool streamed;                             // through stream (a file) rather than fetch
    std::string advice;                        // the Korean sentence that begins the detail
    std::string systemText;                    // curl's words, kept after it ("" for our own)
    errorKind kind;
  };
  fake.stall(meta, "/silent", std::chrono::minutes(2));
  fakeResponse cut{200, std::string(100'000, 'c'), {}};
  cut.pieces = {{std::chrono::milliseconds(0), 10'000}};
  cut.cut = true;
  fake.serve(meta, "/cut", cut);
  fakeResponse trickle{200, std::string(100'000, 't'), {}};
  trickle.pieces = {{std::chrono::milliseconds(0), 10'000}, {std::chrono::minutes(2), 10'000}};
  fake.serve(meta, "/trickle", trickle);
  fake.serve(meta, "/x", "fine");
  testCA otherCA;
  const auto otherCAFile = fake.caFile().parent_path() / "other-ca.pem";
  otherCA.writeCAFile(otherCAFile);

  const failureCase cases[] = {
      {"connection refused",
       [](httpSettings& s) {
         for (auto& [from, to] : s.connectTo) to = "127.0.0.1:1";
       },
       false, "서버에 연결하지 못했어요. 인터넷 연결과 방화벽, 보안 프로그램, 프록시 설정을 확인해 주세요",
       "Couldn't connect to server", errorKind::network},
      {"certificate refused", [&](httpSettings& s) { s.caFile = otherCAFile; }, false,
       "서버의 보안 인증서를 확인하지 못했어요.", "SSL", errorKind::other},
      {"connection cut", [](httpSettings&) {}, false,
       "서버와의 연결이 도중에 끊겼어요. 인터넷 연결이 안정적인지 확인하고 다시 시도해 주세요",
#ifdef _WIN32
       // Schannel reports the cut as a failed receive where OpenSSL reports the missing bytes.
       "Failure when receiving data from the peer",
#else
       "transfer closed",
#endif
       errorKind::network},
      {"time-out", [](httpSettings& s) { s.timeout = std::chrono::milliseconds(300); }, false,
       "서버의 응답을 기다리다 시간이 다 됐어요. 인터넷 연결 상태를 확인하고 다시 시도해 주세요",
       "Timeout was reached", errorKind::timedOut},
      {"stall", [](httpSettings& s) { s.stallLimit = std::chrono::milliseconds(300); }, true,
       "서버에서 0.3초 동안 데이터가 오지 않았어요. 인터넷 연결 상태를 확인하고 다시 시도해 주세요.", "",
       errorKind::timedOut},
  };
  const std::map<std::string, std::string> paths = {{"connection refused", "/x"},
                                                    {"certificate refused", "/x"},
                                                    {"connection cut", "/cut"},
                                                    {"time-out", "/silent"},
                                                    {"stall", "/trickle"}};
  for (const auto& [label, setUp, streamed, advice, systemText, kind] : cases) {
    httpSettings settings = fake.settings();
    setUp(settings);
    httpClient client(settings);
    const std::string address = url(paths.at(label));
    error failure;
    if (streamed) {
      auto request = newRequest(address);
      ASSERT_TRUE(request);
      auto streamedAnswer = client.stream(*request, {}, [](std::string_view) -> status { return ok; });
      ASSERT_FALSE(streamedAnswer) << label;
      failure = streamedAnswer.error();
    } else {
      auto fetched = fetch(client, address, 1 << 20);
      ASSERT_FALSE(fetched) << label;
      failure = fetched.error();
      // The beginning every fetch failure keeps.
      ASSERT_TRUE(failure.text.starts_with("서버 연결 실패 (piston-meta.mojang.com): ")) << failure.text;
      failure.text.erase(0, std::string("서버 연결 실패 (piston-meta.mojang.com): ").size());
    }
    EXPECT_TRUE(failure.text.starts_with(advice)) << label << ": " << failure.text;
    EXPECT_NE(failure.text.find(systemText, advice.size()), std::string::npos)
        << label << ": " << failure.text;
    EXPECT_TRUE(failure.text.ends_with(".")) << label << ": " << failure.text;
    EXPECT_EQ(failure.kind, kind) << label;
  }
}

TEST_F(HttpFake, AProxyThatRefusesTheTunnelIsNamedAsTheProxy) {
  fake.serve(meta, "/x", "fine");
  // The fake's plain HTTP server answers a CONNECT as no tunnel, the way a refusing proxy does.
  scopedVariable proxy("https_proxy", "http://127.0.0.1:" + std::to_string(fake.plainPort()));
  scopedVariable noProxy("no_proxy", "");
  scopedVariable upperNoProxy("NO_PROXY", "");
  httpSettings settings = fake.settings();
  settings.connectTo.clear();  // the proxy is the way there
  httpClient client(settings);
  auto fetched = fetch(client, url("/x"), 1024);
  ASSERT_FALSE(fetched);
  EXPECT_TRUE(
      fetched.error().text.starts_with("서버 연결 실패 (piston-meta.mojang.com): 프록시 서버가 연결을 "
                                       "거부했어요. 프록시 설정을 확인해 주세요 ("))
      << fetched.error().text;
  EXPECT_TRUE(fetched.error().is(errorKind::other));  // not worth another try: it stands
  EXPECT_EQ(fake.calls(meta, "/x"), 0);
}

TEST_F(HttpFake, ManyThreadsShareTheClientAndReuseConnections) {
  constexpr int threads = 16;
  constexpr int rounds = 20;
  for (int t = 0; t < threads; ++t)
    fake.serve(meta, "/t" + std::to_string(t), "body of " + std::to_string(t));
  httpClient client(fake.settings());
  std::vector<std::future<int>> workers;
  for (int t = 0; t < threads; ++t) {
    workers.push_back(std::async(std::launch::async, [&, t] {
      int good = 0;
      for (int round = 0; round < rounds; ++round) {
        auto body = fetch(client, url("/t" + std::to_string(t)), 1024);
        good += body && *body == "body of " + std::to_string(t);
      }
      return good;
    }));
  }
  for (auto& worker : workers) EXPECT_EQ(worker.get(), rounds);

  std::set<int> connections;
  for (const auto& request : fake.received()) connections.insert(request.clientPort);
  EXPECT_LE(connections.size(), static_cast<std::size_t>(threads * rounds / 4));
}

TEST_F(HttpFake, IdleConnectionsAreKeptWithinTheLimitsAndClosedOnRequest) {
  fake.serve(meta, "/x", "x");
  auto portsOfThreeFetches = [&](httpClient& client, bool closeBetween) {
    std::size_t before = fake.received().size();
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(fetch(client, url("/x"), 10));
      if (closeBetween) client.closeIdleConnections();
    }
    std::set<int> ports;
    auto received = fake.received();
    for (std::size_t i = before; i < received.size(); ++i) ports.insert(received[i].clientPort);
    return ports.size();
  };

  httpClient keeping(fake.settings());
  EXPECT_EQ(portsOfThreeFetches(keeping, false), 1u);
  EXPECT_EQ(portsOfThreeFetches(keeping, true), 3u);

  httpSettings noIdle = fake.settings();
  noIdle.maxIdleConnectionsPerHost = 0;
  httpClient notKeeping(noIdle);
  EXPECT_EQ(portsOfThreeFetches(notKeeping, false), 3u);
}

TEST_F(HttpFake, StreamHandsTheBodyToTheSink) {
  std::string body(200'000, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
  fake.serve(meta, "/big", body);
  httpClient client(fake.settings());
  std::string collected;
  auto response = client.stream(*newRequest(url("/big")), {}, [&](std::string_view piece) {
    collected += piece;
    return ok;
  });
  ASSERT_TRUE(response) << response.error().text;
  EXPECT_EQ(response->status, 200);
  EXPECT_TRUE(response->body.empty());
  EXPECT_EQ(collected, body);

  // An error page is not the caller's body: it comes back as a status, unread.
  fake.serve(meta, "/missing", fakeResponse{404, std::string(200'000, 'e'), {}});
  collected.clear();
  auto missing = client.stream(*newRequest(url("/missing")), {}, [&](std::string_view piece) {
    collected += piece;
    return ok;
  });
  ASSERT_TRUE(missing) << missing.error().text;
  EXPECT_EQ(missing->status, 404);
  EXPECT_TRUE(collected.empty());
}

TEST_F(HttpFake, ASinkErrorEndsTheStreamAsItIs) {
  fake.serve(meta, "/big", std::string(200'000, 'z'));
  httpClient client(fake.settings());
  int pieces = 0;
  auto response = client.stream(*newRequest(url("/big")), {}, [&](std::string_view) -> status {
    ++pieces;
    return fail("disk full", errorKind::alreadyExists);
  });
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().text, "disk full");
  EXPECT_TRUE(response.error().is(errorKind::alreadyExists));
  EXPECT_EQ(pieces, 1);
}

TEST_F(HttpFake, FailFirstAnswers500ThenTheResponse) {
  fake.failFirst(meta, "/flaky", 2, fakeResponse{200, "finally", {}});
  httpClient client(fake.settings());
  for (int i = 0; i < 2; ++i) {
    auto fetched = fetch(client, url("/flaky"), 100);
    ASSERT_FALSE(fetched);
    EXPECT_EQ(fetched.error().text, meta + " 응답 오류 (HTTP 500)");
  }
  auto fetched = fetch(client, url("/flaky"), 100);
  ASSERT_TRUE(fetched) << fetched.error().text;
  EXPECT_EQ(*fetched, "finally");
  EXPECT_EQ(fake.calls(meta, "/flaky"), 3);
}

struct versionRecord {
  std::string id;
  int size = 0;
  static constexpr auto jsonFields() {
    return std::tuple{jsonField("id", &versionRecord::id), jsonField("size", &versionRecord::size)};
  }
};

TEST_F(HttpFake, FetchJSONDecodesARecord) {
  fake.serve(meta, "/v.json",
             fakeResponse{200, R"({"id":"1.21.1","size":42})", {{"Content-Type", "application/json"}}});
  httpClient client(fake.settings());
  versionRecord record;
  auto decoded = fetchJSON(client, url("/v.json"), record);
  ASSERT_TRUE(decoded) << decoded.error().text;
  EXPECT_EQ(record.id, "1.21.1");
  EXPECT_EQ(record.size, 42);
}

}  // namespace
}  // namespace kestro
