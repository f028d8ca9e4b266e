#include "app/state_view.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "test_folder.h"
#include "test_launcher.h"

namespace kestro {
namespace {

class StateView : public ::testing::Test {
 protected:
  jsonValue get(std::string path, headerList query = {}) {
    auto request = test.request("GET", std::move(path));
    request.query = std::move(query);
    auto response = test.handler->handle(request);
    EXPECT_EQ(response.status, 200) << response.body;
    auto parsed = parseJSON(response.body);
    EXPECT_TRUE(parsed) << response.body;
    return parsed ? *parsed : jsonValue();
  }

  testFolder data;
  testLauncher test{data.path()};
};

// The page decides what to offer from these two fields alone: the mods pages need a profile that
// takes mods, and the loader choice shows the launcher's own client as Fabric.
TEST_F(StateView, EachProfileSaysWhetherItTakesModsAndWhichLoaderItRuns) {
  struct loaderCase {
    std::string id;
    bool canCustomize;
    std::string loader;
  };
  const std::vector<loaderCase> listed{
      {"client", true, "fabric"},
      {"fabric", true, "fabric"},
      {"vanilla", false, "vanilla"},
  };
  auto view = get("/api/state");
  for (const auto& testCase : listed) {
    jsonValue found;
    for (const auto& status : view["profiles"])
      if (status["id"] == testCase.id) found = status;
    ASSERT_TRUE(found.is_object()) << testCase.id;
    EXPECT_EQ(found["canCustomize"], testCase.canCustomize) << testCase.id;
    EXPECT_EQ(found["loader"], testCase.loader) << testCase.id;
  }

  // One profile alone carries the same fields, here for loaders that are not Fabric's.
  const std::vector<loaderCase> alone{
      {"quick-forge-1.20.1", false, "forge"},
      {"quick-fabric-1.20.1", true, "fabric"},
      {"quick-1.20.1", false, "vanilla"},
  };
  for (const auto& testCase : alone) {
    auto status = get("/api/profile", {{"id", testCase.id}});
    EXPECT_EQ(status["kind"], testCase.loader) << testCase.id;
    EXPECT_EQ(status["canCustomize"], testCase.canCustomize) << testCase.id;
    EXPECT_EQ(status["loader"], testCase.loader) << testCase.id;
  }
}

// The page polls the job's progress while a long action (a mod install from a slow host) holds
// the request lock: the poll reads only the play and account states, which have locks of their own.
TEST_F(StateView, TheStatusAnswersWhileAnotherRequestHoldsTheLock) {
  std::unique_lock held(test.owner.mu);
  auto answered = std::async(std::launch::async, [&] { return get("/api/status"); });
  bool ready = answered.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  held.unlock();  // lets a poll that waited for the lock finish either way
  EXPECT_TRUE(ready);
  auto view = answered.get();
  EXPECT_TRUE(view["job"].is_object()) << view.dump();
  EXPECT_TRUE(view["account"].is_object()) << view.dump();
}

// The job's bytes arrive beside the keys an older page reads, which keep their names and order.
TEST_F(StateView, TheJobStatusCarriesItsBytesBesideTheFileCounter) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  ASSERT_TRUE(test.owner.game.begin("vanilla", [&](const jobContext&) {
    released.wait();
    test.owner.game.finish(phases::ready, "설치를 완료했어요.");
  }));
  test.owner.game.progress(phases::download, "게임 파일 확인 및 다운로드", 0, 2, 5000);
  test.owner.game.downloadProgress(1, 2);
  test.owner.game.bytesProgress(1200);
  auto job = get("/api/status")["job"];
  release.set_value();
  while (test.owner.game.busy()) std::this_thread::yield();
  std::vector<std::string> keys;
  for (const auto& [key, value] : job.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"profile", "phase", "detail", "done", "total", "bytesDone",
                                            "bytesTotal", "bytesPerSecond"}));
  EXPECT_EQ(job["done"], 1);
  EXPECT_EQ(job["total"], 2);
  EXPECT_EQ(job["bytesDone"], 1200);
  EXPECT_EQ(job["bytesTotal"], 5000);
  // Its value follows the clock, which this test does not hold.
  EXPECT_TRUE(job["bytesPerSecond"].is_number_integer()) << job.dump();
  // The whole state's job is the same record; the finished job keeps its bytes.
  EXPECT_EQ(get("/api/state")["job"]["bytesDone"], 1200);
}

}  // namespace
}  // namespace kestro
