// The real executable, started as the player's desktop would start it.
#include <gtest/gtest.h>
#include <httplib.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <thread>

#include "base/files.h"
#include "base/utf8_path.h"
#include "launcher_process.h"
#include "other_user.h"
#include "test_folder.h"
#include "test_platform.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

const fs::path launcherPath = KESTRO_LAUNCHER_PATH;

// A stand-in browser: $BROWSER points at a script that records the URL it was asked to open.
class recordingBrowser {
 public:
  explicit recordingBrowser(const fs::path& folder)
      : script_(folder / "browser.sh"), record_(folder / "opened") {
    std::ofstream(script_) << "#!/bin/sh\nprintf '%s' \"$1\" > \"" << record_.string() << ".part\"\nmv \""
                           << record_.string() << ".part\" \"" << record_.string() << "\"\n";
    fs::permissions(script_, fs::perms::owner_all);
  }
  std::string environment() const { return "BROWSER=" + script_.string(); }
  std::optional<std::string> opened(std::chrono::seconds patience = std::chrono::seconds(5)) const {
    auto until = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < until) {
      if (auto text = readFile(record_)) return *text;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  }

 private:
  fs::path script_;
  fs::path record_;
};

std::string tokenFrom(const std::string& page) {
  auto at = page.find("name=\"kestro-token\" content=\"");
  if (at == std::string::npos) return "";
  return page.substr(at + 29, 64);
}

class LauncherBinary : public ::testing::Test {
 protected:
  fs::path dataDir() const { return data.path() / "데이터 폴더"; }

  std::unique_ptr<launcherProcess> start(std::vector<std::string> extra = {}) {
    std::vector<std::string> arguments{"--no-browser", "--port", "0", "--data-dir", utf8Path(dataDir())};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return std::make_unique<launcherProcess>(launcherPath, arguments,
                                             std::vector<std::string>{browser.environment()});
  }

  testFolder data;
  recordingBrowser browser{data.path()};
};

TEST_F(LauncherBinary, PrintsOnlyTheBaseURLServesAndQuitsCleanly) {
  auto first = start();
  auto url = first->readLine();
  ASSERT_TRUE(url) << first->errors();
  ASSERT_TRUE(url->starts_with("http://127.0.0.1:"));
  EXPECT_EQ(*readFile(dataDir() / "session" / "url"), *url);

  httplib::Client client(*url);
  auto page = client.Get("/");
  ASSERT_TRUE(page);
  std::string token = tokenFrom(page->body);
  ASSERT_EQ(token.size(), 64u);

  auto noToken = client.Post("/api/action", "{\"action\":\"quit\"}", "application/json");
  ASSERT_TRUE(noToken);
  EXPECT_EQ(noToken->status, 403);
  auto foreign = client.Post("/api/action", {{"X-Kestro-Token", token}, {"Origin", "http://evil.example"}},
                             "{\"action\":\"quit\"}", "application/json");
  ASSERT_TRUE(foreign);
  EXPECT_EQ(foreign->status, 403);
  auto wrongHost = client.Get("/health", {{"Host", "localhost:" + url->substr(17)}});
  ASSERT_TRUE(wrongHost);
  EXPECT_EQ(wrongHost->status, 403);

  auto quit = client.Post("/api/action", {{"X-Kestro-Token", token}, {"Origin", *url}},
                          "{\"action\":\"quit\"}", "application/json");
  ASSERT_TRUE(quit);
  EXPECT_EQ(quit->status, 200);
  EXPECT_EQ(quit->body, "{\"message\":\"Ulvo 클라이언트를 종료했어요.\"}\n");
  EXPECT_EQ(first->wait(), 0) << first->errors();
#ifdef _WIN32
  EXPECT_EQ(first->output(), *url + "\r\n");  // standard output is a text stream on Windows
#else
  EXPECT_EQ(first->output(), *url + "\n");
#endif
  EXPECT_FALSE(fs::exists(dataDir() / "session"));
  EXPECT_FALSE(browser.opened(std::chrono::seconds(0)));
}

// The page carries the token every action needs, so another user of the machine must not get
// even the page; the player's own programs still do.
TEST_F(LauncherBinary, AnotherUserOfTheMachineGetsNotEvenThePage) {
  if (auto why = otherUserUnavailable(); !why.empty()) GTEST_SKIP() << why;
  auto running = start();
  auto url = running->readLine();
  ASSERT_TRUE(url) << running->errors();
  auto theirs = exchangeAsOtherUser(std::stoi(url->substr(17)), "GET / HTTP/1.1\r\nHost: " + url->substr(7) +
                                                                    "\r\nConnection: close\r\n\r\n");
  ASSERT_TRUE(theirs) << theirs.error().text;
  EXPECT_TRUE(theirs->connected);
  EXPECT_TRUE(theirs->endedByServer);
  EXPECT_EQ(theirs->received, "");

  httplib::Client client(*url);
  auto page = client.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(tokenFrom(page->body).size(), 64u);
}

TEST_F(LauncherBinary, AskedToStopFromOutsideItEndsAsQuitDoes) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no signals to send; a windowless program there is only ever ended";
#else
  for (int number : {SIGTERM, SIGINT}) {
    auto running = start();
    auto url = running->readLine();
    ASSERT_TRUE(url) << running->errors();
    ASSERT_TRUE(fs::exists(dataDir() / "session" / "url"));
    running->sendSignal(number);
    EXPECT_EQ(running->wait(), 0) << sigabbrev_np(number) << ": " << running->errors();
    EXPECT_FALSE(fs::exists(dataDir() / "session")) << sigabbrev_np(number);
    httplib::Client client(*url);
    EXPECT_FALSE(client.Get("/health")) << sigabbrev_np(number);  // it serves no more
  }
