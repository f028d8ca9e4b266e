// Saved multiplayer servers, each bound to a profile, kept in servers.json.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "content/action.h"
#include "content/data_paths.h"
#include "base/error.h"
#include "base/json.h"
#include "content/profiles.h"

namespace kestro {

struct savedServer {
  std::string ID;
  std::string Name;
  std::string Address;
  std::string Profile;

  bool operator==(const savedServer&) const = default;

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("id", &savedServer::ID), jsonField("name", &savedServer::Name),
                      jsonField("address", &savedServer::Address), jsonField("profile", &savedServer::Profile)};
  }
};

inline constexpr std::size_t maxSavedServers = 100;

// The stored list (empty when there is no file); the older profile id "performance" reads as
// "client".
result<std::vector<savedServer>> servers(const dataPaths& paths);

bool validServerAddress(std::string_view address);

// What joining or preparing a saved server hands over to: the game job (play the profile and
// join the address) and the official launcher ("official-play" for the profile).
struct serverHandOver {
  std::function<result<jsonValue>(const profile&, const std::string& address)> play;
  std::function<result<jsonValue>(const profile&)> official;
};

// "server-play", "server-save", "server-delete" and "server-official".
result<jsonValue> serverAction(const dataPaths& paths, const action& request, const serverHandOver& handOver);

}  // namespace kestro
