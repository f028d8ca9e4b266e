/*
 * Connects the launcher's shared state to work that runs beside or after the requests: the game
 * job, the start-up update check and the installer started at closing. The check and the installer
 * start both go through update.
 */
#include "app/launcher.h"

#include <chrono>

#include "account/game_credentials.h"
#include "account/skin_heads.h"
#include "base/detached_process.h"
#include "base/os_version.h"
#include "play/game_job.h"

namespace kestro {

gameJobHost launcher::jobHost() {
  return gameJobHost{
      .http = *http,
      .paths = paths(),
      .platform = platform,
      .osVersion = osVersion(),
      .account = account,
      .credentials =
          [this](const jobContext& context, const std::string& playerID) {
            // Built anew on each call through the captured this, so the launcher must outlive any
            // copy of this callback.
            const accountHost host{account, *http, paths()};
            auto credentials = gameCredentials(host, context, playerID);
            // A fresh token is the moment to look at skins a day old.
            if (credentials) refreshDueSkins(host);
            return credentials;
          },
      .game = game,
  };
}

void launcher::startDailyUpdateCheck() {
  if (!updates.enabled() || !updateCheckDue(root, std::chrono::system_clock::now())) return;
  startupUpdateCheck = std::jthread([this](std::stop_token stop) {
    // The jthread's stop token goes into the context, so destroying the launcher asks a running
    // check to stop; two minutes is its limit otherwise.
    auto context = jobContext(std::move(stop)).withTimeout(std::chrono::minutes(2));
    (void)update.check(*http, context, updates, root);
  });
}

status launcher::startPendingInstaller() const {
  auto installer = update.pendingInstaller();
  // No pending installer counts as success.
  if (!installer) return ok;
  if (auto started = startDetached(*installer, installerArguments(currentProcessId())); !started)
    return fail("업데이트 설치 프로그램을 시작하지 못했어요. " + started.error().text);
  return ok;
}

}  // namespace kestro
