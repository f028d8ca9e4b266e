// Saved multiplayer servers, each bound to a profile, kept in servers.json.
#pragma once

#include <cstdint>
#include <optional>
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

// What is wrong with an address, as one sentence that names the part at fault (the port, the
// host, the length…); empty for a valid address.
std::string serverAddressProblem(std::string_view address);

// The address with its host in ASCII form: an internationalised domain name (한글도메인.kr)
// becomes its xn-- form, anything else comes back as written. The list keeps what the player
// wrote; checks and joins use this.
result<std::string> asciiServerAddress(std::string_view address);

// A valid address split into its host (brackets of an IPv6 host dropped) and its port, when it
// names one; nullopt for an invalid address.
struct serverHostPort {
  std::string host;
  std::optional<std::uint16_t> port;
  bool ip = false;  // the host is an IPv4 or IPv6 address, not a name
  bool operator==(const serverHostPort&) const = default;
};
std::optional<serverHostPort> splitServerAddress(std::string_view address);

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
  std::string address;  // the stored address with its host in ASCII form, as the game is given it
};
result<serverToJoin> findServerToJoin(const dataPaths& paths, std::string_view id);

}  // namespace kestro
