// A row of a profile's mods list, shared by the mod inventory and the client runtime.
#pragma once

#include <string>

#include "base/json.h"

namespace kestro {

// One row of a profile's mods list. The client runtime contributes locked rows, listed before
// the user's own mods.
struct modStatus {
  std::string ID;
  std::string Name;
  std::string Version;
  std::string File;       // file name inside the folder that holds the JAR
  bool Enabled = false;   // the game loads it
  bool Managed = false;   // a catalog mod under its canonical file name
  bool Rollback = false;  // managed, and a backup of the previous version exists
  bool Locked = false;    // part of the client runtime: never switched, updated or removed

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("id", &modStatus::ID),
                      jsonField("name", &modStatus::Name),
                      jsonField("version", &modStatus::Version),
                      jsonField("file", &modStatus::File),
                      jsonField("enabled", &modStatus::Enabled),
                      jsonField("managed", &modStatus::Managed),
                      jsonField("rollback", &modStatus::Rollback),
                      jsonField("locked", &modStatus::Locked)};
  }
};

}  // namespace kestro
