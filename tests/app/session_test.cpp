#include "app/session.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

#include "base/files.h"
#include "base/folder_lock.h"
#include "base/program.h"
#include "test_folder.h"
#include "test_platform.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

// A server on loopback that answers /health the way it is told to: with a fixed version
// header (none when empty), or with what a function gives for each probe in turn.
class healthServer {
 public:
  explicit healthServer(std::string version) : healthServer([version](int) { return version; }) {}
  explicit healthServer(std::function<std::string(int probe)> answer) {
    server_.Get("/health", [this, answer](const httplib::Request&, httplib::Response& response) {
      std::string version = answer(++probes_);
      if (!version.empty()) response.set_header("X-Kestro-Launcher", version);
      response.status = 204;
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~healthServer() {
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  httplib::Server server_;
  std::atomic<int> probes_{0};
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

// The lock a test takes in place of another copy of the launcher; the lock belongs to one handle,
// so a second take in this same process is refused as another process's would be.
class otherCopy {
 public:
  explicit otherCopy(const fs::path& dataDir) {
    auto taken = folderLock::take(dataDirectoryLockFile(dataDir));
    if (taken && taken->has_value()) lock_ = std::move(*taken);
  }
  bool holds() {
    std::lock_guard guard(mutex_);
    return lock_.has_value();
  }
  void end() {
    std::lock_guard guard(mutex_);
    lock_.reset();
  }

 private:
  std::mutex mutex_;
  std::optional<folderLock> lock_;
};

TEST(ClaimDataDirectory, AFreeDataDirectoryIsClaimedAndHeld) {
  testFolder data;
  auto claimed = claimDataDirectory(data.path(), [](const std::string&) -> status { return ok; });
  ASSERT_TRUE(claimed) << claimed.error().text;
  ASSERT_TRUE(claimed->has_value());
  EXPECT_TRUE(fs::is_regular_file(dataDirectoryLockFile(data.path())));
  KESTRO_EXPECT_MODE(dataDirectoryLockFile(data.path()), fs::perms::owner_read | fs::perms::owner_write);
  otherCopy second(data.path());
  EXPECT_FALSE(second.holds());
}

struct heldCase {
  std::string name;
  // What the copy holding the lock answers at each probe ("" for no version header); it lets go
  // of the lock (ends) at the probe named by endsAt, 0 for never.
  std::function<std::string(int probe)> answer;
  int endsAt;
  bool claimed;  // this start gets the lock and serves
  bool opened;   // this start opened the holder's page instead
};

TEST(ClaimDataDirectory, WhileAnotherCopyHoldsItThatCopyIsOpenedOrWaitedFor) {
  const std::vector<heldCase> cases{
      {"it answers", [](int) { return std::string(programVersion); }, 0, false, true},
      {"it answers once it has started",
       [](int probe) { return probe == 1 ? std::string() : std::string(programVersion); }, 0, false, true},
      {"it ends while this start waits", [](int) { return std::string(); }, 1, true, false},
  };
  for (const auto& c : cases) {
    testFolder data;
    otherCopy holder(data.path());
    ASSERT_TRUE(holder.holds()) << c.name;
    healthServer running([&](int probe) {
      if (probe == c.endsAt) holder.end();
      return c.answer(probe);
    });
    storeSession(data.path(), running.url());
    std::vector<std::string> opened;
    // The patience only bounds a fault; each case ends on what the holder does.
    auto claimed = claimDataDirectory(
        data.path(),
        [&](const std::string& url) -> status {
          opened.push_back(url);
          return ok;
        },
        std::chrono::seconds(30));
    ASSERT_TRUE(claimed) << c.name << ": " << claimed.error().text;
    EXPECT_EQ(claimed->has_value(), c.claimed) << c.name;
    EXPECT_EQ(opened, c.opened ? std::vector<std::string>{running.url()} : std::vector<std::string>{})
        << c.name;
    // The session folder is the holder's: a start that does not hold the lock leaves it be.
    EXPECT_EQ(fileContent(sessionDirectory(data.path()) / "url"), running.url()) << c.name;
  }
}

TEST(ClaimDataDirectory, AHolderThatNeitherAnswersNorEndsRefusesTheStartAndKeepsItsSession) {
  testFolder data;
  otherCopy holder(data.path());
  ASSERT_TRUE(holder.holds());
  int opens = 0;
  auto opener = [&](const std::string&) -> status {
    ++opens;
    return ok;
  };
  // No session folder at all (the holder has removed its own and waits for its game), then one
  // whose server has closed (the holder waits for a request that does not end).
  auto withoutSession = claimDataDirectory(data.path(), opener, std::chrono::milliseconds(0));
  ASSERT_FALSE(withoutSession);
  EXPECT_EQ(withoutSession.error().text, stillStoppingText);
  EXPECT_FALSE(fs::exists(sessionDirectory(data.path())));

  storeSession(data.path(), "http://127.0.0.1:1");
  ageSession(data.path(), std::chrono::seconds(60));
  auto closedServer = claimDataDirectory(data.path(), opener, std::chrono::milliseconds(0));
  ASSERT_FALSE(closedServer);
  EXPECT_EQ(closedServer.error().text, stillStoppingText);
  EXPECT_EQ(fileContent(sessionDirectory(data.path()) / "url"), "http://127.0.0.1:1");
  EXPECT_EQ(opens, 0);
}

}  // namespace
}  // namespace kestro
