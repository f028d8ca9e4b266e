#include "performance.h"

#include <system_error>

#include "resources.h"
#include "utf8_path.h"

namespace kestro {

namespace {

constexpr std::string_view carriedFolder = "resources/performance/";

std::string carriedName(std::string_view game) {
  std::string name(carriedFolder);
  name += performancePath(game);
  return name;
}

// Looks at the entry itself, so a link never stands in for a runtime JAR: the folder check
// before a launch refuses links, and the list should not promise what the launch will refuse.
bool isRegularOfSize(const std::filesystem::path& file, std::int64_t size) {
  std::error_code code;
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(file, code))) return false;
  auto actual = std::filesystem::file_size(file, code);
  return !code && actual == static_cast<std::uintmax_t>(size);
}

bool somethingAt(const std::filesystem::path& file) {
  std::error_code code;
  return std::filesystem::exists(std::filesystem::symlink_status(file, code));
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

bool hasPerformanceSet(std::string_view game) {
  return carriedFile(carriedName(game)).has_value();
}

result<std::vector<performanceMod>> performanceMods(std::string_view game) {
  auto bytes = carriedFile(carriedName(game));
  if (!bytes) return fail("open " + performancePath(game) + ": file does not exist", errorKind::notFound);
  std::vector<performanceMod> mods;
  if (auto decoded = decodeJSON(*bytes, mods); !decoded) return std::unexpected(decoded.error());
  return mods;
}

std::filesystem::path performanceDir(const std::filesystem::path& dataDir, std::string_view profileID) {
  return dataDir / "instances" / pathFromUTF8(profileID) / "kestro-client-runtime";
}

bool performanceApplies(std::string_view loader, bool hasClientJar, std::string_view game) {
  return loader == "fabric" && hasClientJar && hasPerformanceSet(game);
}

result<std::vector<modStatus>> performanceStatus(const std::filesystem::path& runtimeDir, std::string_view game) {
  auto mods = performanceMods(game);
  if (!mods) return std::unexpected(mods.error());
  std::vector<modStatus> rows;
  rows.reserve(mods->size() + 1);
  for (const auto& mod : *mods) {
    modStatus row;
    row.ID = mod.ID;
    row.Name = mod.Name;
    row.Version = mod.Version;
    row.File = mod.ID + ".jar";
    // Only the size is compared: the list is drawn often and reading every JAR for a digest
    // would make it slow; the launch verifies the digests.
    row.Enabled = isRegularOfSize(runtimeDir / row.File, mod.Size);
    row.Locked = true;
    rows.push_back(std::move(row));
  }
  modStatus client;
  client.ID = clientModID;
  client.Name = clientModName;
  client.Version = clientModVersion;
  client.File = clientJarName;
  client.Enabled = somethingAt(runtimeDir / clientJarName);
  client.Locked = true;
  rows.push_back(std::move(client));
  return rows;
}

}  // namespace kestro
