// The Fabric (or Legacy Fabric) loader layer of a Fabric profile.
#pragma once

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "base/error.h"
#include "base/job_context.h"
#include "base/json.h"
#include "content/profiles.h"
#include "install/game_metadata.h"
#include "net/http.h"

namespace kestro {

inline constexpr std::string_view fabricMainClass = "net.fabricmc.loader.impl.launch.knot.KnotClient";

// One row of the loader list of a game version ("/v2/versions/loader/<game>"): the loader's
// version and whether it is a stable release.
struct fabricLoaderInfo {
  std::string Version;
  bool Stable = false;
  static constexpr auto jsonFields() {
    return std::tuple{jsonField("version", &fabricLoaderInfo::Version),
                      jsonField("stable", &fabricLoaderInfo::Stable)};
  }
};

struct fabricLoaderEntry {
  fabricLoaderInfo Loader;
  static constexpr auto jsonFields() { return std::tuple{jsonField("loader", &fabricLoaderEntry::Loader)}; }
};

// The first stable loader of a list whose version is a safe token; nullptr when there is none.
// An unstable loader is never chosen, not even when it is all there is.
const fabricLoaderInfo* firstStableLoader(const std::vector<fabricLoaderEntry>& loaders);

// Picks the first stable loader of the profile's game version and returns its layer document.
// Both documents are cached in versionFolder (game-cache/versions/<game>).
result<gameMetadata> fabricLayer(httpClient& client, const jobContext& context,
                                 const std::filesystem::path& versionFolder, const profile& p);

}  // namespace kestro
