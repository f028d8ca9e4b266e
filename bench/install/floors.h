// The floors the install benchmark sets beside the launcher, on the same files: curl fetching
// the same URLs from the same nginx sixteen at a time, sha1sum reading the same bytes in one
// process, and sha1sum on every core.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "install/generated_version.h"
#include "install/measurement.h"
#include "install/nginx_server.h"

namespace kestro::bench {

struct curlFloor {
  bool ok = false;
  processRun process;
  std::size_t files = 0;
  std::int64_t bytes = 0;
  double serverCPUSeconds = 0;
  requestTally requests;
};

// curl fetching every game file of set into a folder under work, which it removes after; ok
// when curl succeeded and every file arrived whole.
curlFloor runCurl(const nginxServer& server, const versionSet& set, const std::filesystem::path& work,
                  const std::set<std::string>& gameURLs);

// One sha1sum over every game file of set.
processRun runSHA1Sum(const versionSet& set);

// sha1sum on every core: the files split into one list per core with about the same bytes each
// (largest first, each to the lightest list), one sha1sum per list, all at once. Wall time runs
// until the last ends; processor time and peak memory are summed over them.
processRun runParallelSHA1Sum(const versionSet& set);

}  // namespace kestro::bench
