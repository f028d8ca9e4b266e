// A profile's own mods folder: the Fabric metadata inside each JAR, the managed catalog, and
// the rows of the JARs the user keeps there.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "content/data_paths.h"
#include "content/mod_status.h"
#include "content/profiles.h"

namespace kestro {

struct modMeta {
  std::string ID;
  std::string Name;
  std::string Version;
  // Read beside the three: the mod ids its "depends" names, and the ids it answers to besides its
  // own ("provides", and the modules it carries as nested JARs). Never part of its JSON.
  std::vector<std::string> Depends{};
  std::vector<std::string> Provides{};

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("id", &modMeta::ID), jsonField("name", &modMeta::Name),
                      jsonField("version", &modMeta::Version)};
  }
};

struct catalogEntry {
  std::string Slug;  // the Modrinth project slug for version look-ups
  std::string Name;
};

// The managed mods: fabric-api, sodium and modmenu.
const std::map<std::string, catalogEntry>& modCatalog();

// A switched-off mod keeps its name with this added.
inline constexpr std::string_view disabledSuffix = ".disabled";

inline constexpr std::uint64_t modMetaLimit = 131072;

// Mods are the player's to add only where Fabric loads them: the fabric and client profiles.
bool canCustomize(const profile& p);

// The metadata of a JAR file on disk or in memory: only the central directory and the one
// fabric.mod.json entry are read.
result<modMeta> readModMeta(const std::filesystem::path& jar);
result<modMeta> readModMetaFromBytes(std::string_view bytes);

// The rows of the JARs in the profile's mods folder (enabled ".jar" and disabled
// ".jar.disabled" regular files) in name order; none for a profile that cannot take mods.
result<std::vector<modStatus>> ownMods(const dataPaths& paths, const profile& p);

}  // namespace kestro
