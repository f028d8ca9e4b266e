#include "install/libraries.h"

#include <string>
#include <string_view>

#include "base/files.h"
#include "base/patterns.h"
#include "install/maven.h"
#include "net/hosts.h"

namespace kestro {

namespace {

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again. from must not be empty, as an empty text matches everywhere.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// The extension of the last element of a slash-separated path or URL, dot included.
std::string_view extensionOf(std::string_view path) {
  auto slash = path.find_last_of("/\\");
  auto dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: "lib/1.2/tool" has no extension, while
  // "lib/1.2/tool.jar" gives ".jar".
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return path.substr(dot);
}

// Puts the classifier before the extension: "x/tool-1.2.jar" with ".jar" and "natives-linux"
// becomes "x/tool-1.2-natives-linux.jar". Without an extension it goes at the end.
std::string withClassifier(std::string_view text, std::string_view extension, std::string_view classifier) {
  std::string_view stem = text;
  if (!extension.empty() && stem.ends_with(extension)) stem.remove_suffix(extension.size());
  std::string result(stem);
  result += '-';
  result += classifier;
  result += extension;
  return result;
}

// Legacy Fabric publishes lwjgl-platform only for its native jars; its main artifact does not
// exist and is never planned.
bool isNativeOnly(const gameLibrary& library) {
  return library.Name.starts_with("org.lwjgl.lwjgl:lwjgl-platform:") &&
         library.URL.starts_with(hosts::https(hosts::legacyFabricMaven)) && !library.Natives.empty();
}

// Repository style: the artifact is where the coordinate puts it under the repository root,
// with the digest the library names, its old Forge checksum list, or the one its mirror
// publishes.
status resolveRepositoryArtifact(const planningHost& host, const jobContext& context,
                                 const gameLibrary& library, gameFile& artifact) {
  auto path = mavenArtifact(library.Name);
  if (!path) return fail(path.error());
  artifact.Path = *path;
  std::string_view root = library.URL;
  while (root.ends_with('/')) root.remove_suffix(1);
  artifact.URL = std::string(root) + "/" + artifact.Path;
  // Legacy Fabric's Maven host only redirects; its repository host serves the same files.
  if (auto legacyMaven = hosts::https(hosts::legacyFabricMaven); artifact.URL.starts_with(legacyMaven))
    artifact.URL = hosts::https(hosts::legacyFabricRepository) + "legacyfabric/" + artifact.Path;
  artifact.Size = library.Size;
  artifact.SHA1 = library.SHA1;
  // A native-only library may leave without a digest because its main artifact is not downloaded;
  // planNatives needs just the path and URL set above.
  if (!artifact.SHA1.empty() || isNativeOnly(library)) return ok;

  // The first checksum decides whether the list is used at all. Later entries become alternates
  // that matchesDownloadHash also accepts, and malformed ones among them are dropped.
  if (!library.Checksums.empty() && isSHA1Hex(library.Checksums.front())) {
    artifact.SHA1 = library.Checksums.front();
    for (std::size_t i = 1; i < library.Checksums.size(); ++i)
      if (isSHA1Hex(library.Checksums[i])) artifact.AlternateSHA1.push_back(library.Checksums[i]);
    return ok;
  }
  auto published = mavenChecksum(host.http, context, artifact.URL, artifact.Path);
  if (!published) return fail(published.error());
  // The digest may come from a mirror, so the address moves to that same mirror.
  artifact.URL = published->url;
  artifact.SHA1 = published->sha1;
  return ok;
}

status planNatives(const planningHost& host, const jobContext& context, gamePlan& plan,
                   const gameLibrary& library, const gameFile& artifact) {
  auto entry = library.Natives.find(host.platform.nativesKey);
  // No entry for this platform means the library has no native jar here, which is not an error.
  if (entry == library.Natives.end() || entry->second.empty()) return ok;
  std::string classifier = entry->second;
  // Only 64-bit machines are planned for.
  replaceAll(classifier, "${arch}", "64");

  gameFile native;
  if (auto listed = library.Downloads.Classifiers.find(classifier);
      listed != library.Downloads.Classifiers.end()) {
    native = listed->second;
  } else if (!artifact.URL.empty() && !artifact.Path.empty()) {
    // Path and URL each get the classifier by their own extension, as the two may not end alike.
    native.Path = withClassifier(artifact.Path, extensionOf(artifact.Path), classifier);
    auto url = withClassifier(artifact.URL, extensionOf(artifact.URL), classifier);
    auto published = mavenChecksum(host.http, context, url, native.Path);
    if (!published) return fail(published.error());
    native.URL = published->url;
    native.SHA1 = published->sha1;
  } else {
    return fail("네이티브 라이브러리 파일이 없어요 (" + library.Name + ").");
  }

  auto destination = safeChild(plan.librariesDir, native.Path);
  if (!destination) return fail(destination.error());
  // This copies the destination, so it has to come before the next line moves it away.
  plan.natives.push_back(*destination);
  plan.downloads.push_back(downloadJob{std::move(native), std::move(*destination), false});
  return ok;
}

}  // namespace

status planLibrary(const planningHost& host, const jobContext& context, gamePlan& plan,
                   const gameLibrary& library) {
  gameFile artifact = library.Downloads.Artifact;
  // A library with neither a path nor a repository root skips this and the class path step, but
  // can still supply natives through its listed classifiers.
  if (artifact.Path.empty() && !library.URL.empty())
    if (auto resolved = resolveRepositoryArtifact(host, context, library, artifact); !resolved)
      return resolved;

  if (!artifact.Path.empty() && !isNativeOnly(library)) {
    auto destination = safeChild(plan.librariesDir, artifact.Path);
    if (!destination) return fail(destination.error());
    // The job takes a copy of the destination because the class path entry below still needs it,
    // whichever list the job goes to.
    downloadJob job{artifact, *destination, false};
    // A modern Forge library without an address is one its installer writes; it is checked
    // against its digest once the installer ran.
    if (!artifact.URL.empty() || !plan.forge)
      plan.downloads.push_back(std::move(job));
    else
      plan.forge->generated.push_back(std::move(job));
    plan.classpath.push_back(std::move(*destination));
  }
  return planNatives(host, context, plan, library, artifact);
}

}  // namespace kestro
