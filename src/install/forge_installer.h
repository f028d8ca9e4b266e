// The official Forge installer jar of one build: fetched by its published digest into the
// build's own folder, and read entry by entry with a cap on each.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/job_context.h"
#include "base/zip_archive.h"
#include "net/http.h"

namespace kestro {

inline constexpr std::uint64_t forgeVersionCap = 2ull << 20;          // "version.json"
inline constexpr std::uint64_t forgeInstallProfileCap = 4ull << 20;   // a modern "install_profile.json"
inline constexpr std::uint64_t legacyInstallProfileCap = 2ull << 20;  // a legacy "install_profile.json"
inline constexpr std::uint64_t legacyUniversalJarCap = 64ull << 20;   // the legacy universal jar

struct forgeInstaller {
  std::filesystem::path installer;    // <build folder>/forge-installer.jar
  std::filesystem::path buildFolder;  // <forge folder>/<version>
};

// Fetches the installer of a Forge version (<game>-<build>, or <game>-<build>-<game>) into
// <forgeFolder>/<version>. Its digest is read from the build folder's checksum file when that
// holds one, so a second planning needs no network when the jar is still intact.
result<forgeInstaller> getForgeInstaller(httpClient& client, const jobContext& context,
                                         const std::filesystem::path& forgeFolder, std::string_view version);

// The bytes of the first entry named exactly name. An entry missing from the archive fails with
// kind notFound, which tells a legacy installer from a broken one; an entry whose recorded size
// is over the cap is refused before it is read, and one whose data runs past the cap while it
// is read is refused as too large.
result<std::string> forgeZipEntry(zipArchive& archive, std::string_view name, std::uint64_t cap);

}  // namespace kestro