#endif
}

TEST_F(LauncherBinary, TheStateOfAFreshDataDirectoryListsTheBuiltIns) {
  auto first = start();
  auto url = first->readLine();
  ASSERT_TRUE(url) << first->errors();
  httplib::Client client(*url);
  std::string token = tokenFrom(client.Get("/")->body);
  auto answer = client.Get("/api/state", {{"X-Kestro-Token", token}});
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->status, 200) << answer->body;
  auto view = parseJSON(answer->body);
  ASSERT_TRUE(view);
  std::vector<std::string> keys;
  for (const auto& [key, unused] : view->items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"account", "job", "profiles", "servers"}));
  EXPECT_EQ((*view)["servers"], jsonValue::array());
  std::vector<std::string> ids, features;
  for (const auto& status : (*view)["profiles"]) {
    ids.push_back(status["id"]);
    features.push_back(status["clientFeatures"]);
    EXPECT_EQ(status["installed"], false);
    EXPECT_EQ(status["dir"], utf8Path(dataDir() / "instances" / std::string(status["id"])));
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"client", "fabric", "vanilla", "quick-26.3", "quick-26.2",
                                           "quick-1.20.1", "quick-1.16.5", "quick-1.12.2", "quick-1.8.9"}));
  EXPECT_EQ(features, (std::vector<std::string>{"full", "full", "hud", "hud", "hud", "", "", "", ""}));
  // Nothing but the session exists until something is saved.
  std::vector<std::string> entries;
  for (const auto& entry : fs::directory_iterator(dataDir()))
    entries.push_back(utf8Path(entry.path().filename()));
  EXPECT_EQ(entries, std::vector<std::string>{"session"});

  auto versions = client.Get("/api/versions", {{"X-Kestro-Token", token}});
  ASSERT_TRUE(versions);
  EXPECT_EQ(parseJSON(versions->body)->size(), 66u);
  auto quick = client.Get("/api/profile?id=quick-fabric-1.20.1", {{"X-Kestro-Token", token}});
  ASSERT_TRUE(quick);
  EXPECT_EQ((*parseJSON(quick->body))["kind"], "fabric");
}

TEST_F(LauncherBinary, ASecondStartOpensTheFirstOnesPageAndEnds) {
#ifdef _WIN32
  GTEST_SKIP() << "the stand-in browser is a $BROWSER script; the Windows build opens pages through "
                  "Edge or ShellExecuteW, which wine hands to the host";
#endif
  auto first = start();
  auto url = first->readLine();
  ASSERT_TRUE(url) << first->errors();

  auto second = start();
  EXPECT_EQ(second->wait(), 0) << second->errors();
  EXPECT_EQ(second->output(), "");
  EXPECT_EQ(browser.opened(), *url);
  // The first copy still owns the data directory and still answers.
  EXPECT_EQ(*readFile(dataDir() / "session" / "url"), *url);
  httplib::Client client(*url);
  auto health = client.Get("/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 204);
}

TEST_F(LauncherBinary, AStaleSessionIsReplacedAndAYoungOneRefused) {
  fs::create_directories(dataDir() / "session");
  setModificationTime(dataDir() / "session", fs::file_time_type::clock::now() - std::chrono::seconds(1));
  auto refused = start();
  EXPECT_EQ(refused->wait(), 1);
  EXPECT_NE(refused->errors().find("Ulvo 클라이언트가 이미 시작 중입니다."), std::string::npos);

  setModificationTime(dataDir() / "session", fs::file_time_type::clock::now() - std::chrono::seconds(5));
  auto replacing = start();
  auto url = replacing->readLine();
  ASSERT_TRUE(url) << replacing->errors();
  EXPECT_EQ(*readFile(dataDir() / "session" / "url"), *url);
}

TEST_F(LauncherBinary, AFixedPortThatIsTakenFailsWithStatusOne) {
  auto first = start();
  auto url = first->readLine();
  ASSERT_TRUE(url);
  testFolder other;
  launcherProcess second(launcherPath,
                         {"--no-browser", "--port", url->substr(17), "--data-dir", utf8Path(other.path())},
                         {browser.environment()});
  EXPECT_EQ(second.wait(), 1);
  std::string errors = second.errors();
  // One line: the date and time, then the error.
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  EXPECT_NE(errors.find("listen tcp 127.0.0.1:" + url->substr(17)), std::string::npos) << errors;
  EXPECT_FALSE(browser.opened(std::chrono::seconds(0)));
}

TEST_F(LauncherBinary, CommandLineErrorsExitTwoAndHelpExitsZero) {
  launcherProcess bad(launcherPath, {"--no-such-option"});
  EXPECT_EQ(bad.wait(), 2);
  EXPECT_NE(bad.errors().find("flag provided but not defined: -no-such-option"), std::string::npos);
  launcherProcess help(launcherPath, {"-help"});
  EXPECT_EQ(help.wait(), 0);
  EXPECT_NE(help.errors().find("loopback port (0 = automatic)"), std::string::npos);
}

}  // namespace
}  // namespace kestro
