#include "modrinth/managed_mods.h"

#include <algorithm>
#include <optional>

#include "base/digest.h"
#include "base/file_removal.h"
#include "base/files.h"
#include "base/korean_particles.h"
#include "base/text.h"
#include "content/mods.h"
#include "content/mods_folder.h"
#include "net/hosts.h"

namespace kestro {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view tooLargeText = "JAR 파일을 읽지 못했습니다. 최대 크기는 80 MiB입니다.";

// The catalog entry of a mod the launcher manages; none for any other id, and none on a
// vanilla profile, which loads no mods.
const catalogEntry* managedEntry(const std::string& modID, const profile& p) {
  if (p.kind() == profileKind::vanilla) return nullptr;
  auto found = modCatalog().find(modID);
  return found == modCatalog().end() ? nullptr : &found->second;
}

result<const catalogEntry*> catalogMod(const std::string& modID, const profile& p) {
  const catalogEntry* entry = managedEntry(modID, p);
  if (!entry) return fail("지원되는 Fabric 모드를 선택해 주세요.");
  return entry;
}

// A JSON array holding one string, as Modrinth's version filters take it.
std::string jsonList(const std::string& item) {
  return jsonValue::array({item}).dump(-1, ' ', false, jsonValue::error_handler_t::replace);
}

// Modrinth filters the list by game version and loader on its side.
std::string versionListURL(const catalogEntry& entry, const profile& p) {
  return hosts::https(hosts::modrinthAPI) + "v2/project/" + entry.Slug + "/version?" +
         formEncode({{"game_versions", jsonList(p.Game)},
                     {"include_changelog", "false"},
                     {"loaders", jsonList("fabric")}});
}

bool matchesSHA512(std::string_view bytes, const remoteFile& file) {
  auto listed = file.Hashes.find("sha512");
  return listed != file.Hashes.end() &&
         equalsIgnoringCase(digestHex(digestAlgorithm::sha512, bytes), listed->second);
}

result<std::string> readModFile(const fs::path& file) {
  return readFile(file, modrinthFileLimit, tooLargeText);
}

}  // namespace

result<managedRelease> remote(httpClient& client, const std::string& modID, const profile& p,
                              const jobContext& context) {
  auto entry = catalogMod(modID, p);
  if (!entry) return fail(entry.error());
  std::vector<remoteMod> versions;
  if (auto read = fetchJSON(client, context, versionListURL(**entry, p), versions); !read)
    return fail(read.error());
  // The list comes newest first and already filtered; what it says of game versions and loaders
  // is taken as it is.
  for (const auto& version : versions) {
    if (version.Type != "release") continue;
    const remoteFile* chosen = nullptr;
    for (const auto& file : version.Files) {
      if (!file.Filename.ends_with(".jar") || file.URL.empty()) continue;
      if (file.Primary) {
        chosen = &file;
        break;
      }
      if (!chosen) chosen = &file;
    }
    if (chosen) return managedRelease{version, *chosen};
  }
  return fail(withParticle("Minecraft " + p.Game, particle::with) + " 호환되는 " + (*entry)->Name +
              " 정식 버전이 없어요.");
}

