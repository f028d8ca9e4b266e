#include "play/game_job.h"

#include <chrono>

#include "base/child_process.h"
#include "play/crash_analysis.h"
#include "net/downloads.h"
#include "base/files.h"
#include "account/game_credentials.h"
#include "install/game_plan.h"
#include "play/launch_arguments.h"
#include "play/game_layout.h"
#include "content/performance.h"
#include "base/platform.h"

namespace kestro {

namespace {

constexpr std::string_view quickPlayOption = "--quickPlayMultiplayer";

bool knowsQuickPlay(const gamePlan& plan) {
  for (const auto& element : plan.argumentsList.Game)
    if (element.dump().contains(quickPlayOption)) return true;
  return false;
}

// The job's end as the page shows it. A cancellation wins over whatever failure it caused.
void runGame(launcher& owner, const jobContext& context, bool play, const std::string& server, const profile& p) {
  auto outcome = runGameJob(owner, context, play, server, p);
  if ((!outcome && outcome.error().is(errorKind::cancelled)) || context.cancelled())
    owner.game.finish(phases::ready, "작업을 취소했어요.");
  else if (!outcome && outcome.error().is(errorKind::gameCrash))
    owner.game.finish(phases::crash, outcome.error().text);
  else if (!outcome)
    owner.game.finish(phases::failed, outcome.error().text);
  else
    owner.game.finish(phases::ready, play ? "게임을 종료했어요." : "설치를 완료했어요.");
}

}  // namespace

std::filesystem::path installReceipt(const dataPaths& paths, const profile& p) {
  return paths.gameDir(p.ID) / installReceiptName;
}

bool isInstalled(const dataPaths& paths, const profile& p) {
  installReceiptRecord receipt;
  if (!readJSON(installReceipt(paths, p), receipt)) return false;
  return receipt.Game == p.Game && receipt.Kind == p.Kind;
}

result<jsonValue> startGame(launcher& owner, bool play, const std::string& server, const profile& p) {
  if (play) {
    std::string name;
    {
      std::lock_guard lock(owner.account.mu);
      name = owner.account.current.Name;
    }
    if (name.empty()) return fail(std::string(signInFirstText));
  }
  auto begun = owner.game.begin(p.ID, [&owner, play, server, p](const jobContext& context) {
    runGame(owner, context, play, server, p);
  });
  if (!begun) return fail(begun.error());
  return jsonValue{{"message", "게임 준비를 시작했어요."}};
}

status runGameJob(launcher& owner, const jobContext& context, bool play, const std::string& server,
                  const profile& p) {
  const dataPaths paths{owner.root, owner.minecraft};
  const std::string systemVersion = osVersion();
  auto plan = planGame(planningHost{*owner.http, paths, owner.platform, systemVersion}, context, p);
  if (!plan) return fail(plan.error());

  downloadReporter reporter{
      [&owner](std::string_view phase, std::string_view detail, std::size_t done, std::size_t total) {
        owner.game.progress(phase, detail, static_cast<long long>(done), static_cast<long long>(total));
      },
      [&owner](std::size_t done, std::size_t total) {
        owner.game.downloadProgress(static_cast<long long>(done), static_cast<long long>(total));
      },
  };
  if (auto downloaded = completeDownloads(*owner.http, context, plan->downloads, reporter); !downloaded)
    return downloaded;
  if (hasPerformance(p))
    if (auto verified = verifyPerformance(paths, p); !verified) return verified;
  if (auto agent = installBuiltInRuntime(paths, p); !agent) return agent;
  if (auto natives = prepareNativeFiles(context, *plan); !natives) return natives;
  // Forge profiles are refused while planning until the Forge layer exists, so there is no
  // Forge installation to complete here yet.
  if (auto written = writeJSON(installReceipt(paths, p), installReceiptRecord{p.Game, p.Kind}); !written)
    return written;
  if (!play) {
    if (auto cancelled = context.err()) return fail(*cancelled);
    return ok;
  }

  owner.game.progress(phases::planning, "Microsoft 계정과 실행 설정을 확인하는 중", 0, 0);
  auto account = gameCredentials(accountHost{owner.account, *owner.http, paths}, context);
  if (!account) return fail(account.error());
  auto commandLine = arguments(*plan, paths, owner.platform, systemVersion, p, *account);
  if (!commandLine) return fail(commandLine.error());
  if (!server.empty()) {
    if (!knowsQuickPlay(*plan))
      return fail("이 Minecraft 버전은 서버로 바로 접속할 수 없어요. 게임의 멀티플레이 메뉴를 사용해 주세요.");
    commandLine->insert(commandLine->end(),
                        {std::string(quickPlayOption), server, "--quickPlayPath", "quickPlay/kestro.json"});
  }

  // Logs older than this start belong to an earlier game and say nothing about this one.
  const auto launchTime = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  const auto gameDir = paths.gameDir(p.ID);
  processOptions options{plan->java, std::move(*commandLine), gameDir, gameDir / launchLogName};
  std::unique_ptr<quietProcess> game;
  auto started = owner.game.startRunning(context, [&]() -> status {
    auto process = quietProcess::start(options);
    if (!process) return fail("Java를 시작할 수 없어요: " + process.error().text);
    game = std::move(*process);
    return ok;
  });
  if (!started) return started;

  auto ended = game->wait();
  if (ended) return ok;
  auto report = diagnose(paths, p.ID, launchTime);
  if (report && writeJSON(paths.crashPath(p.ID), *report))
    return fail("게임이 오류로 종료됐어요 (" + ended.error().text + "). 크래시 분석에서 원인 후보를 확인해 주세요.",
                errorKind::gameCrash);
  return fail("게임이 오류로 종료됐어요 (" + ended.error().text + "). 게임 폴더의 kestro-launch.log를 확인해 주세요.");
}

}  // namespace kestro
