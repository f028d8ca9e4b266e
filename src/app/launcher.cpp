#include "app/launcher.h"

#include "account/game_credentials.h"
#include "account/skin_heads.h"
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
            const accountHost host{account, *http, paths()};
            auto credentials = gameCredentials(host, context, playerID);
            // A fresh token is the moment to look at skins a day old.
            if (credentials) refreshDueSkins(host);
            return credentials;
          },
      .game = game,
  };
}

}  // namespace kestro
