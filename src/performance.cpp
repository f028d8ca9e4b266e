/*
 * Turns a game version into the name of a carried JSON file and decodes it into the list of
 * performance mods for that version. That one list drives the status rows, the check of a
 * profile's runtime folder and the download plan, and all three name a mod's file as its ID plus
 * ".jar". Planning checks the folder before it lists a download, while the status only looks and
 * refuses nothing.
 */
#include "performance.h"

#include <algorithm>
#include <set>
#include <system_error>

#include "files.h"
#include "resources.h"
#include "text.h"
#include "utf8_path.h"

namespace kestro {

namespace {

constexpr std::string_view carriedFolder = "resources/performance/";

// The version goes in unchanged: "1.20.4" gives "resources/performance/performance-1.20.4.json".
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
  // A failed file_size returns the largest uintmax_t, which a size of -1 would equal after the
  // cast, so the error code has to be tested too.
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

// Looks the file up without decoding it, so performanceMods can still fail for a version accepted
// here.
bool hasPerformanceSet(std::string_view game) {
  return carriedFile(carriedName(game)).has_value();
}

// A version without a set fails as notFound, while a set that cannot be decoded passes on the
// decoder's own error.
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

// A folder that does not exist yet passes, and mods missing from it are not reported: only
// unexpected JAR entries are refused.
status checkPerformanceDirectory(const std::filesystem::path& runtimeDir, const std::vector<performanceMod>& mods) {
  std::error_code code;
  auto folder = std::filesystem::symlink_status(runtimeDir, code);
  // This comes before the general error test because a missing path may set the error code as
  // well.
  if (code == std::errc::no_such_file_or_directory || folder.type() == std::filesystem::file_type::not_found)
    return ok;
  if (code) return fail(fileError("lstat", runtimeDir, code));
  if (folder.type() != std::filesystem::file_type::directory)
    return fail("최적화 모드 경로를 디렉터리로 사용할 수 없어요.");

  std::set<std::string, std::less<>> allowed{std::string(compatibilityJarName), std::string(clientJarName)};
  for (const auto& mod : mods) allowed.insert(mod.ID + ".jar");

  std::vector<std::pair<std::string, bool>> entries;  // name, regular file
  std::filesystem::directory_iterator walk(runtimeDir, code);
  if (code) return fail(fileError("open", runtimeDir, code));
  for (; walk != std::filesystem::directory_iterator(); walk.increment(code)) {
    if (code) return fail(fileError("readdir", runtimeDir, code));
    std::error_code entryCode;
    bool regular = walk->symlink_status(entryCode).type() == std::filesystem::file_type::regular;
    // An entry whose type cannot be read counts as not regular, so under a JAR name it is refused.
    entries.emplace_back(utf8Path(walk->path().filename()), regular && !entryCode);
  }
  // A failed increment turns the iterator into the end iterator, so the loop just stops and the
  // error shows up here.
  if (code) return fail(fileError("readdir", runtimeDir, code));
  // Directory order is unspecified; sorting makes the error name the same file each time.
  std::sort(entries.begin(), entries.end());
  for (const auto& [name, regular] : entries) {
    auto dot = name.rfind('.');
    // Only the last extension counts: "a.jar.disabled" is skipped, while "a.JAR" is examined and
    // then refused, because the allowed names are compared with case.
    if (dot == std::string::npos || !equalsIgnoringCase(std::string_view(name).substr(dot), ".jar")) continue;
    if (!allowed.contains(name) || !regular)
      return fail("Ulvo 클라이언트 내부 실행 폴더에 지원하지 않는 파일이 있어요 (" + name + ").");
  }
  return ok;
}

result<std::vector<downloadJob>> planPerformance(const std::filesystem::path& runtimeDir, std::string_view game) {
  auto mods = performanceMods(game);
  if (!mods) return std::unexpected(mods.error());
  if (auto checked = checkPerformanceDirectory(runtimeDir, *mods); !checked) return std::unexpected(checked.error());
  std::vector<downloadJob> jobs;
  jobs.reserve(mods->size());
  for (const auto& mod : *mods) {
    gameFile file;
    file.URL = mod.URL;
    file.SHA1 = mod.SHA1;
    file.Size = mod.Size;
    // Each mod gets a job, whether or not its JAR is already in the folder.
    jobs.push_back(downloadJob{std::move(file), runtimeDir / pathFromUTF8(mod.ID + ".jar"), false});
  }
  return jobs;
}

}  // namespace kestro
