// The launcher the install benchmark measures: kestro-launcher-bench (launcher_on_loopback.cpp),
// the same start-up as the real program with its one HTTP client sent to the nginx. The
// installed program has no way to take these settings.
#pragma once

#include <filesystem>
#include <set>
#include <string>

#include "install/measurement.h"
#include "install/nginx_server.h"

namespace kestro::bench {

// The launcher program that runs: KESTRO_BENCH_LAUNCHER when set (another build, for a
// before-and-after table in one sitting), else this build's.
const char* launcherProgram();

// One install of a profile by a launcher process of its own, started for it: the page's
// "install" action on the launcher's API, then its status polled until the job ends.
struct launcherRun {
  bool ok = false;
  std::string error;
  double startSeconds = 0;      // from spawning to the URL on standard output
  long idleKiB = 0;             // resident memory once serving, before the install
  double seconds = 0;           // from the action to the job's end
  double planSeconds = -1;      // from the action to the first game-file request
  double postedAt = 0;          // Unix time of the action
  double cpuSeconds = 0;        // the launcher's user + system time during the install
  long peakKiB = 0;             // the launcher's peak resident memory at the job's end
  double serverCPUSeconds = 0;  // nginx's during the install
  processRun process;           // the whole process, start to quit
  requestTally requests;
};

// Installs profileID with dataDir as the launcher's data folder; perfData, when given, is where
// `perf record` writes the launcher's profile of the install.
launcherRun runLauncher(const nginxServer& server, const std::filesystem::path& dataDir,
                        const std::string& profileID, const std::set<std::string>& gameURLs,
                        const std::filesystem::path& perfData = {});

}  // namespace kestro::bench
