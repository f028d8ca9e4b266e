/*
 * Turns Maven coordinates into repository paths and merge keys, and looks up SHA-1 digests for
 * artifacts listed without one. Library planning joins the path from mavenArtifact to a repository
 * root, then hands both the URL and the path to mavenChecksum, which needs the bare path to
 * rebuild the address on other mirrors. Nothing is kept between calls.
 */
#include "install/maven.h"

#include <vector>

#include "base/patterns.h"
#include "net/hosts.h"

namespace kestro {

namespace {

// Empty fields are kept, so "a::b" gives three parts and an empty text gives one; callers can rely
// on the count. The views point into text, which must outlive them.
std::vector<std::string_view> splitColons(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    auto colon = text.find(':', start);
    parts.push_back(
        text.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
    if (colon == std::string_view::npos) return parts;
    start = colon + 1;
  }
}

const std::string gameLibrariesPrefix = hosts::https(hosts::gameLibraries);
const std::string forgeMavenPrefix = hosts::https(hosts::forgeMaven);
const std::string mavenCentralPrefix = hosts::https(hosts::mavenCentral) + "maven2/";
constexpr std::uint64_t checksumLimit = 2048;

}  // namespace

result<std::string> mavenArtifact(std::string_view name) {
  std::string_view coordinates = name;
  std::string extension = "jar";
  if (auto at = name.find('@'); at != std::string_view::npos) {
    coordinates = name.substr(0, at);
    // A trailing "@" with nothing after it leaves the extension as "jar".
    if (at + 1 < name.size()) extension = std::string(name.substr(at + 1));
  }
  auto parts = splitColons(coordinates);
  if ((parts.size() != 3 && parts.size() != 4) || !isSafeToken(extension))
    return fail("라이브러리 이름을 읽을 수 없어요 (" + std::string(name) + ").");
  // Each part becomes a piece of a path and a URL, so it is checked before anything is joined.
  for (auto part : parts)
    if (!isSafeToken(part)) return fail("라이브러리 이름이 올바르지 않아요.");
  std::string group(parts[0]);
  for (char& c : group)
    if (c == '.') c = '/';
  std::string file(parts[1]);
  // Appends version and classifier alike: "a.b:c:1:x@zip" ends as "a/b/c/1/c-1-x.zip".
  for (std::size_t i = 2; i < parts.size(); ++i) file.append("-").append(parts[i]);
  return group + "/" + std::string(parts[1]) + "/" + std::string(parts[2]) + "/" + file + "." + extension;
}

std::string libraryKey(std::string_view name) {
  auto parts = splitColons(name);
  if (parts.size() < 3) return std::string(name);
  std::string key = std::string(parts[0]) + ":" + std::string(parts[1]) + ":";
  // The classifier stays in the key, so "g:a:1:x" gives "g:a:x" and does not replace "g:a:1",
  // whose key is "g:a:".
  if (parts.size() == 4) key += parts[3];
  return key;
}

result<mavenDigest> mavenChecksum(httpClient& client, const jobContext& context, std::string_view artifactURL,
                                  std::string_view path) {
  std::vector<std::string> candidates{std::string(artifactURL)};
  if (artifactURL.starts_with(gameLibrariesPrefix)) {
    candidates.push_back(forgeMavenPrefix + std::string(path));
    candidates.push_back(mavenCentralPrefix + std::string(path));
  } else if (artifactURL.starts_with(forgeMavenPrefix)) {
    candidates.push_back(mavenCentralPrefix + std::string(path));
  }
  error last = makeError("라이브러리의 공식 SHA-1 체크섬을 읽을 수 없어요.");
  for (const auto& candidate : candidates) {
    auto text = fetchSmall(client, context, candidate + ".sha1", checksumLimit);
    if (!text) {
      // Cancelling ends the search at once instead of counting as one mirror's failure.
      if (context.cancelled()) return fail(jobContext::cancelledError());
      last = text.error();
      continue;
    }
    // "<digest>  <file name>" is as common as the bare digest.
    auto start = text->find_first_not_of(" \t\r\n\v\f");
    auto end = text->find_first_of(" \t\r\n\v\f", start);
    std::string field = start == std::string::npos ? "" : text->substr(start, end - start);
    // The address is returned without ".sha1", so file and digest come from the same mirror.
    if (isSHA1Hex(field)) return mavenDigest{candidate, field};
    last = makeError("라이브러리의 공식 SHA-1 체크섬을 읽을 수 없어요.");
  }
  return fail(last);
}

}  // namespace kestro
