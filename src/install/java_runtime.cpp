/*
 * Turns the Java component named by a game version into download jobs and links on the gamePlan.
 * planJava reads a catalog by platform and component, then the file manifest its chosen entry
 * points to, and walks that manifest. The small records at the top describe just the JSON fields
 * used on the way. plan.meta must be filled in before the call, because the component name comes
 * from it. A failure midway leaves the jobs already added on the plan.
 */
#include "install/java_runtime.h"

#include <map>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/patterns.h"
#include "base/utf8_path.h"
#include "net/hosts.h"

namespace kestro {

namespace {

struct runtimeVersionName {
  std::string Name;
  static constexpr auto jsonFields() { return std::tuple{jsonField("name", &runtimeVersionName::Name)}; }
};

struct runtimeEntry {
  gameFile Manifest;
  runtimeVersionName Version;
  static constexpr auto jsonFields() {
    return std::tuple{jsonField("manifest", &runtimeEntry::Manifest),
                      jsonField("version", &runtimeEntry::Version)};
  }
};

// platform key → component → runtimes, newest first.
using runtimeCatalog = std::map<std::string, std::map<std::string, std::vector<runtimeEntry>>>;

struct runtimeDownloads {
  gameFile Raw;
  static constexpr auto jsonFields() { return std::tuple{jsonField("raw", &runtimeDownloads::Raw)}; }
};

// Type decides which other fields count: a "file" uses Downloads and Executable, a "link" uses
// Target, and a "directory" uses none of them.
struct runtimeFile {
  std::string Type;
  std::string Target;
  bool Executable = false;
  runtimeDownloads Downloads;
  static constexpr auto jsonFields() {
    return std::tuple{jsonField("type", &runtimeFile::Type), jsonField("target", &runtimeFile::Target),
                      jsonField("executable", &runtimeFile::Executable),
                      jsonField("downloads", &runtimeFile::Downloads)};
  }
};

struct runtimeManifest {
  std::map<std::string, runtimeFile> Files;
  static constexpr auto jsonFields() { return std::tuple{jsonField("files", &runtimeManifest::Files)}; }
};

// Looks at the text alone, so the answer is the same on each platform: "/x", "\x" and "C:x" all
// count as absolute even where the system would read them otherwise.
bool isAbsoluteText(std::string_view path) {
  return path.starts_with('/') || path.starts_with('\\') || (path.size() >= 2 && path[1] == ':');
}

}  // namespace

bool validRuntimeLink(std::string_view linkPath, std::string_view target) {
  if (target.empty() || isAbsoluteText(target)) return false;
  // The explicit length 3 keeps the NUL in the set; without it the literal would end after the
  // colon.
  if (target.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos) return false;
  std::string joined;
  if (auto slash = linkPath.rfind('/'); slash != std::string_view::npos) {
    joined = linkPath.substr(0, slash + 1);
  }
  // A target is relative to the folder that holds the link, so link "a/b/c" with target "../d" is
  // judged as "a/b/../d".
  joined += target;
  return isLocalPath(joined);
}

status planJava(const planningHost& host, const jobContext& context, gamePlan& plan,
                const std::filesystem::path& cacheRoot) {
  const auto& key = host.platform.javaRuntimeKey;
  if (key.empty()) return fail("이 환경에 맞는 Java 런타임이 없습니다.");

  runtimeCatalog catalog;
  auto catalogURL = hosts::https(hosts::launcherMetadata) + std::string(javaCatalogPath);
  if (auto fetched =
          cachedCatalog(host.http, context, catalogURL, cacheRoot / "java" / "catalog.json", catalog);
      !fetched)
    return fetched;

  const auto& component = plan.meta.JavaVersion.Component;
  const runtimeEntry* runtime = nullptr;
  if (auto platform = catalog.find(key); platform != catalog.end())
    if (auto list = platform->second.find(component); list != platform->second.end() && !list->second.empty())
      runtime = &list->second.front();
  // The version name becomes a folder name below, so it has to pass the token check first. An
  // empty runtime list ends here too, like a missing platform or component.
  if (!runtime || !isSafeToken(runtime->Version.Name))
    return fail("Minecraft에 필요한 공식 Java 런타임을 찾지 못했어요.");

  auto runtimeDir =
      cacheRoot / "java" / pathFromUTF8(key) / pathFromUTF8(component) / pathFromUTF8(runtime->Version.Name);
  plan.java = runtimeDir / "bin" / pathFromUTF8(host.platform.javaExecutable);

  runtimeManifest manifest;
  if (auto fetched =
          signedJSON(host.http, context, runtimeDir / ".kestro-runtime.json", manifest, runtime->Manifest);
      !fetched)
    return fetched;

  // Each path goes through safeChild, directories included, although a directory adds nothing to
  // the plan. An unknown type fails the whole plan instead of being skipped.
  for (const auto& [path, entry] : manifest.Files) {
    auto destination = safeChild(runtimeDir, path);
    if (!destination) return fail(destination.error());
    if (entry.Type == "file") {
      plan.downloads.push_back(downloadJob{entry.Downloads.Raw, std::move(*destination), entry.Executable});
    } else if (entry.Type == "link") {
      if (!validRuntimeLink(path, entry.Target)) return fail("Java 런타임의 파일 링크가 올바르지 않습니다.");
      plan.runtimeLinks.push_back(runtimeLink{std::move(*destination), entry.Target});
    } else if (entry.Type != "directory") {
      return fail("알 수 없는 Java 런타임 파일 형식입니다.");
    }
  }
  return ok;
}

}  // namespace kestro
