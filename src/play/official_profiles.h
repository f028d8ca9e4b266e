// Our profiles as entries of the official Minecraft Launcher: its two profile files in the
// official game folder, read keeping every value as it is, one entry per profile written over
// what the official launcher stored, and for Fabric the loader's version file placed where the
// official launcher looks for versions. Those files belong to another program: no key of theirs
// is lost, nothing is written while it runs, and each file's first state is kept as a backup.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "content/data_paths.h"
#include "content/profiles.h"
#include "install/host_platform.h"
#include "net/http.h"
#include "play/official_launcher.h"

namespace kestro {

// The official profile files, in the order they are read and written.
inline constexpr std::string_view storeProfilesName = "launcher_profiles_microsoft_store.json";
inline constexpr std::string_view classicProfilesName = "launcher_profiles.json";
// The Fabric profile document the official launcher reads is no larger than this.
inline constexpr std::uint64_t officialVersionFileLimit = 2097152;

// One official profile file as read: every top-level value and every profile kept as the very
// text the official launcher wrote.
struct officialDocument {
  std::filesystem::path Path;
  std::map<std::string, rawJSON> Data;
  std::map<std::string, rawJSON> Profiles;
};

// The keys of an official profile entry that we write.
struct installation {
  std::string Name;
  std::string Type;
  std::string Icon;
  std::string Dir;
  std::string Version;
  std::string Args;
  std::string Created;

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("name", &installation::Name),
                      jsonField("type", &installation::Type),
                      jsonField("icon", &installation::Icon),
                      jsonField("gameDir", &installation::Dir),
                      jsonField("lastVersionId", &installation::Version),
                      jsonField("javaArgs", &installation::Args),
                      jsonField("created", &installation::Created)};
  }
};

// What preparing a profile for the official launcher needs of the launcher.
struct officialHost {
  httpClient& client;
  dataPaths paths;
  hostPlatform platform;
  officialLauncherProgram program;
};

// The key of a profile's entry: "kestro-launcher-" and the profile id.
std::string profileKey(std::string_view profileID);

// Both official profile files that exist, in order. A file that cannot be read or decoded, or
// that holds JSON null, is an error naming it.
result<std::vector<officialDocument>> officialDocuments(const std::filesystem::path& minecraft);

// Whether a version id stands for the profile's game in the official folder: the game version
// itself for vanilla; for Fabric a "fabric-loader-…-<game>" id whose version file is in place
// and names that id and game.
bool resolves(const std::filesystem::path& minecraft, std::string_view versionID, const profile& p);

// The Fabric version id of a game version for the official launcher, its version file fetched
// and placed when it is not in place yet: the first stable loader of the list only.
result<std::string> installFabric(httpClient& client, const std::filesystem::path& minecraft,
                                  std::string_view game);

// Installs or refreshes the profile's entry in every official profile file, with the files the
// entry needs (the Fabric version file, the client runtime, the runtime agent). Nothing is
// written into the official files while the official launcher runs, and nothing at all when
// every entry is already current. Holds the request lock for its downloads.
status prepare(const officialHost& host, const profile& p);

// Removes the profile's entry from every official profile file that has one, keeping every
// other key and the backup of each file's first state. Nothing is written while the official
// launcher runs, and it is not asked when no file has the entry.
status removeOfficialEntries(const dataPaths& paths, const officialLauncherProgram& program,
                             std::string_view profileID);

// The version id of the profile's entry as the official launcher would run it: the first
// document whose entry decodes, resolves and points at the profile folder. Nothing otherwise.
std::optional<std::string> officialVersion(const std::vector<officialDocument>& documents,
                                           const dataPaths& paths, const profile& p);

}  // namespace kestro
