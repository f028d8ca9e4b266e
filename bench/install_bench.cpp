// Install benchmark: a generated game version served over HTTPS on loopback by Debian's nginx,
// installed cold and then warm by the launcher itself (its own start-up in a child process, the
// page's "install" action on its API), next to floors on the same files: curl fetching the same
// URLs sixteen at a time, sha1sum reading the same bytes in one process, and sha1sum on every
// core. Prints figures; asserts nothing about timings.
//
// Run (from the source folder):
//   cmake --preset release && cmake --build build/release --target bench-install
// The target first runs bench/setup-install-bench, which installs nginx and perf when missing.
//
// Environment:
//   KESTRO_BENCH_SEED   seed of the generated version (decimal or 0x hexadecimal)
//   KESTRO_BENCH_SCALE  0 < scale <= 1 shrinks file counts and the large files, for quick runs
//   KESTRO_BENCH_RUNS   rounds of cold install, curl, warm install and sha1sum (default 5);
//                       the table gives medians
//   KESTRO_BENCH_LAUNCHER  another build of kestro-launcher-bench to measure (an older one, for
//                       a before-and-after table in one sitting)
//   KESTRO_BENCH_CA     "system" (default: the system CA bundle with the test CA appended, the
//                       size users' launchers read) or "test" (the test CA alone)
//   KESTRO_BENCH_PERF   a folder: round 1's cold and warm installs are recorded there by
//                       `perf record` (cold.data, warm.data)
//
// Every figure of the launcher is its own process's: processor time (user + system) from
// /proc while the job runs, peak resident memory (VmHWM) at the job's end, and the planning
// time from the action to the first game-file request nginx logged. nginx's own processor time
// is shown beside it.
//
// The parts: install/generated_version (the version and its documents), install/nginx_server
// (the serving and the CA), install/launcher_run (one install by the launcher), install/floors
// (curl and sha1sum), install/measurement (processes, processor time, peak memory, medians),
// install/rounds (what one round runs) and install/report (the lines and tables printed).
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "install/generated_version.h"
#include "install/launcher_run.h"
#include "install/measurement.h"
#include "install/nginx_server.h"
#include "install/report.h"
#include "install/rounds.h"

namespace kestro::bench {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t defaultSeed = 0x4b657374726f;  // "Kestro"

std::uint64_t seedFromEnvironment() {
  const char* text = std::getenv("KESTRO_BENCH_SEED");
  if (!text || !*text) return defaultSeed;
  return std::strtoull(text, nullptr, 0);
}

double scaleFromEnvironment() {
  const char* text = std::getenv("KESTRO_BENCH_SCALE");
  if (!text || !*text) return 1.0;
  double scale = std::strtod(text, nullptr);
  if (!(scale > 0) || scale > 1) {
    std::fprintf(stderr, "KESTRO_BENCH_SCALE must be in (0, 1]; using 1\n");
    return 1.0;
  }
  return scale;
}

int runsFromEnvironment() {
  const char* text = std::getenv("KESTRO_BENCH_RUNS");
  if (!text || !*text) return 5;
  long runs = std::strtol(text, nullptr, 10);
  return static_cast<int>(std::clamp(runs, 1L, 20L));
}

struct temporaryFolder {
  fs::path path;
  temporaryFolder() {
    std::string pattern = (fs::temp_directory_path() / "kestro-install-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    path = pattern;
  }
  ~temporaryFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

// What the environment asks of this run.
struct benchSettings {
  std::uint64_t seed = defaultSeed;
  double scale = 1.0;
  int runs = 5;
  const char* perfFolder = nullptr;
};

benchSettings settingsFromEnvironment() {
  benchSettings settings;
  settings.seed = seedFromEnvironment();
  settings.scale = scaleFromEnvironment();
  settings.runs = runsFromEnvironment();
  settings.perfFolder = std::getenv("KESTRO_BENCH_PERF");
  return settings;
}

void printHeading(const benchSettings& settings) {
  const std::string_view buildType = KESTRO_BENCH_BUILD_TYPE;
  std::printf("Kestro install benchmark (build %s, %u CPUs, seed 0x%llx, scale %.3g, %d rounds)\n",
              buildType.empty() ? "without a build type" : buildType.data(),
              std::thread::hardware_concurrency(), static_cast<unsigned long long>(settings.seed),
              settings.scale, settings.runs);
  std::printf("  launcher: %s\n", launcherProgram());
  std::printf("  load average at the start: %s\n", loadAverage().c_str());
  std::fflush(stdout);
}

// The generated version laid out as the server serves it, with the URLs of its game files.
struct servedVersion {
  generatedVersion version;
  std::set<std::string> gameURLs;
};

servedVersion generateAndLayOut(const benchSettings& settings, const fs::path& work) {
  auto started = clock_type::now();
  servedVersion served{generateVersion(settings.seed, settings.scale, work / "bodies"), {}};
  layOut(served.version, work / "served");
  for (const auto& file : served.version.files) served.gameURLs.insert(file->url());
  const versionSet& full = served.version.full;
  std::printf(
      "  version %-8s %5zu files, %7.1f MB (%zu assets, %zu libraries, client, logging, %zu runtime)\n",
      full.id.c_str(), full.gameFiles.size(), megabytes(full.gameBytes), full.assetCount, full.libraryCount,
      full.runtimeCount);
  std::printf("  generated in %.1f s\n", secondsSince(started));
  std::fflush(stdout);
  return served;
}

int installBench() {
  const benchSettings settings = settingsFromEnvironment();
  temporaryFolder work;
  printHeading(settings);
  const servedVersion served = generateAndLayOut(settings, work.path);
  const versionSet& full = served.version.full;

  nginxServer server(work.path, work.path / "served");
  std::printf("  CA file: %s\n", server.caDescription().c_str());
  std::fflush(stdout);
  const long overflowsBefore = listenOverflows();

  roundRunner runner(server, full, work.path, served.gameURLs, settings.perfFolder);
  std::vector<round> rounds;
  for (int r = 0; r < settings.runs && !runner.installFailed(); ++r) {
    round one = runner.run(r);
    printRound(r, one);
    rounds.push_back(std::move(one));
  }
  const long overflowsAfter = listenOverflows();

  printReport(rounds, full, reportNotes{overflowsBefore, overflowsAfter, settings.perfFolder});
  return runner.installFailed() || runner.floorFailed() ? 1 : 0;
}

}  // namespace
}  // namespace kestro::bench

int main(int argc, char** argv) {
  try {
    if (argc != 1) {
      std::fprintf(stderr,
                   "usage: %s (no arguments; see the environment variables at the top of the source)\n",
                   argv[0]);
      return 2;
    }
    return kestro::bench::installBench();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "install benchmark: %s\n", e.what());
    return 1;
  }
}
