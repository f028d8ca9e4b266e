// The findings of a crash: each thing the logs show went wrong, which mods it involves, why in
// a Korean sentence, what to do, and the log lines that show it. The loaders, the game and the
// JVM each report a failure in their own fixed words; every rule here reads one such report.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "play/mod_jar_index.h"

namespace kestro {

// The kinds a finding can have; the page and saved reports know them by these names.
namespace crashKind {
inline constexpr std::string_view missingDependency = "missing-dependency";  // a required mod is absent
inline constexpr std::string_view wrongDependencyVersion = "wrong-dependency-version";
inline constexpr std::string_view wrongGameVersion = "wrong-game-version";  // a mod for another Minecraft
inline constexpr std::string_view incompatible = "incompatible";            // two mods that break each other
inline constexpr std::string_view duplicate = "duplicate";                  // one mod id in two files
inline constexpr std::string_view modInitFailed = "mod-init-failed";        // construction or entry point
inline constexpr std::string_view mixinFailed = "mixin-failed";
inline constexpr std::string_view modException = "mod-exception";  // thrown from a mod's own code
inline constexpr std::string_view tickingEntity = "ticking-entity";
inline constexpr std::string_view tickingBlockEntity = "ticking-block-entity";
inline constexpr std::string_view javaVersion = "java-version";  // Java too old or too new
inline constexpr std::string_view outOfMemory = "out-of-memory";
inline constexpr std::string_view graphicsDriver = "graphics-driver";
inline constexpr std::string_view brokenInstall = "broken-install";  // game files missing or damaged
inline constexpr std::string_view worldModMissing =
    "world-mod-missing";  // the world needs a mod that is gone
inline constexpr std::string_view worldModVersion = "world-mod-version";  // saved with another version
inline constexpr std::string_view worldBackup = "world-backup";  // the game fell back to level.dat_old
}  // namespace crashKind

// One log that was read, by the label the page shows for it.
struct crashLog {
  std::string Label;
  std::string Text;
};

struct crashModRef {
  std::string ID;
  std::string Name;  // the display name, when the log or the JAR gives one
  std::string File;  // the file in the mods folder, when known

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("id", &crashModRef::ID), jsonField("name", &crashModRef::Name, omitEmpty),
                      jsonField("file", &crashModRef::File, omitEmpty)};
  }
};

struct crashEvidence {
  std::string Log;  // the label of the log
  int Line = 0;     // 1-based, counted in the part of the log that was read
  std::string Text;

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("log", &crashEvidence::Log), jsonField("line", &crashEvidence::Line),
                      jsonField("text", &crashEvidence::Text)};
  }
};

struct crashFinding {
  std::string Kind;
  std::vector<crashModRef> Mods;
  std::string Subject;  // what else it is about: an entity and its place, a class, a library
  std::string Cause;
  std::string Fix;
  std::vector<crashEvidence> Evidence;
  std::string Confidence;  // "high", "medium" or "low"

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("kind", &crashFinding::Kind),
                      jsonField("mods", &crashFinding::Mods),
                      jsonField("subject", &crashFinding::Subject, omitEmpty),
                      jsonField("cause", &crashFinding::Cause),
                      jsonField("fix", &crashFinding::Fix),
                      jsonField("evidence", &crashFinding::Evidence),
                      jsonField("confidence", &crashFinding::Confidence)};
  }
};

// Every finding in the logs, most certain first; the jars turn classes and mixin configs into
// the mods they belong to and add display names and files.
std::vector<crashFinding> findCrashCauses(const std::vector<crashLog>& logs,
                                          const std::vector<modJarInfo>& jars);

// Names a log puts where a mod id stands that are no mod a player installed: the game, Java,
// the loaders, and words of the loaders' own sentences.
bool isNotAMod(std::string_view id);

// The game's own log shows it shut down as asked, and no crash was reported.
bool endedNormally(const std::vector<crashLog>& logs);

}  // namespace kestro
