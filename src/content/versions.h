// The game versions the launcher knows: the carried release catalog, newest first, with the
// loaders that have a stable build for each; and the official version manifest, every version
// Mojang publishes with the address and digest of its version document. Profile creation asks the
// manifest whether a version outside the catalog is a release, and game planning takes the
// document's address from it; both read the one cached copy through here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/job_context.h"
#include "base/json.h"
#include "content/data_paths.h"
#include "net/http.h"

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

struct manifestEntry {
  std::string ID;
  std::string Type;
  std::string URL;
  std::string SHA1;

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("id", &manifestEntry::ID), jsonField("type", &manifestEntry::Type),
                      jsonField("url", &manifestEntry::URL), jsonField("sha1", &manifestEntry::SHA1)};
  }
};

struct versionsManifest {
  std::vector<manifestEntry> Versions;

  // The release with that id, or nullptr. Snapshots and the old alphas and betas never count:
  // the launcher offers and plans releases only.
  const manifestEntry* release(std::string_view game) const;

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("versions", &versionsManifest::Versions)};
  }
};

// The manifest from the game cache while that copy is fresh, else fetched again (a stale copy
// still serves when the network fails).
result<versionsManifest> readVersionsManifest(httpClient& client, const jobContext& context,
                                              const dataPaths& paths);

}  // namespace kestro
