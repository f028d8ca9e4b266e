#include "app/state_view.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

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

}  // namespace
}  // namespace kestro
