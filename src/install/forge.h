// The Forge loader layer of a Forge profile, taken from the official installer of the build
// Forge promotes for the game version. Modern installers carry the layer as "version.json" and
// name what their own run must download and generate; legacy installers carry the layer inside
// "install_profile.json" and the universal jar as a plain entry, which is unpacked here.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/error.h"
#include "base/job_context.h"
#include "base/zip_archive.h"
#include "content/profiles.h"
#include "install/game_metadata.h"
#include "install/planning.h"

namespace kestro {

// Picks the build, fetches its installer and returns its layer. A modern installer sets the
// plan's forge setup and adds the installer's libraries to the downloads and the files it
// generates to the setup; a legacy installer leaves forge empty and puts the universal jar
// first on the class path.
result<gameMetadata> forgeLayer(const planningHost& host, const jobContext& context, gamePlan& plan,
                                const std::filesystem::path& versionFolder,
                                const std::filesystem::path& clientJar, const profile& p);

}  // namespace kestro
