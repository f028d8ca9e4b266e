// The install benchmark's rounds: what one round runs and in which order, with the sync before
// each step, and which failures end the rounds.
#pragma once

#include <filesystem>
#include <set>
#include <string>

#include "install/floors.h"
#include "install/generated_version.h"
#include "install/launcher_run.h"
#include "install/measurement.h"
#include "install/nginx_server.h"

namespace kestro::bench {

// What one round measured: the cold install and curl on the same files, the warm install on
// the cold one's data, and the two sha1sum floors.
struct round {
  curlFloor curl;
  launcherRun cold, warm;
  processRun sha1sum, sha1sumAll;
};

// Runs rounds of the version full against server, in folders under work. A failed install
// ends the rounds; a failed floor is reported and the rounds go on. Failures go to standard
// error as they happen.
class roundRunner {
 public:
  // perfFolder (KESTRO_BENCH_PERF, may be null) receives round 1's profiles of the launcher.
  roundRunner(const nginxServer& server, const versionSet& full, const std::filesystem::path& work,
              const std::set<std::string>& gameURLs, const char* perfFolder);

  // Round index, from 0.
  round run(int index);

  bool installFailed() const { return installFailed_; }
  bool floorFailed() const { return floorFailed_; }

 private:
  void runCurlFloor(round& one);
  void runInstall(const char* what, launcherRun& run, const std::filesystem::path& data,
                  const std::filesystem::path& perfData);
  void runSHA1SumFloors(round& one);

  const nginxServer& server_;
  const versionSet& full_;
  std::filesystem::path work_;
  const std::set<std::string>& gameURLs_;
  const char* perfFolder_;
  bool installFailed_ = false, floorFailed_ = false;
};

}  // namespace kestro::bench
