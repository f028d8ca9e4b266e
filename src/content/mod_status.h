// A row of a profile's mods list, shared by the mod inventory and the client runtime.
#pragma once

#include <string>
#include <vector>

#include "base/json.h"
#include "content/mod_source_cache.h"

namespace kestro {

// Another row of the list that a row requires or is required by, or a required mod that is not
// installed (File empty).
struct modLink {
  std::string Name;
  std::string File;
  bool Enabled = false;  // it loads at the next launch
  bool Locked = false;   // the client runtime's

  bool operator==(const modLink&) const = default;

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("name", &modLink::Name), jsonField("file", &modLink::File),
                      jsonField("enabled", &modLink::Enabled), jsonField("locked", &modLink::Locked)};
  }
};

// Where a row's file comes from: a Modrinth project, a file Modrinth does not know, or not asked
// yet (or the last lookup failed).
inline constexpr std::string_view modrinthSource = "modrinth";
inline constexpr std::string_view localSource = "local";

// One row of a profile's mods list. The client runtime contributes locked rows, listed before
// the user's own mods.
struct modStatus {
  std::string ID;
  std::string Name;
  std::string Version;
  std::string File;       // file name inside the folder that holds the JAR
  bool Enabled = false;   // the game loads it
  bool Managed = false;   // a catalog mod under its canonical file name
  bool Rollback = false;  // managed, and a backup of the previous version exists
  bool Locked = false;    // part of the client runtime: never switched, updated or removed
  std::string Source;     // modrinthSource, localSource, or empty when not known yet
  std::string ProjectID;  // the Modrinth project, when known
  std::string ProjectTitle;
  std::string ProjectURL;
  std::string IconURL;
  std::string SourceVersion;  // Modrinth's version number of the file
  std::vector<modLink> Requires{};
  std::vector<modLink> RequiredBy{};

  // What the requirements are computed from; not sent to the page.
  std::vector<std::string> Depends{};           // mod ids of fabric.mod.json's "depends"
  std::vector<std::string> Provides{};          // ids it answers to besides its own
  std::vector<modDependency> SourceRequires{};  // Modrinth's required dependencies of its version

  // The keys after "locked" are left out when empty, so a row without them reads as it always did.
  static constexpr auto jsonFields() {
    return std::tuple{jsonField("id", &modStatus::ID),
                      jsonField("name", &modStatus::Name),
                      jsonField("version", &modStatus::Version),
                      jsonField("file", &modStatus::File),
                      jsonField("enabled", &modStatus::Enabled),
                      jsonField("managed", &modStatus::Managed),
                      jsonField("rollback", &modStatus::Rollback),
                      jsonField("locked", &modStatus::Locked),
                      jsonField("source", &modStatus::Source, omitEmpty),
                      jsonField("projectId", &modStatus::ProjectID, omitEmpty),
                      jsonField("projectTitle", &modStatus::ProjectTitle, omitEmpty),
                      jsonField("projectUrl", &modStatus::ProjectURL, omitEmpty),
                      jsonField("iconUrl", &modStatus::IconURL, omitEmpty),
                      jsonField("sourceVersion", &modStatus::SourceVersion, omitEmpty),
                      jsonField("requires", &modStatus::Requires, omitEmpty),
                      jsonField("requiredBy", &modStatus::RequiredBy, omitEmpty)};
  }
};

// The row's mod is loaded by the next launch: an enabled JAR of the mods folder, or a mod the
// client runtime carries. A runtime mod counts before its file is in place (a profile never
// played has none yet), since every launch puts the runtime's files in place before the game
// starts; its row cannot be switched, so nothing else could ever make it count.
inline bool loadsAtLaunch(const modStatus& row) { return row.Enabled || row.Locked; }

}  // namespace kestro
