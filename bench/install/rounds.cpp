/*
 * Measures one round at a time: curl and the cold install in alternating order, then the warm
 * install, then the two sha1sum floors. Each step calls settle() first and stores its result in
 * the round even when it failed. A failure also sets a member flag that nothing here clears, so a
 * later good round cannot hide it from the caller.
 */
#include "install/rounds.h"

#include <cstdio>
#include <system_error>

namespace kestro::bench {

namespace fs = std::filesystem;

// Only work is copied; server, full, gameURLs and the perfFolder text must outlive the runner.
roundRunner::roundRunner(const nginxServer& server, const versionSet& full, const fs::path& work,
                         const std::set<std::string>& gameURLs, const char* perfFolder)
    : server_(server), full_(full), work_(work), gameURLs_(gameURLs), perfFolder_(perfFolder) {}

round roundRunner::run(int index) {
  round one;
  fs::path data = work_ / ("data-" + std::to_string(index));
  fs::path perfCold, perfWarm;
  // An unset or empty folder leaves both paths empty, as does every index but 0.
  if (perfFolder_ && *perfFolder_ && index == 0) {
    fs::create_directories(perfFolder_);
    perfCold = fs::path(perfFolder_) / "cold.data";
    perfWarm = fs::path(perfFolder_) / "warm.data";
  }
  // The two transfers take turns going first, so neither always meets the machine in the
  // state the other left.
  if (index % 2 == 0) {
    runCurlFloor(one);
    runInstall("cold install", one.cold, data, perfCold);
  } else {
    runInstall("cold install", one.cold, data, perfCold);
    runCurlFloor(one);
  }
  // The warm install needs the files the cold one left in data; without them one.warm keeps its
  // initial state.
  if (one.cold.ok) runInstall("warm install", one.warm, data, perfWarm);
  runSHA1SumFloors(one);
  // The error code keeps a failed removal from throwing away the finished round; the next index
  // uses another folder anyway.
  std::error_code ignored;
  fs::remove_all(data, ignored);
  return one;
}

void roundRunner::runCurlFloor(round& one) {
  settle();
  one.curl = runCurl(server_, full_, work_, gameURLs_);
  if (one.curl.ok) return;
  floorFailed_ = true;
  std::fprintf(stderr, "curl floor failed: exit status %d, %zu of %zu files, %lld of %lld bytes\n",
               one.curl.process.exitStatus, one.curl.files, full_.gameFiles.size(),
               static_cast<long long>(one.curl.bytes), static_cast<long long>(full_.gameBytes));
}

// The launcher installs the version into data: cold when data is empty, warm on what the cold
// install left there.
void roundRunner::runInstall(const char* what, launcherRun& run, const fs::path& data,
                             const fs::path& perfData) {
  settle();
  run = runLauncher(server_, data, "vanilla", gameURLs_, perfData);
  if (run.ok) return;
  // Set for a cold or a warm failure alike; the current round still goes on to its sha1sum floors.
  installFailed_ = true;
  std::fprintf(stderr, "%s failed: %s\n", what, run.error.c_str());
}

void roundRunner::runSHA1SumFloors(round& one) {
  settle();
  one.sha1sum = runSHA1Sum(full_);
  one.sha1sumAll = runParallelSHA1Sum(full_);
  for (const processRun* floor : {&one.sha1sum, &one.sha1sumAll})
    if (floor->exitStatus != 0) {
      floorFailed_ = true;
      std::fprintf(stderr, "sha1sum failed: exit status %d\n", floor->exitStatus);
    }
}

}  // namespace kestro::bench
