/*
 * Bundles the launcher's parts into the host that the game job works with.
 */
#include "app/launcher.h"

#include "account/game_credentials.h"
#include "play/game_job.h"

namespace kestro {

gameJobHost launcher::jobHost() {
  // Dereferences http, so the client must be set before the first call.
  return gameJobHost{
      .http = *http,
      .paths = paths(),
      .platform = platform,
      .osVersion = osVersion(),
      .account = account,
      .credentials =
          [this](const jobContext& context) {
            return gameCredentials(accountHost{account, *http, paths()}, context);
          },
      .game = game,
  };
}

}  // namespace kestro
