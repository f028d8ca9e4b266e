// Maven coordinates of game libraries: repository paths, merge keys and published checksums.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/job_context.h"
#include "net/http.h"

namespace kestro {

// group:artifact:version[:classifier][@extension] →
// group/as/path/artifact/version/artifact-version[-classifier].extension
result<std::string> mavenArtifact(std::string_view name);

// The identity under which a loader's library replaces a base library: the version never counts.
std::string libraryKey(std::string_view name);

struct mavenDigest {
  std::string url;   // where the artifact is then downloaded from
  std::string sha1;  // the published digest
};

// Finds the published ".sha1" of an artifact that came without a digest, trying mirrors in a
// fixed order; the first mirror that publishes one is also where the artifact comes from.
result<mavenDigest> mavenChecksum(httpClient& client, const jobContext& context, std::string_view artifactURL,
                                  std::string_view path);

}  // namespace kestro
