#include "play/play_state.h"

#include <gtest/gtest.h>

#include <future>

namespace kestro {
namespace {

// A job that stays in its body until the test lets it go, and reports how it ended.
struct heldJob {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<bool> sawCancel;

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

  ASSERT_TRUE(state.cancelDownload());
  job.release.set_value();
  EXPECT_TRUE(job.sawCancel.get_future().get());
  while (state.busy()) std::this_thread::yield();
  // The end keeps the profile and the counts of the last job.
  EXPECT_EQ(state.view(), (gameProgress{"p1", "ready", "done", 32, 100}));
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
