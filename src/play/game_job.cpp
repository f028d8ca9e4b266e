#include "play/game_job.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "account/game_credentials.h"
#include "base/child_process.h"
#include "base/file_removal.h"
#include "base/files.h"
#include "base/utf8_path.h"
#include "content/game_server_list.h"
#include "content/launcher_settings.h"
#include "content/performance.h"
#include "install/forge_completion.h"
#include "install/game_plan.h"
#include "net/downloads.h"
#include "play/crash_analysis.h"
#include "play/game_layout.h"
#include "play/game_log.h"
#include "play/graphics_preference.h"
#include "play/host_paths.h"
#include "play/launch_arguments.h"
#include "play/launch_handover.h"
#include "play/play_records.h"

namespace kestro {

namespace {

// What the steps of one job share: what the job was asked to do and what earlier steps made.
struct jobRun {
  const gameJobHost& host;
  const jobContext& context;
  const gameStart& start;
  const profile& p;
  std::optional<gamePlan> plan{};
  gameAccount account{};
  std::optional<gameCommand> command{};
  std::optional<handedOverStart> javaStart{};  // how Java starts the command
  timePoint launchTime{};
  std::optional<processLog> launchLog{};  // open until the job returns
  std::shared_ptr<quietProcess> game{};
  std::string gameListNotice{};  // what the player must hear about the game's server list
  std::jthread sweep{};          // the leftover temporaries' removal, beside the downloads
};

status planTheGame(jobRun& run) {
  const gameJobHost& host = run.host;
  auto plan =
      planGame(planningHost{host.http, host.paths, host.platform, host.osVersion}, run.context, run.p);
  if (!plan) return fail(plan.error());
  run.plan = std::move(*plan);
  return ok;
}

// A launcher killed in the middle of a download or a file write leaves its temporary file
// behind, and nothing else would ever remove it. One that has not been written for an hour
// belongs to no write still under way (a download in progress keeps writing to its file), so the
// sweep runs beside the downloads instead of before them: reading the few hundred folders of an
// install took a warm install a fifth of its time.
status removeLeftoverTemporaries(jobRun& run) {
  // The plan stays as it is until the job ends, and the thread is joined before it goes.
  auto sweep = [&plan = *run.plan, gameDir = run.host.paths.gameDir(run.p.ID),
                cutoff = std::filesystem::file_time_type::clock::now() - leftoverTemporaryAge] {
    std::set<std::filesystem::path> folders{plan.nativeDir, gameDir};
    for (const auto& download : plan.downloads) folders.insert(download.destinationPath().parent_path());
    for (const auto& copy : plan.assetDirCopies) folders.insert(copy.destination.parent_path());
    // A Forge build folder gets its installer, its receipt and the base version's copies written.
    if (plan.forge) {
      folders.insert(plan.forge->root);
      folders.insert(plan.forge->root / "versions" / pathFromUTF8(plan.forge->game));
    }
    constexpr std::array prefixes{atomicWritePrefix, downloadTemporaryPrefix};
    for (const auto& folder : folders) removeStaleTemporaries(folder, prefixes, cutoff);
  };
  try {
    run.sweep = std::jthread([sweep] {
      try {
        sweep();
      } catch (const std::exception&) {
        // A leftover costs only space, and the next job sweeps again.
      }
    });
  } catch (const std::system_error&) {
    sweep();  // no thread to spare: the sweep is cheap enough to wait for
  }
  return ok;
}

status downloadFiles(jobRun& run) {
  playState& game = run.host.game;
  // What the list declares; a file without a size adds nothing here, nor when it is done.
  long long bytesTotal = 0;
  for (const auto& download : run.plan->downloads) bytesTotal += download.file.Size;
  downloadReporter reporter{
      [&game, bytesTotal](std::string_view phase, std::string_view detail, std::size_t done,
                          std::size_t total) {
        game.progress(phase, detail, static_cast<long long>(done), static_cast<long long>(total), bytesTotal);
      },
      [&game](std::size_t done, std::size_t total) {
        game.downloadProgress(static_cast<long long>(done), static_cast<long long>(total));
      },
      [&game](std::int64_t bytes) { game.bytesProgress(bytes); },
  };
  auto done = completeDownloads(run.host.http, run.context, run.plan->downloads, reporter);
  if (run.sweep.joinable()) run.sweep.join();
  return done;
}

// Only a profile with the launcher's Fabric client has a runtime folder to check.
status verifyClientRuntime(jobRun& run) {
  if (!hasPerformance(run.p)) return ok;
  return verifyPerformance(run.host.paths, run.p);
}

status installRuntimeAgent(jobRun& run) { return installBuiltInRuntime(run.host.paths, run.p); }

status layOutNatives(jobRun& run) { return prepareNativeFiles(run.context, *run.plan); }

// The Forge installer's run belongs here: it needs every download, the client runtime and the
// natives in place, and a profile must not be recorded as installed before its generated files
// exist. Plans without a modern Forge setup have nothing to complete.
status runForgeInstaller(jobRun& run) {
  playState& game = run.host.game;
  return completeForge(run.context, *run.plan, run.host.platform,
                       [&game](std::string_view phase, std::string_view detail, long long done,
                               long long total) { game.progress(phase, detail, done, total); });
}

std::filesystem::path installReceipt(const dataPaths& paths, const profile& p) {
  return paths.gameDir(p.ID) / installReceiptName;
}

status writeInstallReceipt(jobRun& run) {
  return writeJSON(installReceipt(run.host.paths, run.p), installReceiptRecord{run.p.Game, run.p.Kind});
}

// An install ends with its receipt; a cancellation that came meanwhile still ends it as one.
status endInstall(jobRun& run) {
  if (auto cancelled = run.context.err()) return fail(*cancelled);
  return ok;
}

status fetchCredentials(jobRun& run) {
  run.host.game.progress(phases::planning, "Microsoft 계정과 실행 설정을 확인하는 중", 0, 0);
  auto account = run.host.credentials(run.context, run.p.Account);
  if (!account) return fail(account.error());
  run.account = std::move(*account);
  return ok;
}

status buildCommandLine(jobRun& run) {
  const gameJobHost& host = run.host;
  auto command = gameCommandLine(*run.plan, host.paths, host.platform, host.osVersion, run.p, run.account);
  if (!command) return fail(command.error());
  run.command = std::move(*command);
  return ok;
}

// The game reads its options in order, so the server comes after everything else.
status addServerJoin(jobRun& run) {
  const std::string& server = run.start.serverAddress;
  if (server.empty()) return ok;
  auto join = serverJoinArguments(run.plan->argumentsList, server, run.host.serverLookup);
  if (!join) return fail(join.error());
  run.command->game.insert(run.command->game.end(), join->begin(), join->end());
  return ok;
}

// The game's own server list shows the launcher's servers too. It is a convenience: whatever
// goes wrong with it is told to the player once the game runs, and never keeps it from starting.
status placeServersInGameList(jobRun& run) {
  auto placed = placeSavedServers(run.host.paths, run.p.ID);
  run.gameListNotice = placed ? *placed : placed.error().text;
  return ok;
}

// Told while the game runs, the one phase that lasts long enough to be read.
status tellGameListNotice(jobRun& run) {
  if (!run.gameListNotice.empty())
    run.host.game.progress(phases::running, "Minecraft가 실행 중이에요. " + run.gameListNotice, 0, 0);
  return ok;
}

// The game's arguments hold the access token, so they go to the game through the launch entry's
// standard input and never onto the command line, which every user of the machine can read.
status handOverTheArguments(jobRun& run) {
  const gameJobHost& host = run.host;
  if (auto installed = installLaunchEntry(host.paths); !installed) return installed;
  const auto gameDir = host.paths.gameDir(run.p.ID);
  auto exports = mainClassExports(*run.command, gameDir, host.platform);
  run.command->jvm.insert(run.command->jvm.end(), exports.begin(), exports.end());
  auto entry = relativePathText(gameDir, host.paths.launchEntryJar(), host.platform);
  auto start = handOver(*run.command, entry, host.platform);
  if (!start) return fail(start.error());
  run.javaStart = std::move(*start);
  return ok;
}

// A log that cannot be opened fails here with its own error: Java was never tried.
status openLaunchLog(jobRun& run) {
  // Logs older than this start belong to an earlier game and say nothing about this one.
  run.launchTime = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  // The last run's log stays readable beside this one; a log that cannot be kept is no reason
  // to refuse the game, which then empties it as before.
  (void)keepPreviousLaunchLog(run.host.paths.gameDir(run.p.ID));
  auto log = processLog::open(run.host.paths.gameDir(run.p.ID) / pathFromUTF8(launchLogName));
  if (!log) return fail(log.error());
  run.launchLog = std::move(*log);
  return ok;
}

// Laptops run a program on the integrated GPU unless it is marked for the other one. The mark is
// a wish to the system, not something the game needs: failing to set it never keeps the game
// from starting. A settings file that cannot be read may hold the player's "off", so the mark is
// then left as it is.
status markForTheDedicatedGPU(jobRun& run) {
  auto settings = readLauncherSettings(run.host.paths);
  if (settings && settings->HighPerformanceGPU) (void)preferHighPerformanceGPU(run.plan->java);
  return ok;
}

// The game leads a tree of its own, so that the player can end it with whatever it started, and
// is recorded before the page can see it running (and so quit leaving it running), so that the
// next launcher knows it again.
status startTheGame(jobRun& run) {
  processOptions options{run.plan->java, std::move(run.javaStart->arguments),
                         run.host.paths.gameDir(run.p.ID), std::move(run.javaStart->input)};
  options.ownTree = true;
  return run.host.game.startRunning(run.context, [&]() -> result<std::shared_ptr<quietProcess>> {
    auto process = quietProcess::start(options, *run.launchLog);
    if (!process) return fail(wrapError("Java를 시작할 수 없어요", process.error()));
    run.game = std::move(*process);
    // Without the record only a later launcher misses the game; this one watches it all the same.
    const processIdentity identity = run.game->identity();
    if (identity.pid > 0)
      (void)recordRunningGame(run.host.paths,
                              runningGameRecord{run.p.ID, identity.pid, identity.started, run.launchTime});
    return run.game;
  });
}

// The launcher waits, and looks at the logs when the game failed by itself. A game the player
// ended is no crash; one the launcher let go of as it quit goes on, recorded for the next run.
status waitForTheGame(jobRun& run) {
  auto ended = run.game->wait();
  if (!ended && ended.error().is(errorKind::cancelled)) return fail(ended.error());
  recordGameEnd(run.host.paths, run.p.ID, run.launchTime);
  // A game the player ended is neither a good launch to compare with nor a crash.
  if (run.host.game.stoppedByPlayer()) return ok;
  const dataPaths& paths = run.host.paths;
  // The record of a good run is what a later crash is compared with; failing to write it
  // costs only that comparison.
  if (ended) {
    (void)recordGoodLaunch(paths, run.p, utf8Path(run.plan->java));
    return ok;
  }
  const std::string failure = "게임이 오류로 종료됐어요 (" + ended.error().text + "). ";
  auto report = diagnose(paths, run.p.ID, run.launchTime);
  if (report) report->Changes = changesSinceGoodLaunch(paths, run.p, utf8Path(run.plan->java));
  if (report && writeJSON(paths.crashPath(run.p.ID), *report))
    return fail(failure + "크래시 분석에서 원인 후보를 확인해 주세요.", errorKind::gameCrash);
  return fail(failure + "게임 폴더의 " + std::string(launchLogName) + "를 확인해 주세요.");
}

enum class stepScope { everyJob, installOnly, playOnly };

struct jobStep {
  std::string_view name;
  stepScope scope;
  status (*run)(jobRun&);

