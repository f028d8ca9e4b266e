// The mods and resource packs the player removed from a profile, kept inside the data directory so
// that each can be put back: mod-trash/<profile id>/<entry>/ holds the file under its own name and
// what the list showed of it (kestro-trash.json, which names the folder it came from). Moving is a
// rename inside the data directory; an entry is gone for good after 30 days, like a deleted profile.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "content/data_paths.h"
#include "content/mod_status.h"

namespace kestro {

// One removed mod or resource pack as the page lists it.
struct removedMod {
  std::string Item;          // the entry's folder name, what restoring names
  std::string File;          // its name in the folder it came from
  std::string Kind = "mod";  // "mod", or "resourcePack" for a file of the resourcepacks folder
  std::string Name;
  std::string Version;
  timePoint DeletedAt{};
  timePoint ExpiresAt{};

  static constexpr auto jsonFields() {
    return std::tuple{
        jsonField("item", &removedMod::Item),        jsonField("file", &removedMod::File),
        jsonField("kind", &removedMod::Kind),        jsonField("name", &removedMod::Name),
        jsonField("version", &removedMod::Version),  jsonField("deleted", &removedMod::DeletedAt),
        jsonField("expires", &removedMod::ExpiresAt)};
  }
};

// Moves the row's file out of the profile's mods folder into a new entry of its trash. When a
// step fails the file stays where it was.
result<removedMod> moveModToTrash(const dataPaths& paths, std::string_view profileID, const modStatus& row);

// Moves a file of the profile's resourcepacks folder into a new entry of the same trash, named
// by its file name. When a step fails the file stays where it was.
result<removedMod> movePackToTrash(const dataPaths& paths, std::string_view profileID, std::string_view file);

// The profile's removed mods, newest first; entries past their 30 days are removed here first.
result<std::vector<removedMod>> listModTrash(const dataPaths& paths, std::string_view profileID,
                                             timePoint now = std::chrono::system_clock::now());

// The entry's file, for checks before it goes back.
result<std::filesystem::path> trashedModFile(const dataPaths& paths, std::string_view profileID,
                                             const removedMod& entry);

// Puts a removed mod or pack back under its name into the folder it came from; refused, with
// nothing changed, when that name is taken there.
result<removedMod> restoreModFromTrash(const dataPaths& paths, std::string_view profileID,
                                       std::string_view item);

}  // namespace kestro
