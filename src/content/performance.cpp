#include "content/performance.h"

#include <algorithm>
#include <set>
#include <system_error>

#include "base/carried_files.h"
#include "base/files.h"
#include "base/korean_particles.h"
#include "base/text.h"
#include "base/utf8_path.h"
#include "base/zip_archive.h"
#include "content/client_runtime.h"
#include "content/game_options.h"
#include "content/mods_folder.h"
#include "net/downloads.h"

namespace kestro {

namespace {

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

result<std::vector<modStatus>> performanceStatus(const std::filesystem::path& runtimeDir,
                                                 std::string_view game) {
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

status checkPerformanceDirectory(const std::filesystem::path& runtimeDir,
                                 const std::vector<performanceMod>& mods) {
  std::error_code code;
  auto folder = std::filesystem::symlink_status(runtimeDir, code);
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
    entries.emplace_back(utf8Path(walk->path().filename()), regular && !entryCode);
  }
  if (code) return fail(fileError("readdir", runtimeDir, code));
  std::sort(entries.begin(), entries.end());
  for (const auto& [name, regular] : entries) {
    auto dot = name.rfind('.');
    if (dot == std::string::npos || !equalsIgnoringCase(std::string_view(name).substr(dot), ".jar")) continue;
    if (!allowed.contains(name) || !regular)
      return fail("Ulvo 클라이언트 내부 실행 폴더에 지원하지 않는 파일이 있어요 (" + name + ").");
  }
  return ok;
}

result<std::vector<downloadJob>> planPerformance(const std::filesystem::path& runtimeDir,
                                                 std::string_view game) {
  auto mods = performanceMods(game);
  if (!mods) return std::unexpected(mods.error());
  if (auto checked = checkPerformanceDirectory(runtimeDir, *mods); !checked)
    return std::unexpected(checked.error());
  std::vector<downloadJob> jobs;
  jobs.reserve(mods->size());
  for (const auto& mod : *mods) {
    gameFile file;
    file.URL = mod.URL;
    file.SHA1 = mod.SHA1;
    file.Size = mod.Size;
    jobs.push_back(downloadJob{std::move(file), runtimeDir / pathFromUTF8(mod.ID + ".jar"), false});
  }
  return jobs;
}

status checkClientDuplicates(const std::vector<performanceMod>& mods, const dataPaths& paths,
                             const profile& p) {
  std::set<std::string, std::less<>> reserved{std::string(clientModID), std::string(compatibilityModID)};
  for (const auto& mod : mods) reserved.insert(lowerASCII(mod.ID));
  auto rows = ownMods(paths, p);
  if (!rows) return fail(rows.error());
  for (const auto& row : *rows) {
    if (!row.Enabled || !reserved.contains(lowerASCII(row.ID))) continue;
    return fail("Ulvo 클라이언트에 기본 포함된 " + withParticle(row.Name, particle::subject) +
                " 사용자 모드 폴더에도 있어요. 중복 JAR을 확인해 주세요.");
  }
  return ok;
}

result<std::string> compatibilityJar() {
  jsonValue meta = jsonValue::object();
  meta["schemaVersion"] = 1;
  meta["id"] = compatibilityModID;
  meta["version"] = "1.0.0";
  meta["name"] = "Kestro Vanilla Options";
  meta["environment"] = "client";
  // Sodium's mixin names are its internals and may change in any release; outside this exact
  // one the mod stays out rather than switching off something else.
  meta["depends"] = jsonValue{{"sodium", ">=0.8.14 <0.8.15"}, {"minecraft", "1.21.11"}};
  // Sodium lets any loaded mod switch off one of its mixins through its metadata; this one
  // takes over the game's video settings screen, which the player keeps in its vanilla form.
  meta["custom"] = jsonValue{{"sodium:options", jsonValue{{"mixin.features.gui.hooks.settings", false}}}};
  const std::vector<zipEntry> entries{{"fabric.mod.json", encodeFile(meta)}};
  // No modification time, so the bytes never depend on when or where they were made.
  return writeZip(entries, zipDates::none);
}

status installCompatibilityJar(const std::filesystem::path& jar) {
  auto bytes = compatibilityJar();
  if (!bytes) return fail(bytes.error());
  if (auto current = readFile(jar, bytes->size()); current && *current == *bytes) return ok;
  return atomicWrite(jar, *bytes);
}

status verifyPerformance(const dataPaths& paths, const profile& p) {
  auto mods = performanceMods(p.Game);
  if (!mods) return fail(mods.error());
  const std::filesystem::path runtimeDir = paths.clientRuntimeDir(p.ID);
  if (auto checked = checkPerformanceDirectory(runtimeDir, *mods); !checked) return checked;

  for (const auto& mod : *mods) {
    const std::filesystem::path jar = runtimeDir / pathFromUTF8(mod.ID + ".jar");
    // A missing JAR is reported as missing, not as a wrong digest.
    if (auto type = entryType(jar); !type) return fail(type.error());
    // The download was checked by SHA-1 and size only; SHA-512 is what the publisher stands by.
    gameFile published;
    published.SHA1 = mod.SHA1;
    published.SHA512 = mod.SHA512;
    published.Size = mod.Size;
    if (mod.SHA512.empty() || !verifies(jar, published))
      return fail(mod.Name + " 최적화 파일의 SHA-512가 일치하지 않아요.");
    auto meta = readModMeta(jar);
    if (!meta) return fail(meta.error());
    if (meta->ID != mod.ID) return fail(mod.Name + " 파일의 Fabric 모드 ID가 일치하지 않아요.");
  }

  if (p.Game == "1.21.11") {
    if (auto installed = installCompatibilityJar(runtimeDir / compatibilityJarName); !installed)
      return installed;
  }
  if (auto inherited = inheritGameOptions(paths, p); !inherited) return inherited;
  if (auto unique = checkClientDuplicates(*mods, paths, p); !unique) return unique;

  auto client = bundledClient(p.Game);
  if (!client)
    return fail("open clients/" + bundledClientPath(p.Game) + ": file does not exist", errorKind::notFound);
  auto meta = readModMetaFromBytes(std::string(*client));
  if (!meta) return fail(meta.error());
  if (meta->ID != clientModID) return fail("Ulvo 클라이언트 JAR이 올바르지 않아요.");
  const std::filesystem::path clientJar = runtimeDir / clientJarName;
  if (auto current = readFile(clientJar, client->size()); current && *current == *client) return ok;
  return atomicWrite(clientJar, *client);
}

status installPerformance(httpClient& client, const jobContext& context, const dataPaths& paths,
                          const profile& p) {
  auto jobs = planPerformance(paths.clientRuntimeDir(p.ID), p.Game);
  if (!jobs) return fail(jobs.error());
  // One at a time: this runs for the official launcher, outside a game install's parallel
  // download, and the set is a handful of files.
  for (const downloadJob& job : *jobs) {
    if (auto fetched = getDownload(client, context, job); !fetched) return fetched;
  }
  return verifyPerformance(paths, p);
}

}  // namespace kestro
