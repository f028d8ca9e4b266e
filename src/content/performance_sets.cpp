/*
 * Turns a game version into the name of a carried JSON set and decodes it on request. Nothing is
 * cached, so each performanceMods call looks up and parses the file again.
 */
#include "content/performance_sets.h"

#include "base/carried_files.h"

namespace kestro {

namespace {

constexpr std::string_view carriedFolder = "resources/performance/";

std::string carriedName(std::string_view game) {
  std::string name(carriedFolder);
  name += performancePath(game);
  return name;
}

}  // namespace

std::string performancePath(std::string_view game) {
  // 1.21.11 had the first set and keeps the name it shipped under.
  if (game == "1.21.11") return "performance.json";
  std::string name = "performance-";
  name += game;
  name += ".json";
  return name;
}

// Tests presence alone: a set that does not decode still counts here and fails later in
// performanceMods.
bool hasPerformanceSet(std::string_view game) { return carriedFile(carriedName(game)).has_value(); }

result<std::vector<performanceMod>> performanceMods(std::string_view game) {
  auto bytes = carriedFile(carriedName(game));
  // The message names the bare file, without the folder used for the look-up.
  if (!bytes) return fail("open " + performancePath(game) + ": file does not exist", errorKind::notFound);
  std::vector<performanceMod> mods;
  if (auto decoded = decodeJSON(*bytes, mods); !decoded) return std::unexpected(decoded.error());
  return mods;
}

}  // namespace kestro