  bool runsFor(jobGoal goal) const {
    switch (scope) {
      case stepScope::everyJob: return true;
      case stepScope::installOnly: return goal == jobGoal::install;
      case stepScope::playOnly: return goal == jobGoal::play;
    }
    return false;
  }
};

// The job in order. The account is asked for only once the game is on disk, so an install never
// needs one. Cancellation is noticed inside the steps that wait on something (planning, the
// downloads, the natives, the Forge installer, the credentials), at the end of an install, and by
// the start itself.
constexpr std::array jobSteps{
    jobStep{"plan", stepScope::everyJob, planTheGame},
    jobStep{"leftovers", stepScope::everyJob, removeLeftoverTemporaries},
    jobStep{"download", stepScope::everyJob, downloadFiles},
    jobStep{"client runtime", stepScope::everyJob, verifyClientRuntime},
    jobStep{"built-in runtime", stepScope::everyJob, installRuntimeAgent},
    jobStep{"natives", stepScope::everyJob, layOutNatives},
    jobStep{"forge", stepScope::everyJob, runForgeInstaller},
    jobStep{"receipt", stepScope::everyJob, writeInstallReceipt},
    jobStep{"install end", stepScope::installOnly, endInstall},
    jobStep{"credentials", stepScope::playOnly, fetchCredentials},
    jobStep{"arguments", stepScope::playOnly, buildCommandLine},
    jobStep{"server join", stepScope::playOnly, addServerJoin},
    jobStep{"game server list", stepScope::playOnly, placeServersInGameList},
    jobStep{"hand-over", stepScope::playOnly, handOverTheArguments},
    jobStep{"launch log", stepScope::playOnly, openLaunchLog},
    jobStep{"graphics", stepScope::playOnly, markForTheDedicatedGPU},
    jobStep{"start", stepScope::playOnly, startTheGame},
    jobStep{"game server list notice", stepScope::playOnly, tellGameListNotice},
    jobStep{"wait", stepScope::playOnly, waitForTheGame},
};

// The job's end as the page shows it. A cancellation wins over whatever failure it caused.
void runGame(const gameJobHost& host, const jobContext& context, const gameStart& start, const profile& p) {
  auto outcome = runGameJob(host, context, start, p);
  if ((!outcome && outcome.error().cause.is(errorKind::cancelled)) || context.cancelled())
    host.game.finish(phases::ready, "작업을 취소했어요.");
  else if (!outcome && outcome.error().cause.is(errorKind::gameCrash))
    host.game.finish(phases::crash, outcome.error().cause.text);
  else if (!outcome)
    host.game.finish(phases::failed, outcome.error().cause.text);
  else if (start.goal == jobGoal::play && host.game.stoppedByPlayer())
    host.game.finish(phases::ready, gameStoppedText);
  else
    host.game.finish(phases::ready,
                     start.goal == jobGoal::play ? "게임을 종료했어요." : "설치를 완료했어요.");
}

}  // namespace

bool isInstalled(const dataPaths& paths, const profile& p) {
  installReceiptRecord receipt;
  if (!readJSON(installReceipt(paths, p), receipt)) return false;
  return receipt.Game == p.Game && receipt.Kind == p.Kind;
}

bool knowsQuickPlay(const gameArguments& arguments) { return namesGameOption(arguments, quickPlayOption); }

result<std::string> startGame(const gameJobHost& host, const gameStart& start, const profile& p) {
  if (start.goal == jobGoal::play) {
    bool signedIn = false;
    bool boundGone = false;
    {
      std::lock_guard lock(host.account.mu);
      const accountState& account = host.account;
      if (p.Account.empty() || (!account.current.Name.empty() && account.current.PlayerID == p.Account)) {
        signedIn = !account.current.Name.empty();
      } else {
        signedIn = std::ranges::any_of(account.others,
                                       [&](const gameAccount& other) { return other.PlayerID == p.Account; });
        boundGone = !signedIn;
      }
    }
    // A profile whose account was signed out says so, rather than play with somebody else.
    if (boundGone) return fail(std::string(boundAccountGoneText));
    if (!signedIn) return fail(std::string(signInFirstText));
  }
  auto begun = host.game.begin(
      p.ID, [host, start, p](const jobContext& context) { runGame(host, context, start, p); });
  if (!begun) return fail(begun.error());
  return "게임 준비를 시작했어요.";
}

void adoptRunningGame(const gameJobHost& host) {
  auto record = readRunningGame(host.paths);
  if (!record) return;
  auto process = quietProcess::adopt(record->identity());
  if (!process) {
    // It ended while no launcher watched it: when, nobody knows, so its time is not counted.
    if (process.error().is(errorKind::notFound)) forgetRunningGame(host.paths);
    return;
  }
  std::shared_ptr<quietProcess> game = std::move(*process);
  (void)host.game.adopt(record->Profile, game,
                        [paths = host.paths, &state = host.game, game, record = *record](const jobContext&) {
                          auto ended = game->wait();
                          if (!ended && ended.error().is(errorKind::cancelled)) {
                            state.finish(phases::ready, "작업을 취소했어요.");
                            return;
                          }
                          recordGameEnd(paths, record.Profile, record.LaunchTime);
                          state.finish(phases::ready,
                                       state.stoppedByPlayer() ? gameStoppedText : "게임을 종료했어요.");
                        });
}

namespace {

// Natives laid out outside the game folder (an ASCII-only folder for a game folder whose path is
// not) are the job's alone: every job lays them out anew, and they go with the job's end unless
// the game goes on without the launcher and still loads from them.
void removeOutsideNatives(const jobRun& run, bool gameGoesOn) {
  if (!run.plan || gameGoesOn) return;
  const auto gameDir = run.host.paths.gameDir(run.p.ID);
  if (run.plan->nativeDir.parent_path() == gameDir) return;
  (void)removeTree(run.plan->nativeDir);
}

}  // namespace

std::expected<void, gameJobFailure> runGameJob(const gameJobHost& host, const jobContext& context,
                                               const gameStart& start, const profile& p) {
  jobRun run{host, context, start, p};
  for (const jobStep& step : jobSteps) {
    if (!step.runsFor(start.goal)) continue;
    if (auto done = step.run(run); !done) {
      const bool letGo = step.run == waitForTheGame && done.error().is(errorKind::cancelled);
      removeOutsideNatives(run, letGo);
      return std::unexpected(gameJobFailure{step.name, std::move(done.error())});
    }
  }
  removeOutsideNatives(run, false);
  return {};
}

}  // namespace kestro
