// What a profile launched with the last time its game ended normally: the mods (file, id,
// version, SHA-1, on or off), the loader, the Java runtime and the memory. After a crash the
// difference from that record is often the answer: the mod added or updated since.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "content/data_paths.h"
#include "content/profiles.h"

namespace kestro {

struct launchRecordMod {
  std::string File;
  std::string ID;  // from the JAR's metadata; empty when it has none
  std::string Name;
  std::string Version;
  std::string SHA1;
  bool Enabled = false;

  static constexpr auto jsonFields() {
    return std::tuple{
        jsonField("file", &launchRecordMod::File), jsonField("id", &launchRecordMod::ID),
        jsonField("name", &launchRecordMod::Name), jsonField("version", &launchRecordMod::Version),
        jsonField("sha1", &launchRecordMod::SHA1), jsonField("enabled", &launchRecordMod::Enabled)};
  }
};

struct launchRecord {
  timePoint Time{};
  std::string Game;
  std::string Loader;
  std::string Java;  // the runtime's executable; empty when not known
  long long RAM = 0;
  std::vector<launchRecordMod> Mods;

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("time", &launchRecord::Time),     jsonField("game", &launchRecord::Game),
                      jsonField("loader", &launchRecord::Loader), jsonField("java", &launchRecord::Java),
                      jsonField("ram", &launchRecord::RAM),       jsonField("mods", &launchRecord::Mods)};
  }
};

// One mod that differs: "added", "removed", "updated" (from → to), "switched-on" or "switched-off".
struct modChange {
  std::string Change;
  std::string ID;
  std::string Name;
  std::string File;
  std::string From;
  std::string To;

  static constexpr auto jsonFields() {
    return std::tuple{
        jsonField("change", &modChange::Change),        jsonField("id", &modChange::ID),
        jsonField("name", &modChange::Name, omitEmpty), jsonField("file", &modChange::File, omitEmpty),
        jsonField("from", &modChange::From, omitEmpty), jsonField("to", &modChange::To, omitEmpty)};
  }
};

// Anything else that differs: "game", "loader", "java" or "memory".
struct launchChange {
  std::string What;
  std::string From;
  std::string To;

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("what", &launchChange::What), jsonField("from", &launchChange::From),
                      jsonField("to", &launchChange::To)};
  }
};

struct launchChanges {
  timePoint Since{};  // when the good launch ended
  std::vector<modChange> Mods;
  std::vector<launchChange> Other;

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("since", &launchChanges::Since), jsonField("mods", &launchChanges::Mods),
                      jsonField("other", &launchChanges::Other)};
  }
};

std::filesystem::path lastGoodLaunchPath(const dataPaths& paths, std::string_view profileID);

// The profile as it would launch now; java is left empty when not known.
result<launchRecord> currentLaunch(const dataPaths& paths, const profile& p, std::string java);

// Saves the current launch as the last good one.
status recordGoodLaunch(const dataPaths& paths, const profile& p, std::string java);

// What the now differs in from the good record, mods first in file order. Java is compared only
// when both sides know it.
launchChanges compareLaunches(const launchRecord& good, const launchRecord& now);

// The differences from the last good launch, or nothing when there is no readable record.
std::optional<launchChanges> changesSinceGoodLaunch(const dataPaths& paths, const profile& p,
                                                    const std::optional<std::string>& java);

// Switches off, through the mods' own switch and its dependency rules, every mod that was added
// or updated since the last good launch.
result<std::string> switchOffChangedMods(const dataPaths& paths, const profile& p);

}  // namespace kestro
