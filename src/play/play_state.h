// The one background job of the launcher (install, or install and play) as the page sees it,
// and the guards other actions ask it for.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>

#include "base/child_process.h"
#include "base/error.h"
#include "base/job_context.h"
#include "base/json.h"

namespace kestro {

struct gameProgress {
  std::string Profile;
  std::string Phase;  // empty until the first job of this run
  std::string Detail;
  long long Done = 0;
  long long Total = 0;
  // The download phase in bytes: what arrived or was already on disk and verified, the sum of the
  // list's declared sizes (0 when it declares none), and the speed of the last few seconds (0
  // while it is not known yet). Other phases carry 0 speed.
  long long BytesDone = 0;
  long long BytesTotal = 0;
  long long BytesPerSecond = 0;

  bool operator==(const gameProgress&) const = default;

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("profile", &gameProgress::Profile),
                      jsonField("phase", &gameProgress::Phase),
                      jsonField("detail", &gameProgress::Detail),
                      jsonField("done", &gameProgress::Done),
                      jsonField("total", &gameProgress::Total),
                      jsonField("bytesDone", &gameProgress::BytesDone),
                      jsonField("bytesTotal", &gameProgress::BytesTotal),
                      jsonField("bytesPerSecond", &gameProgress::BytesPerSecond)};
  }
};

namespace phases {
inline constexpr std::string_view planning = "planning";
inline constexpr std::string_view download = "download";
inline constexpr std::string_view running = "running";
inline constexpr std::string_view ready = "ready";
inline constexpr std::string_view crash = "crash";
inline constexpr std::string_view failed = "error";
}  // namespace phases

// The job's end after the player ended the game from the launcher: neither a crash nor the
// game's own end.
inline constexpr std::string_view gameStoppedText = "게임을 강제로 종료했어요.";
inline constexpr std::string_view gameRunningText = "Minecraft가 실행 중이에요.";

// Starts a job's task; fails with the system's text when no thread can be made. A seam, so tests
// can make the start fail without exhausting the machine's threads.
using taskStarter = std::function<result<std::thread>(std::function<void()>)>;
result<std::thread> startThread(std::function<void()> task);

// The time the speed is measured with. A seam, so tests move time on without sleeping.
using steadyReading = std::function<std::chrono::steady_clock::time_point()>;

// The speed of a growing count over its last few seconds. A single burst (files that were
// already on disk, a slow start) would make an average since the start read too high or too
// low for a long time; the window forgets it after a few seconds, and a stall reads as 0 once
// the window holds nothing new. Samples of the running count are kept at most every quarter
// second, so thousands of reports a second cost a few dozen entries.
class recentRate {
 public:
  using steadyTime = std::chrono::steady_clock::time_point;
  static constexpr std::chrono::seconds window{5};
  static constexpr std::chrono::milliseconds sampleStep{250};
  // Less time than this since the start says nothing yet about the speed.
  static constexpr std::chrono::seconds shortestSpan{1};

  // The count is 0 at this time.
  void restart(steadyTime at);
  void record(steadyTime at, long long count);
  // Per second, from the newest sample at least a window before now (else the oldest) to the
  // count now; 0 while unknown, and never below 0.
  long long perSecond(steadyTime now, long long count) const;

 private:
  std::deque<std::pair<steadyTime, long long>> samples_;
};

class playState {
 public:
  explicit playState(taskStarter start = startThread, steadyReading now = std::chrono::steady_clock::now)
      : start_(std::move(start)), now_(std::move(now)) {}
  // Cancels an active job and waits for its task to end. A game that still runs is waited for,
  // unless the player agreed to leave it running (leaveGameRunning): then it is let go of and
  // goes on after the launcher, and the job's task ends at once.
  ~playState();
  playState(const playState&) = delete;
  playState& operator=(const playState&) = delete;

  gameProgress view();
  bool busy();
  bool uses(std::string_view profileID);
  // Asks a job that is still downloading to stop; the notice for the page, or why not.
  result<std::string> cancelDownload();
  // Every report starts the byte count afresh; only a download's names bytes to fetch.
  void progress(std::string_view phase, std::string_view detail, long long done, long long total,
                long long bytesTotal = 0);
  // Raises Done, and only for the current download phase and total.
  void downloadProgress(long long done, long long total);
  // Adds to BytesDone (a negative count takes back bytes thrown away), only in the download
  // phase; BytesDone never goes below 0.
  void bytesProgress(long long bytes);
  void finish(std::string_view phase, std::string_view detail);

  // Creates the job for a profile and runs body on a task of its own with the job's context.
  // Fails when a job is active, and when its task cannot start (the state is then as before).
  status begin(std::string_view profileID, std::function<void(const jobContext&)> body);

  // Starts the game under the lock, unless the job was cancelled: a cancellation either stops
  // the start or finds the phase "running" and is refused. start gives the game's process (null
  // for a game that cannot be stopped), which stopGame() ends.
  status startRunning(const jobContext& context,
                      const std::function<result<std::shared_ptr<quietProcess>>()>& start);

  // Takes over a game that an earlier run of the launcher left running: the job begins in the
  // phase "running" and body waits for the game. Fails as begin() does.
  status adopt(std::string_view profileID, std::shared_ptr<quietProcess> game,
               std::function<void(const jobContext&)> body);

  // A game is running: the job is in the phase "running".
  bool gameRunning();
  // Ends the running game with everything it started; the notice for the page, or why not.
  result<std::string> stopGame();
  // The player ended the game of this job (asked by the job once the game has ended).
  bool stoppedByPlayer();
  // The launcher is quitting and its game, if one runs, goes on without it.
  void leaveGameRunning();

 private:
  taskStarter start_;
  steadyReading now_;
  std::mutex mu_;
  gameProgress status_;
  recentRate rate_;
  std::optional<std::stop_source> cancel_;
  bool active_ = false;
  std::shared_ptr<quietProcess> game_;  // while the phase is "running"
  bool stopping_ = false;               // the player ended this job's game
  bool leaving_ = false;                // a running game outlives this object
  std::thread task_;

  status beginLocked(gameProgress status, std::function<void(const jobContext&)> body);
};

}  // namespace kestro
