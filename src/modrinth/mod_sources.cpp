#include "modrinth/mod_sources.h"

#include <algorithm>
#include <set>

#include "base/patterns.h"
#include "base/text.h"
#include "content/mods_folder.h"
#include "modrinth/modrinth_records.h"
#include "net/hosts.h"

namespace kestro {

namespace fs = std::filesystem;

namespace {

// A version as the lookup by file digest answers it; the keys the lookup does not keep are
// ignored.
struct fileVersion {
  std::string ID;
  std::string ProjectID;
  std::string VersionNumber;
  std::string DatePublished;
  std::vector<versionDependency> Dependencies;

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("id", &fileVersion::ID), jsonField("project_id", &fileVersion::ProjectID),
                      jsonField("version_number", &fileVersion::VersionNumber),
                      jsonField("date_published", &fileVersion::DatePublished),
                      jsonField("dependencies", &fileVersion::Dependencies)};
  }
};

// A project as GET /v2/projects lists it.
struct listedProject {
  std::string ID;
  std::string Slug;
  std::string Title;
  std::string IconURL;
  std::string ProjectType;

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("id", &listedProject::ID), jsonField("slug", &listedProject::Slug),
                      jsonField("title", &listedProject::Title),
                      jsonField("icon_url", &listedProject::IconURL),
                      jsonField("project_type", &listedProject::ProjectType)};
  }
};

std::string sourceLookupURL(std::string_view path) {
  std::string url = hosts::https(hosts::modrinthAPI);
  url.pop_back();  // the path brings its own "/"
  url += path;
  return url;
}

// A POST of a JSON document whose answer is read like fetchJSON's: at most its limit, status
// 200 only, errors worded as every other Modrinth request's.
template <class T>
status postJSON(httpClient& client, const jobContext& context, const std::string& url,
                const jsonValue& document, T& out) {
  auto request = newRequest(url);
  if (!request) return fail(request.error());
  request->method = "POST";
  request->body = document.dump();
  request->headers.emplace_back("Content-Type", "application/json");
  const std::string host = urlHost(url);
  auto response = client.send(*request, context, fetchJSONLimit);
  if (!response) return fail(wrapError("서버 연결 실패 (" + host + ")", response.error()));
  if (response->status != 200)
    return fail(host + " 응답 오류 (HTTP " + std::to_string(response->status) + ")");
  if (response->body.size() > fetchJSONLimit)
    return fail("다운로드 크기가 허용 범위를 초과했습니다.", errorKind::tooLarge);
  return decodeJSON(response->body, out);
}

