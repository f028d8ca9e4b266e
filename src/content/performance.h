// The client runtime of Fabric profiles: the fixed set of performance mods that each supported
// game version loads beside the launcher's own client mod, from a folder of the profile's own
// rather than the user's mods folder. The sets are carried JSON files, one per game version.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "content/data_paths.h"
#include "net/downloads.h"
#include "base/error.h"
#include "base/json.h"
#include "content/mod_status.h"
#include "content/profiles.h"

namespace kestro {

// One mod of a performance set. A digest the publisher's data did not give is "", and such an
// entry can never be installed or verified.
struct performanceMod {
  std::string ID;       // Fabric mod id; the runtime folder holds it as <id>.jar
  std::string Name;
  std::string Version;  // as published
  std::string URL;
  std::string SHA1;     // 40 hex digits
  std::string SHA512;   // 128 hex digits
  std::int64_t Size = 0;

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("id", &performanceMod::ID),         jsonField("name", &performanceMod::Name),
                      jsonField("version", &performanceMod::Version), jsonField("url", &performanceMod::URL),
                      jsonField("sha1", &performanceMod::SHA1),     jsonField("sha512", &performanceMod::SHA512),
                      jsonField("size", &performanceMod::Size)};
  }
};

// The launcher's own files in the runtime folder, besides <id>.jar of each set mod.
inline constexpr std::string_view clientModID = "kestro_client";
inline constexpr std::string_view clientModName = "Ulvo 클라이언트";
inline constexpr std::string_view clientModVersion = "0.4.0";
inline constexpr std::string_view clientJarName = "kestro-client.jar";
inline constexpr std::string_view compatibilityModID = "kestro_vanilla_options";
inline constexpr std::string_view compatibilityJarName = "kestro-vanilla-options.jar";  // 1.21.11 only

// The carried file name of a game version's set: "performance.json" for 1.21.11,
// "performance-<game>.json" otherwise.
std::string performancePath(std::string_view game);

// The program carries a performance set (possibly empty) for the game version.
bool hasPerformanceSet(std::string_view game);

// The set of a game version in file order. No carried file: a notFound error ("open
// <file>: file does not exist"); a file that does not decode: the JSON decoder's error.
result<std::vector<performanceMod>> performanceMods(std::string_view game);

// <dataDir>/instances/<profileID>/kestro-client-runtime. Nothing is created here.
std::filesystem::path performanceDir(const std::filesystem::path& dataDir, std::string_view profileID);

// Whether a profile gets the client runtime: its loader is "fabric" (a "client" profile's loader
// is "fabric"), the program carries a client JAR for its game version and a performance set.
bool performanceApplies(std::string_view loader, bool hasClientJar, std::string_view game);

// The locked rows of a runtime folder for a game version's set: one per mod in set order, then
// the client mod. A mod counts as enabled when <id>.jar is a regular file (a link is not) of the
// set's size; no digest is computed. The client counts as enabled when anything is at
// kestro-client.jar. An error reading the set is returned.
result<std::vector<modStatus>> performanceStatus(const std::filesystem::path& runtimeDir, std::string_view game);

// Refuses a runtime folder that holds a JAR the set does not name (any letter case of ".jar"), or
// a non-regular entry under a JAR name; other files are ignored. A missing folder passes. The
// folder itself must not be a link.
status checkPerformanceDirectory(const std::filesystem::path& runtimeDir, const std::vector<performanceMod>& mods);

// The download jobs of a game version's set into runtimeDir, one <id>.jar per mod in set order.
result<std::vector<downloadJob>> planPerformance(const std::filesystem::path& runtimeDir, std::string_view game);

// Refuses an enabled JAR in the profile's mods folder whose id (in any letter case) is the
// client's, the compatibility mod's or a set mod's: Fabric will not load one id twice. A disabled
// copy is allowed, and the runtime's own locked rows are not copies.
status checkClientDuplicates(const std::vector<performanceMod>& mods, const dataPaths& paths,
                             const profile& p);

// The compatibility mod of 1.21.11: no code, only metadata that turns off one Sodium option and
// lets it load beside Sodium 0.8.14 alone. The same bytes every time.
result<std::string> compatibilityJar();

// Writes the compatibility mod to the file unless the very same bytes are there.
status installCompatibilityJar(const std::filesystem::path& jar);

// After the downloads of a profile with the client runtime: every set JAR must have its SHA-512
// and mod id, the compatibility mod (1.21.11) and the profile's game options are put in place,
// duplicates in the mods folder are refused, and the carried client JAR is written when the one
// in the folder differs. Nothing is deleted or repaired here.
status verifyPerformance(const dataPaths& paths, const profile& p);

}  // namespace kestro
