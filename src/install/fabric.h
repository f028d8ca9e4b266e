// The Fabric (or Legacy Fabric) loader layer of a Fabric profile.
#pragma once

#include <filesystem>

#include "base/error.h"
#include "base/job_context.h"
#include "content/profiles.h"
#include "install/game_metadata.h"
#include "net/http.h"

namespace kestro {

inline constexpr std::string_view fabricMainClass = "net.fabricmc.loader.impl.launch.knot.KnotClient";

// Picks the first stable loader of the profile's game version and returns its layer document.
// Both documents are cached in versionFolder (game-cache/versions/<game>).
result<gameMetadata> fabricLayer(httpClient& client, const jobContext& context,
                                 const std::filesystem::path& versionFolder, const profile& p);

}  // namespace kestro