// The page a project has on modrinth.com, built from parts that are checked first: a slug
// that is a safe token and a project type of lower-case letters.
std::string projectPage(const listedProject& project) {
  std::string kind = project.ProjectType;
  if (kind.empty() || !std::all_of(kind.begin(), kind.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
    kind = "project";
  const std::string& name = isSafeToken(project.Slug) ? project.Slug : project.ID;
  return "https://modrinth.com/" + kind + "/" + name;
}

// Icons are shown by the page straight from Modrinth's CDN, the one image host it may load.
std::string checkedIcon(const std::string& url) {
  const std::string cdn = hosts::https(hosts::modrinthCDN);
  if (!url.starts_with(cdn)) return "";
  for (char c : url)
    if (static_cast<unsigned char>(c) <= ' ' || c == '"' || c == '\'' || c == '<' || c == '>' || c == '\\')
      return "";
  return url;
}

}  // namespace

result<fileSources> lookUpSources(httpClient& client, const dataPaths& paths, const fs::path& folder,
                                  const std::vector<std::string>& names, const jobContext& context) {
  sourceCache cache = readSourceCache(paths);
  const std::string folderKey = sourceFolderKey(paths, folder);
  auto stamps = stampFiles(folder, names, cache.Folders[folderKey]);
  if (!stamps) return fail(stamps.error());

  const timePoint now = std::chrono::system_clock::now();
  std::set<std::string> asked;
  for (const auto& [name, stamp] : *stamps)
    if (!cachedSource(cache, stamp.SHA512, now)) asked.insert(stamp.SHA512);

  if (!asked.empty()) {
    jsonValue hashes = jsonValue::array();
    for (const auto& digest : asked) hashes.push_back(digest);
    std::map<std::string, fileVersion> versions;
    if (auto found = postJSON(client, context, sourceLookupURL("/v2/version_files"),
                              jsonValue{{"hashes", hashes}, {"algorithm", "sha512"}}, versions);
        !found)
      return fail(found.error());

    // Only answers to what was asked, of versions and projects with ids of Modrinth's shape.
    std::map<std::string, modSource> learnt;
    for (auto& [key, version] : versions) {
      const std::string digest = lowerASCII(key);
      if (!asked.contains(digest) || !isModrinthID(version.ID) || !isModrinthID(version.ProjectID)) continue;
      modSource source;
      source.SHA512 = digest;
      source.ProjectID = version.ProjectID;
      source.VersionID = version.ID;
      source.VersionNumber = version.VersionNumber;
      source.DatePublished = version.DatePublished;
      for (const auto& dependency : version.Dependencies) {
        if (!dependency.ProjectID.empty() && !isModrinthID(dependency.ProjectID)) continue;
        if (!dependency.VersionID.empty() && !isModrinthID(dependency.VersionID)) continue;
        if (dependency.ProjectID.empty() && dependency.VersionID.empty()) continue;
        source.Dependencies.push_back({dependency.ProjectID, dependency.VersionID, dependency.Type, "", ""});
      }
      learnt[digest] = std::move(source);
    }

    // One request names every project: the files' own first, then what they depend on.
    std::vector<std::string> projectIDs;
    auto name = [&](const std::string& id) {
      if (id.empty() || projectIDs.size() >= sourceProjectLimit) return;
      if (std::find(projectIDs.begin(), projectIDs.end(), id) == projectIDs.end()) projectIDs.push_back(id);
    };
    for (const auto& [digest, source] : learnt) name(source.ProjectID);
    for (const auto& [digest, source] : learnt)
      for (const auto& dependency : source.Dependencies) name(dependency.ProjectID);
    std::map<std::string, listedProject> projects;
    if (!projectIDs.empty()) {
      jsonValue ids = jsonValue::array();
      for (const auto& id : projectIDs) ids.push_back(id);
      std::vector<listedProject> listed;
      if (auto fetched = fetchJSON(
              client, context, sourceLookupURL("/v2/projects?") + formEncode({{"ids", ids.dump()}}), listed);
          !fetched)
        return fail(fetched.error());
      for (auto& project : listed)
        if (isModrinthID(project.ID)) projects[project.ID] = std::move(project);
    }

    for (auto& [digest, source] : learnt) {
      if (auto project = projects.find(source.ProjectID); project != projects.end()) {
        source.ProjectTitle = project->second.Title;
        source.ProjectSlug = isSafeToken(project->second.Slug) ? project->second.Slug : "";
        source.ProjectType = project->second.ProjectType;
        source.ProjectURL = projectPage(project->second);
        source.IconURL = checkedIcon(project->second.IconURL);
      } else {
        source.ProjectURL = "https://modrinth.com/project/" + source.ProjectID;
      }
      for (auto& dependency : source.Dependencies) {
        auto project = projects.find(dependency.ProjectID);
        if (project == projects.end()) continue;
        dependency.ProjectTitle = project->second.Title;
        dependency.ProjectSlug = isSafeToken(project->second.Slug) ? project->second.Slug : "";
      }
    }
    for (const auto& digest : asked) {
      cachedLookup entry;
      entry.Checked = now;
      if (auto found = learnt.find(digest); found != learnt.end()) {
        entry.Known = true;
        entry.Source = std::move(found->second);
      }
      cache.Digests[digest] = std::move(entry);
    }
  }

  fileSources sources;
  for (const auto& [name, stamp] : *stamps) {
    auto cached = cachedSource(cache, stamp.SHA512, now);
    sources[name] = cached ? *cached : std::nullopt;
  }

  // The cache keeps what some folder still holds, so it does not grow with every file that ever
  // passed through; a file moved to another profile is found there without a request.
  const bool stampsChanged = cache.Folders[folderKey] != *stamps;
  cache.Folders[folderKey] = std::move(*stamps);
  if (!asked.empty() || stampsChanged) {
    std::set<std::string> held;
    for (const auto& [key, files] : cache.Folders)
      for (const auto& [file, stamp] : files) held.insert(stamp.SHA512);
    std::erase_if(cache.Digests, [&](const auto& entry) { return !held.contains(entry.first); });
    if (auto written = writeSourceCache(paths, cache); !written) return fail(written.error());
  }
  return sources;
}

result<fileSources> lookUpModSources(httpClient& client, const dataPaths& paths, const profile& p,
                                     const jobContext& context) {
  auto rows = ownMods(paths, p);
  if (!rows) return fail(rows.error());
  std::vector<std::string> names;
  for (const auto& row : *rows) names.push_back(row.File);
  return lookUpSources(client, paths, paths.modsDir(p.ID), names, context);
}

}  // namespace kestro
