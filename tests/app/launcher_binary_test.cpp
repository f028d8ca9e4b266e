// The real executable, started as the player's desktop would start it.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "app/session.h"
#include "base/files.h"
#include "base/program.h"
#include "base/utf8_path.h"
#include "launcher_process.h"
#include "net/sockets.h"
#include "other_user.h"
#include "program_with_fakes.h"
#include "test_folder.h"
#include "test_platform.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

const fs::path launcherPath = KESTRO_LAUNCHER_PATH;

// A stand-in browser: $BROWSER points at a script that records the URL it was asked to open.
class recordingBrowser {
 public:
  // Both paths are set before the body writes the script, which has the record's path built into
  // it. The folder must already exist and must outlive the browser.
  explicit recordingBrowser(const fs::path& folder)
      : script_(folder / "browser.sh"), record_(folder / "opened") {
    // The script writes to a ".part" file and then renames it, so opened() finds either no record
    // or a complete URL. The stream is a temporary that closes at the end of this statement,
    // before the script is made executable and run.
    std::ofstream(script_) << "#!/bin/sh\nprintf '%s' \"$1\" > \"" << record_.string() << ".part\"\nmv \""
                           << record_.string() << ".part\" \"" << record_.string() << "\"\n";
    fs::permissions(script_, fs::perms::owner_all);
  }
  std::string environment() const { return "BROWSER=" + script_.string(); }
  // Polls every 20 milliseconds until the record can be read, and gives nullopt once the deadline
  // has passed. The steady clock keeps the wait independent of changes to the system time.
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

// Takes the session token out of the served page. The searched text is 29 characters long, so the
// token starts 29 past the match, and 64 characters are read from there. A page without the tag
// gives an empty string, which the size check in the first test catches.
std::string tokenFrom(const std::string& page) {
  auto at = page.find("name=\"kestro-token\" content=\"");
  if (at == std::string::npos) return "";
  return page.substr(at + 29, 64);
}

int portOf(const std::string& url) { return std::stoi(url.substr(url.rfind(':') + 1)); }

// A request whose body comes one byte at a time and does not end until end(), as an upload that
// got stuck would: it holds a worker of the server, and so the server's close waits for it. The
// request itself is refused (it carries no token); the refusal is written only once its body is
// read to the end.
class stuckRequest {
 public:
  explicit stuckRequest(const std::string& url) : socket_(connectLoopback(portOf(url))) {
    send("POST /api/action HTTP/1.1\r\nHost: " + url.substr(7) +
         "\r\nContent-Type: application/json\r\nContent-Length: 1000000\r\n\r\n{");
    trickle_ = std::thread([this] {
      std::unique_lock lock(mutex_);
      // Well within the server's wait for each read of a body.
      while (!ended_.wait_for(lock, std::chrono::milliseconds(200), [&] { return over_; }))
        if (!send(" ")) return;
    });
  }
  ~stuckRequest() { end(); }

  bool connected() const { return socket_ != noSocket; }

  // The client gives up: the connection closes, and the server's read of the body fails.
  void end() {
    {
      std::lock_guard lock(mutex_);
      over_ = true;
    }
    ended_.notify_all();
    if (trickle_.joinable()) trickle_.join();
    if (socket_ != noSocket) closeSocket(socket_);
    socket_ = noSocket;
  }

 private:
  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      socketIO sent = sendSome(socket_, bytes.data(), bytes.size());
      if (sent.outcome == socketIO::moved)
        bytes.remove_prefix(sent.bytes);
      else if (sent.outcome != socketIO::wouldBlock)
        return false;
    }
    return true;
  }

  socketHandle socket_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool over_ = false;
  std::thread trickle_;
};

