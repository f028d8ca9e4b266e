#include "modrinth/modrinth.h"

#include <algorithm>

#include "base/digest.h"
#include "base/file_removal.h"
#include "base/files.h"
#include "base/korean_particles.h"
#include "base/patterns.h"
#include "base/text.h"
#include "base/utf8_path.h"
#include "content/mods.h"
#include "net/downloads.h"
#include "net/hosts.h"

namespace kestro {

namespace fs = std::filesystem;

namespace {

// The part of a search answer the launcher reads.
struct searchAnswer {
  std::vector<modProject> Hits;

  static constexpr auto jsonFields() { return std::tuple{jsonField("hits", &searchAnswer::Hits)}; }
};

std::string apiURL(std::string_view path) {
  std::string url = hosts::https(hosts::modrinthAPI);
  url.pop_back();  // the path brings its own "/"
  url += path;
  return url;
}

// The JSON text of an array holding one string, as Modrinth's filter keys take it.
std::string oneStringArray(std::string_view value) { return jsonValue::array({std::string(value)}).dump(); }

bool contains(const std::vector<std::string>& values, std::string_view wanted) {
  return std::find(values.begin(), values.end(), wanted) != values.end();
}

// The first primary file whose name ends in ".jar" in any letter case; other files never count.
const remoteFile* primaryJar(const projectVersion& version) {
  for (const auto& file : version.Files)
    if (file.Primary && lowerASCII(file.Filename).ends_with(".jar")) return &file;
  return nullptr;
}

std::string sha512Of(const remoteFile& file) {
  auto hash = file.Hashes.find("sha512");
  return hash == file.Hashes.end() ? std::string() : hash->second;
}

// The same reference to a project seen again: fine when it asks for no version or for the one
// already chosen.
status revisit(const std::string& chosen, const std::string& versionID) {
  if (versionID.empty() || versionID == chosen) return {};
  return fail("필수 모드가 서로 다른 버전을 요구해요.");
}

constexpr std::string_view discoveryCountText = "한 번에 설치할 수 있는 의존 모드 수를 초과했어요.";
constexpr std::string_view discoveryTotalText = "한 번에 받을 수 있는 모드 파일 전체 크기를 초과했어요.";

}  // namespace

result<std::vector<modProject>> searchProjects(httpClient& client, std::string_view query,
                                               std::string_view projectType, const profile& p) {
  const std::string text = trimSpace(query);
  if (codePoints(text).size() > searchQueryLimit) return fail("검색어는 80자까지 입력할 수 있어요.");

  jsonValue facets = jsonValue::array({jsonValue::array({"versions:" + p.Game})});
  if (projectType == "resourcepack") {
    facets.push_back(jsonValue::array({"project_type:resourcepack"}));
  } else {
    facets.push_back(jsonValue::array({"project_type:mod"}));
    facets.push_back(jsonValue::array({"categories:fabric"}));
    facets.push_back(jsonValue::array({"client_side!=unsupported"}));
  }
  // formEncode writes the keys in alphabetical order, as Modrinth's own clients send them.
  const std::string url =
      apiURL("/v2/search?") + formEncode({{"facets", facets.dump()},
                                          {"index", text.empty() ? "downloads" : "relevance"},
                                          {"limit", std::string(searchResultCount)},
                                          {"query", text}});
  searchAnswer answer;
  if (auto fetched = fetchJSON(client, url, answer); !fetched) return fail(fetched.error());
  return std::move(answer.Hits);
}

result<chosenVersion> modrinthVersion(httpClient& client, std::string_view projectID,
                                      std::string_view versionID, const profile& p,
                                      const jobContext& context) {
  // Ids come from the page or from downloaded documents: they reach a URL only once checked.
  if (!projectID.empty() && !isModrinthID(projectID)) return fail("Modrinth 프로젝트 ID가 올바르지 않아요.");
  std::vector<projectVersion> candidates;
  if (!versionID.empty()) {
    if (!isModrinthID(versionID)) return fail("Modrinth 버전 ID가 올바르지 않아요.");
    projectVersion one;
    if (auto fetched = fetchJSON(client, context, apiURL("/v2/version/" + std::string(versionID)), one);
        !fetched)
      return fail(fetched.error());
    candidates.push_back(std::move(one));
  } else {
    const std::string url = apiURL("/v2/project/" + std::string(projectID) + "/version?") +
                            formEncode({{"game_versions", oneStringArray(p.Game)},
                                        {"include_changelog", "false"},
                                        {"loaders", oneStringArray("fabric")}});
    if (auto fetched = fetchJSON(client, context, url, candidates); !fetched) return fail(fetched.error());
  }
  // Modrinth filters the list already; every rule is checked again all the same, since a
  // version asked for by id comes unfiltered and the answer is outside data.
  for (auto& candidate : candidates) {
    if (!isModrinthID(candidate.ProjectID)) continue;
    if (!projectID.empty() && candidate.ProjectID != projectID) continue;
    if (!versionID.empty() && candidate.ID != versionID) continue;
    // A version a dependency names by id may be a beta; one chosen freely is a release.
    if (versionID.empty() && candidate.Type != "release") continue;
    if (!contains(candidate.Games, p.Game) || !contains(candidate.Loaders, "fabric")) continue;
    const remoteFile* jar = primaryJar(candidate);
    if (!jar) continue;
    chosenVersion chosen{*jar, {}};
    chosen.version = std::move(candidate);
    return chosen;
  }
  return fail(withParticle("Minecraft " + p.Game, particle::with) +
              " 호환되는 Fabric JAR 버전을 찾지 못했어요 (" + std::string(projectID) + ").");
}

result<std::optional<performanceMod>> modSetup::clientPacksProject(std::string_view projectID) const {
  if (!hasPerformance(target)) return std::optional<performanceMod>();
  auto set = performanceMods(target.Game);
  if (!set) return fail(set.error());
  // Only files the runtime fetches from Modrinth's CDN name their project; sets served from
  // the Fabric Maven provide nothing this way.
  const std::string prefix = hosts::https(hosts::modrinthCDN) + "data/" + std::string(projectID) + "/";
  for (auto& mod : *set)
    if (mod.URL.starts_with(prefix)) return std::optional<performanceMod>(std::move(mod));
  return std::optional<performanceMod>();
}

status modSetup::spendRequest() {
  if (requests >= discoveredRequestLimit) return fail(std::string(discoveryCountText));
  ++requests;
  return {};
}

status modSetup::resolve(const std::string& projectID, const std::string& versionID) {
  if (auto seen = visited.find(projectID); seen != visited.end()) return revisit(seen->second, versionID);
  if (visited.size() >= discoveredProjectLimit) return fail(std::string(discoveryCountText));
  if (!projectID.empty() && versionID.empty()) {
    // The client runtime carries the project: whatever version it has satisfies the reference.
    auto carried = clientPacksProject(projectID);
    if (!carried) return fail(carried.error());
    if (*carried) return {};
  }
  if (!versionID.empty()) {
    // Version ids are Modrinth's own and name one version everywhere: one settled already, of
    // the same project, would be fetched only to settle the same way again.
    auto known = knownVersions.find(versionID);
    if (known != knownVersions.end() && (projectID.empty() || projectID == known->second)) return {};
  }

  if (auto spent = spendRequest(); !spent) return spent;
  auto chosen = modrinthVersion(client, projectID, versionID, target, context);
  if (!chosen) return fail(chosen.error());
  const projectVersion& version = chosen->version;
  const std::string expectedSHA512 = sha512Of(chosen->file);

  auto carried = clientPacksProject(version.ProjectID);
  if (!carried) return fail(carried.error());
  if (*carried) {
    // A pinned version must be the very file the runtime carries: Fabric loads one copy only.
    if (!versionID.empty()) {
      if (!equalsIgnoringCase((*carried)->SHA512, expectedSHA512))
        return fail((*carried)->Name + "의 내장 버전과 의존 모드가 요구하는 버전이 달라요.");
      knownVersions[versionID] = version.ProjectID;
    }
    return {};
  }
  if (auto seen = visited.find(version.ProjectID); seen != visited.end())
    return revisit(seen->second, versionID);

  if (auto spent = spendRequest(); !spent) return spent;
  projectRecord project;
  if (auto fetched = fetchJSON(client, context, apiURL("/v2/project/" + version.ProjectID), project);
      !fetched)
    return fail(fetched.error());
  if (project.ClientSide == "unsupported" || project.ProjectType != "mod")
    return fail("클라이언트에 설치할 수 없는 모드예요 (" + version.Name + ").");

  // Recorded before the download and the dependencies, so that a cycle ends on its second visit.
  visited[version.ProjectID] = version.ID;
  knownVersions[version.ID] = version.ProjectID;

  // The download may take only what is left of the total: a file listed as larger is not asked
  // for at all, and one that proves larger than listed is cut off where the total ends.
  const std::int64_t left = discoveredBytesLimit - plannedBytes;
  if (chosen->file.Size > left) return fail(std::string(discoveryTotalText));
  const std::uint64_t fileLimit = std::min(modFileLimit, static_cast<std::uint64_t>(left));
  if (auto spent = spendRequest(); !spent) return spent;
  auto data = fetchFile(client, context, chosen->file.URL, fileLimit);
  if (!data) {
    if (data.error().is(errorKind::tooLarge) && fileLimit < modFileLimit)
      return fail(std::string(discoveryTotalText));
    return fail(data.error());
  }
  const std::string actualSHA512 = digestHex(digestAlgorithm::sha512, *data);
  if (!equalsIgnoringCase(actualSHA512, expectedSHA512))
    return fail("Modrinth 파일의 SHA-512가 일치하지 않아요 (" + version.Name + ").");
  auto meta = readModMetaFromBytes(*data);
  if (!meta) return fail(meta.error());

  auto installed = std::find_if(mods.begin(), mods.end(),
                                [&](const modStatus& row) { return equalsIgnoringCase(row.ID, meta->ID); });
  if (installed != mods.end()) {
    if (!loadsAtLaunch(*installed))
      return fail("필요한 " + installed->Name + " 모드가 꺼져 있어요. 먼저 켜 주세요.");
    if (!versionID.empty()) {
      // A pinned version is satisfied only by the same bytes.
      fs::path folder = installed->Locked ? paths.clientRuntimeDir(target.ID) : paths.modsDir(target.ID);
      gameFile same;
      same.SHA1 = digestHex(digestAlgorithm::sha1, *data);
      same.SHA512 = actualSHA512;
      same.Size = static_cast<std::int64_t>(data->size());
      if (!verifies(folder / pathFromUTF8(installed->File), same))
        return fail(installed->Name + "의 다른 버전이 이미 설치돼 있어요.");
    }
    return {};
  }

  if (std::any_of(installs.begin(), installs.end(),
                  [&](const projectInstall& planned) { return planned.meta.ID == meta->ID; }))
    return fail("설치할 모드의 ID가 중복돼요 (" + meta->ID + ").");

  // Counted before the mods it requires are fetched, while its bytes stay held through them. The
  // download's limit already kept it within what was left.
  plannedBytes += static_cast<std::int64_t>(data->size());
  for (const auto& dependency : version.Dependencies) {
    if (dependency.Type != "required") continue;
    if (dependency.ProjectID.empty() && dependency.VersionID.empty())
      return fail(meta->Name + "의 필수 모드 다운로드 정보를 찾지 못했어요.");
    if (auto resolved = resolve(dependency.ProjectID, dependency.VersionID); !resolved) return resolved;
  }
  installs.push_back(projectInstall{std::move(*meta), version, std::move(*data)});
  return {};
}

result<std::string> installDiscovered(const dataPaths& paths, httpClient& client, std::string_view projectID,
                                      const profile& p, const jobContext& context) {
  if (!canCustomize(p) || !isModrinthID(projectID)) return fail("유효한 Modrinth 모드를 선택해 주세요.");
  auto rows = listMods(paths, p);
  if (!rows) return fail(rows.error());

  modSetup setup{.client = client, .paths = paths, .target = p, .mods = std::move(*rows), .context = context};
  if (auto resolved = setup.resolve(std::string(projectID), ""); !resolved) return fail(resolved.error());
  if (setup.installs.empty()) return std::string("이 모드가 이미 설치되어 있어요.");

  // Only now, with the whole tree resolved and verified, does anything reach the disk. A file
  // in the way or a failed write takes back what this install wrote, so no partial set of
  // dependencies stays behind.
  const fs::path folder = paths.modsDir(p.ID);
  std::vector<fs::path> written;
  auto takeBack = [&] {
    for (const auto& file : written) (void)removeFile(file);
  };
  for (const auto& planned : setup.installs) {
    const fs::path target = folder / pathFromUTF8("modrinth-" + planned.version.ProjectID + ".jar");
    auto present = entryType(target);
    if (present || !present.error().is(errorKind::notFound)) {
      takeBack();
      return fail(planned.meta.Name + " 설치 경로에 파일이 있어요.");
    }
    if (auto stored = atomicWrite(target, planned.data); !stored) {
      takeBack();
      return fail(stored.error());
    }
    written.push_back(target);
  }

  const auto& requested = setup.installs.back();
  if (setup.installs.size() == 1) return requested.meta.Name + " 설치를 완료했어요.";
  return withParticle(requested.meta.Name, particle::with) + " 필수 모드 " +
         std::to_string(setup.installs.size() - 1) + "개를 설치했어요.";
}

}  // namespace kestro
