// Saved multiplayer servers, each bound to a profile, kept in servers.json.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "content/data_paths.h"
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
                      jsonField("address", &savedServer::Address),
                      jsonField("profile", &savedServer::Profile)};
  }
};

inline constexpr std::size_t maxSavedServers = 100;

// The stored list (empty when there is no file); the older profile id "performance" reads as
// "client".
result<std::vector<savedServer>> servers(const dataPaths& paths);

bool validServerAddress(std::string_view address);

// A saved server as the user typed it: Item is the id of the server being edited, "" to add one;
// Profile is the id of the profile it is played with.
struct serverDraft {
  std::string Item;
  std::string Name;
  std::string Address;
  std::string Profile;
};

// Adds or replaces a server after checking its name, address and profile; at most
// maxSavedServers, a limit that editing never hits.
status saveServer(const dataPaths& paths, const serverDraft& draft);

status deleteServer(const dataPaths& paths, std::string_view id);

// Binds every server played with fromProfile to toProfile instead; returns how many moved.
result<std::size_t> rebindServers(const dataPaths& paths, std::string_view fromProfile,
                                  std::string_view toProfile);

// A stored server ready to be joined: its address checked again and its profile found.
struct serverToJoin {
  savedServer server;
  profile bound;
};
result<serverToJoin> findServerToJoin(const dataPaths& paths, std::string_view id);

}  // namespace kestro
