// The game's own multiplayer list (servers.dat in a profile's game folder) kept in step with the
// launcher's saved servers of that profile, so the player finds them in the game as well.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "content/data_paths.h"

namespace kestro {

inline constexpr std::string_view gameServerListName = "servers.dat";
// What the launcher last wrote into the game's list, to find its entries again.
inline constexpr std::string_view gameServerRecordName = ".kestro-servers-dat.json";

struct writtenGameServer {
  std::string ID;    // the saved server's id
  std::string Name;  // the entry's name and address as written, in the file's own bytes
  std::string Address;
  static constexpr auto jsonFields() {
    return std::tuple{jsonField("id", &writtenGameServer::ID), jsonField("name", &writtenGameServer::Name),
                      jsonField("address", &writtenGameServer::Address)};
  }
};

struct gameServerRecord {
  std::vector<writtenGameServer> Written;
  std::string Unreadable;  // the SHA-1 of a servers.dat already reported as unreadable
  static constexpr auto jsonFields() {
    return std::tuple{jsonField("written", &gameServerRecord::Written),
                      jsonField("unreadable", &gameServerRecord::Unreadable)};
  }
};

// Puts the profile's saved servers at the top of its servers.dat: a missing one is added, one
// whose name or address changed since the launcher wrote it is updated in place, and every
// other entry (the ones the player added in the game, with their icons and flags) stays exactly
// as it was. The file is replaced atomically, and only when something changed. A servers.dat
// that cannot be read is never touched: the answer is then a notice for the player, given once
// for the same broken file, and empty otherwise.
result<std::string> placeSavedServers(const dataPaths& paths, std::string_view profileID);

}  // namespace kestro
