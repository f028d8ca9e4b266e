// The one Microsoft account the launcher plays with, as it is kept in memory.
#pragma once

#include <mutex>
#include <string>
#include <tuple>

#include "json.h"

namespace kestro {

// The JSON keys are the field names exactly; account.bin holds this record.
struct gameAccount {
  std::string ClientID;  // the application the tokens were issued to
  std::string PlayerID;  // Minecraft profile id, 32 hexadecimal digits without dashes
  std::string XUID;
  std::string Name;     // empty: nobody is signed in
  std::string Access;   // Minecraft access token
  std::string Refresh;  // Microsoft refresh token
  timePoint Expires{};  // when Access expires

  bool operator==(const gameAccount&) const = default;

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("ClientID", &gameAccount::ClientID), jsonField("PlayerID", &gameAccount::PlayerID),
                      jsonField("XUID", &gameAccount::XUID),         jsonField("Name", &gameAccount::Name),
                      jsonField("Access", &gameAccount::Access),     jsonField("Refresh", &gameAccount::Refresh),
                      jsonField("Expires", &gameAccount::Expires)};
  }
};

// The launcher's account member. The lock is held only for short reads and updates: never
// during a network request, and no other lock is taken inside it.
struct accountState {
  std::mutex mu;
  gameAccount current;
  std::string clientID;  // the application ID in use
  std::string err;       // text of the last failed sign-in
};

// The account as the page sees it: the application ID, the player's name, the waiting sign-in
// and the last sign-in error. Never a token.
jsonValue accountView(accountState& account);

}  // namespace kestro
