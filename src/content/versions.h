// The release catalog: the game versions the launcher knows, newest first, with the loaders that
// have a stable build for each.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace kestro {

struct releaseEntry {
  std::string ID;
  std::vector<std::string> Loaders;
  bool LegacyFabric = false;

  bool hasLoader(std::string_view loader) const;

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("id", &releaseEntry::ID), jsonField("loaders", &releaseEntry::Loaders),
                      jsonField("legacyFabric", &releaseEntry::LegacyFabric, omitEmpty)};
  }
};

// The carried catalog, decoded once; a catalog that does not decode stops the program at start.
const std::vector<releaseEntry>& releaseCatalog();

// The first entry whose ID equals game.
std::optional<releaseEntry> lookupRelease(std::string_view game);

// The loader metadata base URL of a game version: Legacy Fabric's for the versions the catalog
// marks, Fabric's for every other (catalog or not).
std::string fabricEndpoint(std::string_view game);

}  // namespace kestro
