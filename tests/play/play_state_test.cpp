#include "play/play_state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <vector>

namespace kestro {
namespace {

// A job that stays in its body until the test lets it go, and reports how it ended.
struct heldJob {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<bool> sawCancel;

  // The returned function keeps this and state by reference, so both must outlive the job; that is
  // why tests wait for busy to end before returning. A promise can be set once, so one heldJob
  // serves one run.
  std::function<void(const jobContext&)> body(playState& state) {
    return [this, &state](const jobContext& context) {
      released.wait();
      sawCancel.set_value(context.cancelled());
      state.finish(phases::ready, "done");
    };
  }
};

TEST(PlayState, BeforeTheFirstJobThePhaseIsEmptyAndNothingIsBusy) {
  playState state;
  EXPECT_EQ(state.view(), gameProgress{});
  EXPECT_FALSE(state.busy());
  EXPECT_EQ(state.cancelDownload().error().text, "취소할 다운로드가 없어요.");
}

TEST(PlayState, DownloadProgressOnlyRisesWithinItsPhaseAndTotal) {
  playState state;
  heldJob job;
  ASSERT_TRUE(state.begin("p1", job.body(state)));
  // The job is still held, so this planning text comes from begin itself.
  EXPECT_EQ(state.view(), (gameProgress{"p1", "planning", "공식 게임 파일 목록을 확인하는 중", 0, 0}));
  state.downloadProgress(5, 0);  // not in the download phase yet
  EXPECT_EQ(state.view().Done, 0);
  state.progress(phases::download, "게임 파일 확인 및 다운로드", 0, 100);
  state.downloadProgress(32, 100);
  state.downloadProgress(10, 100);  // late report of an earlier count
  state.downloadProgress(64, 99);   // another total
  EXPECT_EQ(state.view().Done, 32);
  EXPECT_TRUE(state.uses("p1"));
  EXPECT_FALSE(state.uses("p2"));

  EXPECT_EQ(state.begin("p2", [](const jobContext&) {}).error().text,
            "다른 게임 또는 다운로드가 진행 중이에요.");
  EXPECT_EQ(state.view().Profile, "p1");

  // This just asks the job to stop: it stays in its body until released and then sees cancelled as
  // true.
  ASSERT_TRUE(state.cancelDownload());
  job.release.set_value();
  EXPECT_TRUE(job.sawCancel.get_future().get());
  while (state.busy()) std::this_thread::yield();
  // The end keeps the profile and the counts of the last job.
  EXPECT_EQ(state.view(), (gameProgress{"p1", "ready", "done", 32, 100}));
}

// The speed's clock, moved by the test.
struct handClock {
  std::chrono::steady_clock::time_point at{};
  steadyReading reading() {
    return [this] { return at; };
  }
};

TEST(PlayState, BytesAddUpWithinTheDownloadPhaseAndStartAfreshWithEachReport) {
  handClock clock;
  playState state(startThread, clock.reading());
  heldJob job;
  ASSERT_TRUE(state.begin("p1", job.body(state)));
  state.bytesProgress(500);  // not in the download phase yet
  EXPECT_EQ(state.view().BytesDone, 0);

  state.progress(phases::download, "게임 파일 확인 및 다운로드", 0, 3, 1000);
  for (long long bytes : {300, -100, 500}) state.bytesProgress(bytes);
  auto seen = state.view();
  EXPECT_EQ(seen.BytesDone, 700);
  EXPECT_EQ(seen.BytesTotal, 1000);
  // The file counter is the download's own and does not follow the bytes.
  EXPECT_EQ(seen.Done, 0);
  state.bytesProgress(-5000);  // more taken back than counted
  EXPECT_EQ(state.view().BytesDone, 0);

  // A later phase has no bytes, and counts none.
  state.bytesProgress(900);
  clock.at += std::chrono::seconds(2);
  EXPECT_EQ(state.view().BytesPerSecond, 450);
  state.progress(phases::planning, "Forge 실행 파일을 준비하는 중", 0, 0);
  state.bytesProgress(900);
  EXPECT_EQ(state.view(), (gameProgress{"p1", "planning", "Forge 실행 파일을 준비하는 중", 0, 0, 0, 0, 0}));

  // A second download measures from its own start, not from the first one's bytes.
  state.progress(phases::download, "게임 파일 확인 및 다운로드", 0, 1, 64);
  clock.at += std::chrono::seconds(4);
  state.bytesProgress(64);
  EXPECT_EQ(state.view(), (gameProgress{"p1", "download", "게임 파일 확인 및 다운로드", 0, 1, 64, 64, 16}));

  job.release.set_value();
  while (state.busy()) std::this_thread::yield();
  // The end keeps the bytes like the counts, and no speed is claimed for a finished job.
  EXPECT_EQ(state.view(), (gameProgress{"p1", "ready", "done", 0, 1, 64, 64, 0}));
}

TEST(PlayState, TheSpeedIsThatOfTheLastFewSeconds) {
  using std::chrono::milliseconds;
  struct report {
    milliseconds after;  // since the report before (the first: since the download began)
    long long bytes;
  };
  struct speedCase {
    std::string name;
    std::vector<report> reports;
    milliseconds lookedAt;  // since the download began
    long long bytesPerSecond;
  };
  auto every = [](milliseconds step, int times, long long bytes) {
    return std::vector<report>(times, {step, bytes});
  };
  auto joined = [](std::vector<report> first, const std::vector<report>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
  };
  const std::vector<speedCase> cases{
      {"nothing is claimed in the first second", {{milliseconds(500), 1 << 20}}, milliseconds(900), 0},
      {"a steady stream since the start", every(milliseconds(250), 16, 1 << 18), milliseconds(4000), 1 << 20},
      {"reports closer than a sample step still count", every(milliseconds(10), 100, 1000),
       milliseconds(2000), 50000},
      // Files already on disk count at once; five seconds later only the network's pace is left.
      {"a burst at the start is forgotten after the window",
       joined({{milliseconds(100), 500ll << 20}}, every(milliseconds(500), 20, 100000)), milliseconds(10100),
       200000},
      {"a stall lowers the speed", every(milliseconds(250), 8, 1 << 20), milliseconds(4000), 2 << 20},
      {"a stall as long as the window reads 0", every(milliseconds(250), 8, 1 << 20), milliseconds(7000), 0},
      // Taken back after the window's oldest sample: fewer bytes now than then.
      {"bytes taken back never make the speed negative",
       {{milliseconds(1000), 1 << 20}, {milliseconds(6000), -(1 << 19)}},
       milliseconds(7000),
       0},
  };
  for (const auto& testCase : cases) {
    handClock clock;
    playState state(startThread, clock.reading());
    heldJob job;
    ASSERT_TRUE(state.begin("p1", job.body(state)));
    const auto start = clock.at;
    state.progress(phases::download, "게임 파일 확인 및 다운로드", 0, 1, 1ll << 40);
    for (const auto& step : testCase.reports) {
      clock.at += step.after;
      state.bytesProgress(step.bytes);
    }
    clock.at = start + testCase.lookedAt;
    EXPECT_EQ(state.view().BytesPerSecond, testCase.bytesPerSecond) << testCase.name;
    job.release.set_value();
    while (state.busy()) std::this_thread::yield();
  }
}

TEST(PlayState, ARunningGameCannotBeCancelledAndACancelledJobNeverStartsIt) {
  playState state;
  heldJob job;
  ASSERT_TRUE(state.begin("p1", job.body(state)));
  jobContext live;
  ASSERT_TRUE(state.startRunning(live, [] { return std::shared_ptr<quietProcess>(); }));
  EXPECT_EQ(state.view().Phase, "running");
  EXPECT_EQ(state.cancelDownload().error().text, "취소할 다운로드가 없어요.");

  std::stop_source source;
  source.request_stop();
  bool started = false;
  auto refused = state.startRunning(jobContext(source.get_token()), [&] {
    started = true;
    return std::shared_ptr<quietProcess>();
  });
  EXPECT_FALSE(refused);
  EXPECT_TRUE(refused.error().is(errorKind::cancelled));
  EXPECT_FALSE(started);
  job.release.set_value();
  while (state.busy()) std::this_thread::yield();
}

TEST(PlayState, AJobWhoseTaskCannotStartLeavesNothingBusy) {
  int starts = 0;
  playState state([&](std::function<void()> task) -> result<std::thread> {
    if (++starts == 1) return fail("Resource temporarily unavailable");
    return startThread(std::move(task));
  });
  bool ran = false;
  auto refused = state.begin("p1", [&](const jobContext&) { ran = true; });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text,
            "게임 작업을 시작하지 못했어요 (Resource temporarily unavailable). 잠시 뒤 다시 시도해 주세요.");
  // Nothing is left marked: no job to cancel, the guards of other actions let them through, and
  // the page sees the state from before.
  EXPECT_FALSE(state.busy());
  EXPECT_FALSE(state.uses("p1"));
  EXPECT_EQ(state.cancelDownload().error().text, "취소할 다운로드가 없어요.");
  EXPECT_EQ(state.view(), gameProgress{});

  heldJob job;
  ASSERT_TRUE(state.begin("p2", job.body(state)));
  EXPECT_EQ(state.view().Profile, "p2");
  job.release.set_value();
  EXPECT_FALSE(job.sawCancel.get_future().get());
  while (state.busy()) std::this_thread::yield();
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace kestro
