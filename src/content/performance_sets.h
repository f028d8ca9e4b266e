// The performance sets: the fixed set of performance mods that each supported game version loads
// beside the launcher's own client mod, from a folder of the profile's own rather than the
// user's mods folder. The sets are carried JSON files, one per game version.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/error.h"
#include "base/json.h"

namespace kestro {

// One mod of a performance set. A digest the publisher's data did not give is "", and such an
// entry can never be installed or verified.
struct performanceMod {
  std::string ID;  // Fabric mod id; the runtime folder holds it as <id>.jar
  std::string Name;
  std::string Version;  // as published
  std::string URL;
  std::string SHA1;    // 40 hex digits
  std::string SHA512;  // 128 hex digits
  std::int64_t Size = 0;

  static constexpr auto jsonFields() {
    return std::tuple{
        jsonField("id", &performanceMod::ID),           jsonField("name", &performanceMod::Name),
        jsonField("version", &performanceMod::Version), jsonField("url", &performanceMod::URL),
        jsonField("sha1", &performanceMod::SHA1),       jsonField("sha512", &performanceMod::SHA512),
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

}  // namespace kestro