result<std::string> installManaged(const dataPaths& paths, httpClient& client, const std::string& modID,
                                   bool asUpdate, const profile& p, const jobContext& context) {
  auto found = catalogMod(modID, p);
  if (!found) return fail(found.error());
  const catalogEntry& entry = **found;
  auto rows = listMods(paths, p);
  if (!rows) return fail(rows.error());
  std::string managedFile;
  for (const auto& row : *rows) {
    if (row.ID != modID) continue;
    if (row.Locked) return withParticle(entry.Name, particle::topic) + " 이 프로필에 기본 포함돼요.";
    // Fabric refuses to load one id twice, so a second copy is never added beside another.
    if (!row.Managed || !managedFile.empty())
      return fail(entry.Name + "의 다른 JAR이 있어요. 중복 설치를 막았습니다.");
    managedFile = row.File;
  }
  if (!managedFile.empty() && !asUpdate)
    return withParticle(entry.Name, particle::subject) + " 이미 설치되어 있어요.";

  // Mod Menu does not load without Fabric API.
  if (modID == "modmenu" && !activeMod(*rows, "fabric-api")) {
    if (auto api = installManaged(paths, client, "fabric-api", false, p, context); !api)
      return fail(api.error());
    auto again = listMods(paths, p);
    if (!again) return fail(again.error());
    if (!activeMod(*again, "fabric-api")) return fail("Mod Menu를 설치하기 전에 Fabric API를 켜 주세요.");
  }

  auto chosen = remote(client, modID, p, context);
  if (!chosen) return fail(chosen.error());

  // An update keeps the file's name, so a switched-off mod stays off.
  fs::path target = paths.modsDir(p.ID) / pathFromUTF8(managedFile.empty() ? modID + ".jar" : managedFile);
  std::optional<std::string> previous;
  if (!managedFile.empty()) {
    auto current = readModFile(target);
    if (!current) return fail(current.error());
    if (matchesSHA512(*current, chosen->file))
      return withParticle(entry.Name, particle::subject) + " 최신 버전이에요.";
    previous = std::move(*current);
  } else {
    auto standing = entryType(target);
    if (standing) return fail("설치 위치에 다른 파일이 있어요.");
    if (!standing.error().is(errorKind::notFound)) return fail(standing.error());
  }

  auto download = fetchFile(client, context, chosen->file.URL, modrinthFileLimit);
  if (!download) return fail(download.error());
  if (!matchesSHA512(*download, chosen->file)) return fail("다운로드 파일의 SHA-512가 일치하지 않습니다.");
  auto meta = readModMetaFromBytes(*download);
  if (!meta) return fail(meta.error());
  if (meta->ID != modID) return fail("다운로드한 JAR의 모드 ID가 일치하지 않습니다.");

  // The backup goes first: should writing the new file fail, the old one is still in place and
  // already has its copy.
  if (previous) {
    if (auto kept = atomicWrite(paths.backupMod(p.ID, modID), *previous); !kept) return fail(kept.error());
  }
  if (auto written = atomicWrite(target, *download); !written) return fail(written.error());
  return entry.Name + " " + chosen->release.Version + " 설치를 완료했어요.";
}

result<updateCheck> checkUpdates(const dataPaths& paths, httpClient& client, const profile& p,
                                 const jobContext& context) {
  auto rows = listMods(paths, p);
  if (!rows) return fail(rows.error());
  updateCheck answer;
  bool managed = false;
  for (const auto& row : *rows) {
    if (!row.Managed) continue;
    managed = true;
    auto chosen = remote(client, row.ID, p, context);
    if (!chosen) return fail(chosen.error());
    auto current = readModFile(paths.modsDir(p.ID) / pathFromUTF8(row.File));
    if (!current) return fail(current.error());
    if (!matchesSHA512(*current, chosen->file))
      answer.Updates.push_back(update{.ID = row.ID, .Name = row.Name, .Version = chosen->release.Version});
  }
  if (!managed)
    answer.Message = "업데이트할 관리 모드가 없어요.";
  else if (answer.Updates.empty())
    answer.Message = "관리 중인 모드가 최신 버전이에요.";
  else
    answer.Message = "업데이트 " + std::to_string(answer.Updates.size()) + "개를 찾았어요.";
  return answer;
}

result<std::string> rollback(const dataPaths& paths, const std::string& modID, const profile& p) {
  auto rows = listMods(paths, p);
  if (!rows) return fail(rows.error());
  auto row = std::find_if(rows->begin(), rows->end(), [&](const modStatus& candidate) {
    return candidate.ID == modID && candidate.Rollback;
  });
  if (row == rows->end()) return fail("복구할 이전 버전이 없어요.");
  // The row is managed, so its id is one of the catalog's: never a path of its own.
  fs::path backup = paths.backupMod(p.ID, row->ID);
  auto bytes = readModFile(backup);
  if (!bytes) return fail(bytes.error());
  if (auto written = atomicWrite(paths.modsDir(p.ID) / pathFromUTF8(row->File), *bytes); !written)
    return fail(written.error());
  // Only one step back: the restored version has no older copy.
  if (auto removed = removeFile(backup); !removed) return fail(removed.error());
  return row->Name + " 이전 버전으로 되돌렸어요.";
}

}  // namespace kestro
