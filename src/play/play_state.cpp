#include "play/play_state.h"

#include <algorithm>
#include <system_error>

namespace kestro {

result<std::thread> startThread(std::function<void()> task) {
  try {
    return std::thread(std::move(task));
  } catch (const std::system_error& e) {
    return fail(e.what());
  }
}

void recentRate::restart(steadyTime at) {
  samples_.clear();
  samples_.emplace_back(at, 0);
}

void recentRate::record(steadyTime at, long long count) {
  if (!samples_.empty() && at - samples_.back().first < sampleStep) return;
  samples_.emplace_back(at, count);
  // One sample at least a window old is all the measure needs of the past.
  while (samples_.size() >= 2 && samples_[1].first <= at - window) samples_.pop_front();
}

long long recentRate::perSecond(steadyTime now, long long count) const {
  if (samples_.empty()) return 0;
  auto reference = samples_.front();
  for (const auto& sample : samples_)
    if (sample.first <= now - window) reference = sample;
  const std::chrono::duration<double> span = now - reference.first;
  if (span < shortestSpan || count <= reference.second) return 0;
  return static_cast<long long>(static_cast<double>(count - reference.second) / span.count());
}

playState::~playState() {
  {
    std::lock_guard lock(mu_);
    if (cancel_) cancel_->request_stop();
    // A game left running outlives the launcher; its job only stops watching it.
    if (leaving_ && game_) game_->release();
  }
  // A cancelled job ends at its next step, a released game's at once. A game that still runs
  // otherwise is waited for: the job's last steps still need this object.
  if (task_.joinable()) task_.join();
}

gameProgress playState::view() {
  std::lock_guard lock(mu_);
  gameProgress seen = status_;
  // Measured when asked, so a stall shows as the speed falling, not as the last one standing.
  if (seen.Phase == phases::download) seen.BytesPerSecond = rate_.perSecond(now_(), seen.BytesDone);
  return seen;
}

bool playState::busy() {
  std::lock_guard lock(mu_);
  return active_;
}

bool playState::uses(std::string_view profileID) {
  std::lock_guard lock(mu_);
  return active_ && status_.Profile == profileID;
}

result<std::string> playState::cancelDownload() {
  std::lock_guard lock(mu_);
  if (!active_ || status_.Phase == phases::running) return fail("취소할 다운로드가 없어요.");
  if (cancel_) cancel_->request_stop();
  return std::string("다운로드를 취소하는 중이에요.");
}

void playState::progress(std::string_view phase, std::string_view detail, long long done, long long total,
                         long long bytesTotal) {
  std::lock_guard lock(mu_);
  status_.Phase = phase;
  status_.Detail = detail;
  status_.Done = done;
  status_.Total = total;
  status_.BytesDone = 0;
  status_.BytesTotal = bytesTotal;
  rate_.restart(now_());
}

void playState::downloadProgress(long long done, long long total) {
  std::lock_guard lock(mu_);
  if (status_.Phase == phases::download && total == status_.Total && done > status_.Done) status_.Done = done;
}

void playState::bytesProgress(long long bytes) {
  std::lock_guard lock(mu_);
  if (status_.Phase != phases::download) return;
  status_.BytesDone = std::max(0ll, status_.BytesDone + bytes);
  rate_.record(now_(), status_.BytesDone);
}

void playState::finish(std::string_view phase, std::string_view detail) {
  std::lock_guard lock(mu_);
  active_ = false;
  if (cancel_) cancel_->request_stop();
  cancel_.reset();
  game_.reset();
  status_.Phase = phase;
  status_.Detail = detail;
}

status playState::begin(std::string_view profileID, std::function<void(const jobContext&)> body) {
  std::lock_guard lock(mu_);
  return beginLocked(gameProgress{std::string(profileID), std::string(phases::planning),
                                  "공식 게임 파일 목록을 확인하는 중", 0, 0},
                     std::move(body));
}

status playState::adopt(std::string_view profileID, std::shared_ptr<quietProcess> game,
                        std::function<void(const jobContext&)> body) {
  std::lock_guard lock(mu_);
  auto begun = beginLocked(
      gameProgress{std::string(profileID), std::string(phases::running), std::string(gameRunningText), 0, 0},
      std::move(body));
  if (begun) game_ = std::move(game);
  return begun;
}

status playState::beginLocked(gameProgress status, std::function<void(const jobContext&)> body) {
  if (active_) return fail("다른 게임 또는 다운로드가 진행 중이에요.");
  // The previous job has finished; its task is at most returning.
  if (task_.joinable()) task_.join();
  std::stop_source source;
  // The job's context depends on nothing else: the request that started it ends right away.
  // The task reports through this lock, so marking the job after its start, still under the
  // lock, comes before anything it reports; a start that fails leaves the launcher as it was
  // instead of busy for good with a job that never runs.
  auto task = start_([body = std::move(body), context = jobContext(source.get_token())] { body(context); });
  if (!task)
    return fail("게임 작업을 시작하지 못했어요 (" + task.error().text + "). 잠시 뒤 다시 시도해 주세요.");
  task_ = std::move(*task);
  cancel_ = source;
  active_ = true;
  stopping_ = false;
  status_ = std::move(status);
  return ok;
}

status playState::startRunning(const jobContext& context,
                               const std::function<result<std::shared_ptr<quietProcess>>()>& start) {
  std::lock_guard lock(mu_);
  if (auto cancelled = context.err()) return fail(*cancelled);
  auto started = start();
  if (!started) return fail(started.error());
  game_ = std::move(*started);
  status_.Phase = phases::running;
  status_.Detail = gameRunningText;
  return ok;
}

bool playState::gameRunning() {
  std::lock_guard lock(mu_);
  return active_ && status_.Phase == phases::running;
}

result<std::string> playState::stopGame() {
  std::lock_guard lock(mu_);
  if (!active_ || status_.Phase != phases::running || !game_) return fail("종료할 게임이 없어요.");
  stopping_ = true;
  game_->endTree();
  return std::string("게임을 종료하는 중이에요.");
}

void playState::leaveGameRunning() {
  std::lock_guard lock(mu_);
  leaving_ = true;
}

bool playState::stoppedByPlayer() {
  std::lock_guard lock(mu_);
  return stopping_;
}

}  // namespace kestro
