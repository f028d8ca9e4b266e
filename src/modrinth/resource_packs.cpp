#include "modrinth/resource_packs.h"

#include <algorithm>
#include <vector>

#include "base/digest.h"
#include "base/files.h"
#include "base/patterns.h"
#include "base/text.h"
#include "base/zip_archive.h"
#include "modrinth/modrinth_records.h"
#include "net/hosts.h"

namespace kestro {

namespace {

std::string projectURL(const std::string& projectID) {
  return hosts::https(hosts::modrinthAPI) + "v2/project/" + projectID;
}

// Packs are not tied to a loader, so the list is filtered by game version alone.
std::string versionListURL(const std::string& projectID, const profile& p) {
  std::string games = jsonValue::array({p.Game}).dump(-1, ' ', false, jsonValue::error_handler_t::replace);
  return projectURL(projectID) + "/version?" + formEncode({{"game_versions", games}});
}

bool hasZipExtension(std::string_view filename) {
  auto dot = filename.rfind('.');
  return dot != std::string_view::npos && equalsIgnoringCase(filename.substr(dot), ".zip");
}

// The primary ZIP of the first release for exactly this game version; a release without one is
// passed over.
const remoteFile* choosePack(const std::vector<projectVersion>& versions, const std::string& projectID,
                             const profile& p) {
  for (const auto& version : versions) {
    if (version.ProjectID != projectID || version.Type != "release" ||
        std::ranges::find(version.Games, p.Game) == version.Games.end())
      continue;
    for (const auto& file : version.Files)
      if (file.Primary && hasZipExtension(file.Filename)) return &file;
  }
  return nullptr;
}

}  // namespace

bool hasTopLevelPackMeta(std::string bytes) {
  auto archive = zipArchive::openBytes(std::move(bytes));
  if (!archive) return false;
  auto names = archive->entryNames();
  return std::ranges::find(names, "pack.mcmeta") != names.end();
}

result<std::string> installResourcePack(const dataPaths& paths, httpClient& client,
                                        const std::string& projectID, const profile& p,
                                        const jobContext& context) {
  // The id goes into a URL and a file name, so nothing else passes.
  if (!isModrinthID(projectID)) return fail("유효한 리소스팩을 선택해 주세요.");
  projectRecord project;
  if (auto read = fetchJSON(client, context, projectURL(projectID), project); !read)
    return fail(read.error());
  if (project.ProjectType != "resourcepack") return fail("이 프로젝트는 리소스팩이 아니에요.");

  std::vector<projectVersion> versions;
  if (auto read = fetchJSON(client, context, versionListURL(projectID, p), versions); !read)
    return fail(read.error());
  const remoteFile* file = choosePack(versions, projectID, p);
  if (!file) return fail("선택한 버전과 호환되는 정식 리소스팩 ZIP이 없어요.");

  // From here the chosen file decides: no other file or version is tried.
  auto bytes = fetchFile(client, context, file->URL, modrinthFileLimit);
  if (!bytes) return fail(bytes.error());
  auto listed = file->Hashes.find("sha512");
  if (listed == file->Hashes.end() ||
      !equalsIgnoringCase(digestHex(digestAlgorithm::sha512, *bytes), listed->second))
    return fail("리소스팩 파일의 SHA-512가 일치하지 않아요.");
  // The game shows only packs whose pack.mcmeta stands at the top of the archive.
  if (!hasTopLevelPackMeta(*bytes)) return fail("리소스팩 ZIP의 최상위에 pack.mcmeta가 없어요.");

  auto target = paths.resourcePacksDir(p.ID) / pathFromUTF8("modrinth-" + projectID + ".zip");
  if (auto written = atomicWrite(target, *bytes); !written) return fail(written.error());
  return std::string("리소스팩을 설치했어요. 게임의 리소스팩 메뉴에서 활성화할 수 있어요.");
}

}  // namespace kestro
