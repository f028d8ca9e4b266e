/*
 * Checks how a starting copy finds or replaces another through the `url` file in the session
 * folder of a data directory. existingSession reads that file, asks the server it names for
 * /health and calls the opener only when the version header fits. acquireSession claims the folder
 * for the new copy and writes its own URL there. Each test has its own testFolder, so no state
 * passes between them, and a healthServer must live until the call that asks it has returned.
 */
#include "app/session.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "base/files.h"
#include "test_folder.h"
#include "test_platform.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

// A server on loopback that answers /health the way it is told to.
class healthServer {
 public:
  explicit healthServer(std::string version) {
    // The handler runs on the server's thread after the constructor has returned, so it holds its
    // own copy of version.
    server_.Get("/health", [version](const httplib::Request&, httplib::Response& response) {
      if (!version.empty()) response.set_header("X-Kestro-Launcher", version);
      response.status = 204;
    });
    // Binding before the thread starts fixes the port, so url() is right from then on; a free port
    // keeps parallel runs apart.
    port_ = server_.bind_to_any_port("127.0.0.1");
    // The loop below waits for the server to run, so a test cannot ask too early and stop() cannot
    // come before listening begins.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~healthServer() {
    // stop() makes listen_after_bind return; without it join() would wait forever.
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

// A failed ASSERT leaves only this helper, so the calling test runs on but is marked as failed.
void storeSession(const fs::path& dataDir, const std::string& url) {
  ASSERT_TRUE(atomicWrite(sessionDirectory(dataDir) / "url", url));
}

// Call this after the last write into the folder, because a new entry there renews the folder's
// modification time.
void ageSession(const fs::path& dataDir, std::chrono::seconds age) {
  setModificationTime(sessionDirectory(dataDir), fs::file_time_type::clock::now() - age);
}

TEST(ExistingSession, ARunningCopyOfThisVersionOpensItsPage) {
  testFolder data;
  healthServer running("0.8.7");
  storeSession(data.path(), running.url());
  std::string opened;
  auto handled = existingSession(data.path(), [&](const std::string& url) -> status {
    opened = url;
    return ok;
  });
  ASSERT_TRUE(handled) << handled.error().text;
  // The outer result tells whether the check itself worked, the inner bool whether a running copy
  // was found.
  EXPECT_TRUE(*handled);
  EXPECT_EQ(opened, running.url());
}

TEST(ExistingSession, AnotherVersionIsAnError) {
  testFolder data;
  healthServer running("0.8.6");
  storeSession(data.path(), running.url());
  auto handled = existingSession(data.path(), [](const std::string&) -> status { return ok; });
  ASSERT_FALSE(handled);
  EXPECT_EQ(handled.error().text, "기존 Ulvo 클라이언트를 종료한 후 새 버전을 실행해 주세요.");
}

TEST(ExistingSession, NoCopyWhenNothingOursAnswers) {
  testFolder data;
  healthServer stranger("");
  int opens = 0;
  auto opener = [&](const std::string&) -> status {
    ++opens;
    return ok;
  };
  // No session folder, a foreign prefix, a server without the version header, a closed port,
  // and content too long to be a URL of ours (cut off by the read's limit, not an error).
  auto none = existingSession(data.path(), opener);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  const std::string oversized = stranger.url() + std::string(sessionFileLimit, '0');
  for (std::string url : {"http://localhost:" + stranger.url().substr(17), stranger.url(),
                          std::string("http://127.0.0.1:1"), oversized}) {
    storeSession(data.path(), url);
    auto handled = existingSession(data.path(), opener);
    ASSERT_TRUE(handled) << url.substr(0, 40) << ": " << handled.error().text;
    EXPECT_FALSE(*handled) << url.substr(0, 40);
  }
  EXPECT_EQ(opens, 0);
}

TEST(ExistingSession, AnUnreadableSessionFileIsAnError) {
  testFolder data;
  fs::create_directories(sessionDirectory(data.path()) / "url");  // a folder where the file should be
  auto handled = existingSession(data.path(), [](const std::string&) -> status { return ok; });
  EXPECT_FALSE(handled);
}

TEST(AcquireSession, ClaimsAFreshDataDirectory) {
  testFolder data;
  auto folder = acquireSession(data.path(), "http://127.0.0.1:4567");
  ASSERT_TRUE(folder) << folder.error().text;
  EXPECT_EQ(*readFile(*folder / "url"), "http://127.0.0.1:4567");
  KESTRO_EXPECT_MODE(*folder, fs::perms::owner_all);
  KESTRO_EXPECT_MODE(*folder / "url", fs::perms::owner_read | fs::perms::owner_write);
}

TEST(AcquireSession, AYoungFolderMeansAnotherCopyIsStartingAndAnOldOneIsReplaced) {
  testFolder data;
  fs::create_directories(sessionDirectory(data.path()));
  // Two seconds still counts as starting and four seconds as left over, so the limit lies between
  // them.
  ageSession(data.path(), std::chrono::seconds(2));
  auto young = acquireSession(data.path(), "http://127.0.0.1:1111");
  ASSERT_FALSE(young);
  EXPECT_EQ(young.error().text, "Ulvo 클라이언트가 이미 시작 중입니다.");

  storeSession(data.path(), "http://127.0.0.1:9");
  ageSession(data.path(), std::chrono::seconds(4));
  auto replaced = acquireSession(data.path(), "http://127.0.0.1:2222");
  ASSERT_TRUE(replaced) << replaced.error().text;
  EXPECT_EQ(*readFile(*replaced / "url"), "http://127.0.0.1:2222");
}

}  // namespace
}  // namespace kestro
