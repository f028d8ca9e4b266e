// A profile's mods folder as the launcher sees it: the Fabric metadata inside each JAR, the
// list (after the client runtime's locked rows), imports and switching mods on and off.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "content/data_paths.h"
#include "base/error.h"
#include "base/json.h"
#include "content/mod_status.h"
#include "content/profiles.h"

namespace kestro {

struct modMeta {
  std::string ID;
  std::string Name;
  std::string Version;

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

inline constexpr std::uint64_t modMetaLimit = 131072;
inline constexpr std::uint64_t importLimit = 80ull << 20;

bool canCustomize(const profile& p);

// The metadata of a JAR file on disk or in memory: only the central directory and the one
// fabric.mod.json entry are read.
result<modMeta> readModMeta(const std::filesystem::path& jar);
result<modMeta> readModMetaFromBytes(std::string bytes);

result<std::vector<modStatus>> listMods(const dataPaths& paths, const profile& p);

// Some row has exactly this id and is enabled; locked rows count.
bool activeMod(const std::vector<modStatus>& mods, std::string_view id);

result<jsonValue> importMod(const dataPaths& paths, std::string data, const profile& p);
result<jsonValue> toggle(const dataPaths& paths, const std::string& file, bool enabled, const profile& p);

}  // namespace kestro