// Waits until nothing answers at url any more: the server there has closed.
bool stopsAnswering(const std::string& url) {
  httplib::Client client(url);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    if (!client.Get("/health")) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

class LauncherBinary : public ::testing::Test {
 protected:
  // A folder the fixture does not create, with Hangul and a space in its name, so each start that
  // uses it also covers non-ASCII paths and arguments containing spaces. The browser's script and
  // record lie beside it, not inside, which keeps them out of the directory listing checked below.
  fs::path dataDir() const { return data.path() / "데이터 폴더"; }

  std::unique_ptr<launcherProcess> start(std::vector<std::string> extra = {}) {
    return startOn(dataDir(), std::move(extra));
  }
  std::unique_ptr<launcherProcess> startOn(const fs::path& folder, std::vector<std::string> extra = {}) {
    std::vector<std::string> arguments{"--no-browser", "--port", "0", "--data-dir", utf8Path(folder)};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return std::make_unique<launcherProcess>(launcherPath, arguments,
                                             std::vector<std::string>{browser.environment()});
  }

  // Must stay declared before browser, whose initializer calls data.path(); members are
  // initialized in declaration order.
  testFolder data;
  recordingBrowser browser{data.path()};
};

TEST_F(LauncherBinary, PrintsOnlyTheBaseURLServesAndQuitsCleanly) {
  auto first = start();
  auto url = first->readLine();
  ASSERT_TRUE(url) << first->errors();
  ASSERT_TRUE(url->starts_with("http://127.0.0.1:"));
  // The session file holds the same URL as the printed line, and it must be there by the time that
  // line can be read.
  EXPECT_EQ(*readFile(dataDir() / "session" / "url"), *url);

  httplib::Client client(*url);
  auto page = client.Get("/");
  ASSERT_TRUE(page);
  std::string token = tokenFrom(page->body);
  ASSERT_EQ(token.size(), 64u);

  // Three requests that must be refused, each for one reason: no token, a valid token with a
  // foreign Origin, and a Host other than the address served. The first two ask to quit, so a
  // refusal that still acted would break the requests after them.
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
  // Waiting comes first: the output compared below is then everything the process printed, and the
  // session folder is checked after its exit.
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
  // Both passes use the same data directory, so the second also shows that a stopped copy leaves
  // nothing behind that hinders the next start.
  for (int number : {SIGTERM, SIGINT}) {
    auto running = start();
    auto url = running->readLine();
    ASSERT_TRUE(url) << running->errors();
    // Confirms that the session existed before the signal, so its absence afterwards means it was
    // removed.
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
  EXPECT_EQ(keys, (std::vector<std::string>{"account", "job", "memory", "profiles", "selected", "servers",
                                            "settings", "trash", "update"}));
  // A fresh data directory has the default settings.
  EXPECT_EQ((*view)["settings"], (jsonValue{{"HighPerformanceGPU", true}}));
  EXPECT_EQ((*view)["servers"], jsonValue::array());
  // The tests' build names no release feed: no update is checked, and the page says so.
  EXPECT_EQ((*view)["update"],
            (jsonValue{{"available", nullptr}, {"current", programVersion}, {"enabled", false}}));
  EXPECT_EQ((*view)["trash"], jsonValue::array());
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
  // Nothing but the session and the lock file that says who owns the folder exists until
  // something is saved.
  std::vector<std::string> entries;
  for (const auto& entry : fs::directory_iterator(dataDir()))
    entries.push_back(utf8Path(entry.path().filename()));
  std::ranges::sort(entries);
  EXPECT_EQ(entries, (std::vector<std::string>{".kestro-lock", "session"}));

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
  // The second copy finds the first one's session, so it exits with 0 and prints nothing. It opens
  // the page although start() passes --no-browser.
  EXPECT_EQ(second->wait(), 0) << second->errors();
  EXPECT_EQ(second->output(), "");
  // The script may still be running when the second copy has ended, so this waits for the record.
  // If none appears, the nullopt compares unequal to the URL and the check fails.
  EXPECT_EQ(browser.opened(), *url);
  // The first copy still owns the data directory and still answers.
  EXPECT_EQ(*readFile(dataDir() / "session" / "url"), *url);
  httplib::Client client(*url);
  auto health = client.Get("/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 204);
}

TEST_F(LauncherBinary, AStaleSessionIsReplacedAndAYoungOneRefused) {
  // A session folder without a url file is what a copy that is still starting looks like, so its
  // age decides. One second old, it makes the new copy give up with status 1.
  fs::create_directories(dataDir() / "session");
  setModificationTime(dataDir() / "session", fs::file_time_type::clock::now() - std::chrono::seconds(1));
  auto refused = start();
  EXPECT_EQ(refused->wait(), 1);
  EXPECT_NE(refused->errors().find("Ulvo 클라이언트가 이미 시작 중입니다."), std::string::npos);

  // The age is set again because the check goes by the folder's modification time. At five seconds
  // the session counts as abandoned and is replaced; the limit lies somewhere between the two ages
  // tested.
  setModificationTime(dataDir() / "session", fs::file_time_type::clock::now() - std::chrono::seconds(5));
  auto replacing = start();
  auto url = replacing->readLine();
  ASSERT_TRUE(url) << replacing->errors();
  EXPECT_EQ(*readFile(dataDir() / "session" / "url"), *url);
}

// A copy that was asked to stop but is held up by a request that does not end still owns the
// data directory: a second start does not serve beside it and leaves its session folder be, and
// once the first has ended, the next start serves alone. Many profiles made at once through what
// the starts handed out are all stored.
TEST_F(LauncherBinary, ACopyHeldUpOnItsWayOutKeepsTheDataDirectoryUntilItEnds) {
  struct stopCase {
    std::string name;
    bool signal;  // asked by SIGTERM, else by the "quit" action
  };
  std::vector<stopCase> cases{{"quit", false}};
#ifndef _WIN32
  cases.push_back({"SIGTERM", true});
#endif
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testFolder folder;
    const fs::path onFolder = folder.path() / "데이터";
    const fs::path session = onFolder / "session";
    auto first = startOn(onFolder);
    auto firstURL = first->readLine();
    ASSERT_TRUE(firstURL) << first->errors();
    httplib::Client client(*firstURL);
    std::string token = tokenFrom(client.Get("/")->body);

    stuckRequest stuck(*firstURL);
    ASSERT_TRUE(stuck.connected());
    // The server takes connections in the order they came and hands each one's request to a
    // worker as soon as its head is whole; the stuck request's head was sent before this
    // connection was made, so by this answer it is with a worker, which the close waits for.
    ASSERT_TRUE(client.Get("/health"));
#ifndef _WIN32
    if (c.signal) first->sendSignal(SIGTERM);
#endif
    if (!c.signal) {
      auto quit = client.Post("/api/action", {{"X-Kestro-Token", token}, {"Origin", *firstURL}},
                              "{\"action\":\"quit\"}", "application/json");
      ASSERT_TRUE(quit);
      ASSERT_EQ(quit->status, 200) << quit->body;
    }
    ASSERT_TRUE(stopsAnswering(*firstURL));
    EXPECT_FALSE(first->wait(std::chrono::milliseconds(0))) << "the stuck request no longer holds it up";
    // As after a long session, the folder is old enough that its age says nothing.
    setModificationTime(session, fs::file_time_type::clock::now() - std::chrono::minutes(10));

    auto second = startOn(onFolder);
    EXPECT_EQ(second->wait(), 1) << "a second copy serves beside the first";
    EXPECT_NE(second->errors().find(stillStoppingText), std::string::npos) << second->errors();
    EXPECT_EQ(fileContent(session / "url"), *firstURL);
    // What the second start gave the user: nothing, else a URL of its own.
    auto secondURL = second->readLine(std::chrono::seconds(1));

    stuck.end();
    EXPECT_EQ(first->wait(), 0) << first->errors();
    EXPECT_FALSE(fs::exists(session));

    auto third = startOn(onFolder);
    auto thirdURL = third->readLine();
    ASSERT_TRUE(thirdURL) << third->errors();
    EXPECT_EQ(fileContent(session / "url"), *thirdURL);

    std::vector<std::string> served{*thirdURL};
    if (secondURL) served.push_back(*secondURL);
    std::vector<std::string> tokens;
    for (const auto& url : served) tokens.push_back(tokenFrom(httplib::Client(url).Get("/")->body));
    constexpr int creates = 80;
    std::vector<std::string> replies(creates);
    std::vector<std::thread> players;
    for (int i = 0; i < creates; ++i) {
      players.emplace_back([&, i] {
        const std::string& url = served[i % served.size()];
        httplib::Client player(url);
        // Eighty at once, each one's owner looked up by the server: what is checked is that
        // every one is stored, not how soon.
        player.set_read_timeout(std::chrono::seconds(60));
        auto answer =
            player.Post("/api/action", {{"X-Kestro-Token", tokens[i % served.size()]}, {"Origin", url}},
                        "{\"action\":\"create\",\"name\":\"프로필 " + std::to_string(i) +
                            "\",\"game\":\"1.20.1\",\"kind\":\"vanilla\",\"ram\":4}",
                        "application/json");
        replies[i] = answer ? answer->body : "no answer";
      });
    }
    for (auto& player : players) player.join();
    std::set<std::string> names;
    for (int i = 0; i < creates; ++i) {
      EXPECT_TRUE(replies[i].contains("프로필을 만들었어요.")) << replies[i];
      names.insert("프로필 " + std::to_string(i));
    }
    auto stored = parseJSON(fileContent(onFolder / "profiles.json"));
    ASSERT_TRUE(stored);
    std::set<std::string> storedNames;
    for (const auto& profile : *stored) storedNames.insert(profile.value("name", ""));
    EXPECT_EQ(storedNames.size(), names.size());
    EXPECT_EQ(storedNames, names);
  }
}

// Asked to stop while the game runs, the launcher closes its server and removes its session, and
// lives on until the game ends: until then a second start must not serve the same data directory
// (and so cannot start the same profile's game a second time).
TEST_F(LauncherBinary, ACopyWaitingForItsGameAfterSIGTERMKeepsTheDataDirectory) {
#if defined(_WIN32) || !defined(KESTRO_LAUNCHER_WITH_FAKES_PATH)
  GTEST_SKIP() << "signals and the program with the fakes are the Linux build's";
#else
  programWithFakes first(KESTRO_LAUNCHER_WITH_FAKES_PATH);
  ASSERT_TRUE(first.started()) << first.startError();
  const fs::path hold = first.gameDir("quick-1.20.1") / "standin-hold.txt";
  writeBytes(hold, "");
  ASSERT_EQ(first.action(R"({"action":"play","id":"quick-1.20.1"})"),
            (jsonValue{{"message", "게임 준비를 시작했어요."}}));
  auto running = [&] {
    const jsonValue status = first.get("/api/status");
    return status.is_object() && status["job"].is_object() && status["job"].value("phase", "") == "running";
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!running() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(running()) << first.get("/api/status").dump();

  first.process().sendSignal(SIGTERM);
  const fs::path session = first.dataDir() / "session";
  while (fs::exists(session) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_FALSE(fs::exists(session));
  EXPECT_FALSE(first.process().wait(std::chrono::milliseconds(0))) << "the game no longer holds it";

  auto second = startOn(first.dataDir(), {"--minecraft-dir", utf8Path(first.minecraftDir())});
  EXPECT_EQ(second->wait(), 1) << "a second copy serves while the first waits for its game";
  EXPECT_NE(second->errors().find(stillStoppingText), std::string::npos) << second->errors();
  EXPECT_FALSE(fs::exists(session));

  fs::remove(hold);
  EXPECT_EQ(first.process().wait(std::chrono::seconds(60)), 0) << first.process().errors();
  auto next = startOn(first.dataDir(), {"--minecraft-dir", utf8Path(first.minecraftDir())});
  auto url = next->readLine();
  ASSERT_TRUE(url) << next->errors();
  EXPECT_EQ(fileContent(session / "url"), *url);
#endif
}

// The player closes the launcher while playing and agrees that the game goes on: the launcher
// ends and lets go of the data folder, the game goes on writing its log, and the next launcher
// on the folder shows the game running, refuses a second start, and sees its end.
TEST_F(LauncherBinary, AQuitThatLeavesTheGameRunningEndsTheLauncherAndTheNextOneShowsTheGame) {
#if defined(_WIN32) || !defined(KESTRO_LAUNCHER_WITH_FAKES_PATH)
  GTEST_SKIP() << "the program with the fakes is the Linux build's";
#else
  programWithFakes first(KESTRO_LAUNCHER_WITH_FAKES_PATH);
  ASSERT_TRUE(first.started()) << first.startError();
  const fs::path hold = first.gameDir("quick-1.20.1") / "standin-hold.txt";
  writeBytes(hold, "");
  writeBytes(first.gameDir("quick-1.20.1") / "standin-ticks.txt", "");
  ASSERT_EQ(first.action(R"({"action":"play","id":"quick-1.20.1"})"),
            (jsonValue{{"message", "게임 준비를 시작했어요."}}));
  auto phaseOf = [](const jsonValue& status) {
    return status.is_object() && status["job"].is_object() ? status["job"].value("phase", "") : "";
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (phaseOf(first.get("/api/status")) != "running" && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(phaseOf(first.get("/api/status")), "running") << first.get("/api/status").dump();

  EXPECT_EQ(first.action(R"({"action":"quit","leaveGameRunning":true})"),
            (jsonValue{{"message", "Ulvo 클라이언트를 종료했어요."}}));
  EXPECT_EQ(first.process().wait(std::chrono::seconds(30)), 0) << first.process().errors();

  const fs::path launchLog = first.gameDir("quick-1.20.1") / "kestro-launch.log";
  const auto written = fs::file_size(launchLog);
  while (fs::file_size(launchLog) == written && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_GT(fs::file_size(launchLog), written) << "the game stopped writing its log";

  auto next = startOn(first.dataDir(), {"--minecraft-dir", utf8Path(first.minecraftDir())});
  auto url = next->readLine();
  ASSERT_TRUE(url) << next->errors();
  httplib::Client client(*url);
  const std::string token = tokenFrom(client.Get("/")->body);
  auto status = [&] {
    auto answer = client.Get("/api/status", {{"X-Kestro-Token", token}});
    return answer ? parseJSON(answer->body).value_or(jsonValue()) : jsonValue();
  };
  EXPECT_EQ(status()["job"], (jsonValue{{"profile", "quick-1.20.1"},
                                        {"phase", "running"},
                                        {"detail", "Minecraft가 실행 중이에요."},
                                        {"done", 0},
                                        {"total", 0},
                                        {"bytesDone", 0},
                                        {"bytesTotal", 0},
                                        {"bytesPerSecond", 0}}));
  auto again = client.Post("/api/action", {{"X-Kestro-Token", token}, {"Origin", *url}},
                           R"({"action":"install","id":"quick-1.20.1"})", "application/json");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->body, "{\"error\":\"다른 게임 또는 다운로드가 진행 중이에요.\"}\n");

  fs::remove(hold);
  while (phaseOf(status()) == "running" && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(status()["job"].value("detail", ""), "게임을 종료했어요.");
  EXPECT_TRUE(fs::exists(first.dataDir() / "play-time" / "quick-1.20.1.json"));
  EXPECT_FALSE(fs::exists(first.dataDir() / "running-game.json"));
  client.Post("/api/action", {{"X-Kestro-Token", token}, {"Origin", *url}}, R"({"action":"quit"})",
              "application/json");
  EXPECT_EQ(next->wait(), 0) << next->errors();
#endif
}

TEST_F(LauncherBinary, AFixedPortThatIsTakenFailsWithStatusOne) {
  auto first = start();
  auto url = first->readLine();
  ASSERT_TRUE(url);
  // A data directory of its own keeps the second copy from finding the first one's session.
  // Sharing it would end in the handover tested above, with status 0, before the taken port
  // mattered.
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
  // No data directory or browser is passed, since both of these runs end at the command line. The
  // help text is read from the error output too, although its status is 0.
  launcherProcess bad(launcherPath, {"--no-such-option"});
  EXPECT_EQ(bad.wait(), 2);
  EXPECT_NE(bad.errors().find("flag provided but not defined: -no-such-option"), std::string::npos);
  launcherProcess help(launcherPath, {"-help"});
  EXPECT_EQ(help.wait(), 0);
  EXPECT_NE(help.errors().find("loopback port (0 = automatic)"), std::string::npos);
}

}  // namespace
}  // namespace kestro
