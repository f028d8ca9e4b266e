// Modrinth install benchmark: the launcher's peak resident memory while it installs a mod whose
// dependency tree holds 24 projects of 10 MiB JARs, the most one install may visit. The whole
// tree is held in memory until it is resolved, so this is the install's worst case. Prints
// figures and says whether the peak stayed under 300 MB; asserts nothing about time.
//
// Run (from the source folder):
//   cmake --preset release && cmake --build build/release --target bench-modrinth
//
// Environment:
//   KESTRO_BENCH_JAR_MIB   size of each JAR in MiB (default 10)
//
// The launcher runs as a child process of this program (the same start-up as the real program,
// its client sent to the HTTPS fake), so its memory is the launcher's own and not the fake's,
// which serves the JARs from this process. The install is one "mod-discover-install" action on
// the launcher's own API, as the page sends it.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/startup.h"
#include "base/json.h"
#include "bench_ca.h"
#include "fakes/fake_modrinth.h"
#include "fakes/https_fake.h"
#include "fakes/test_ca.h"
#include "launcher_api.h"
#include "net/http.h"

extern char** environ;

namespace {

using kestro::bench::call;
using kestro::bench::pageToken;
using kestro::bench::statusKiB;

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

constexpr double budgetMB = 300.0;
const std::string profileID = "fabric";  // the built-in Fabric profile, game 1.21.11

// VmHWM (peak) and VmRSS (now) of a live process, in KiB.
double megabytes(long kib) { return static_cast<double>(kib) * 1024.0 / 1e6; }

// The launcher itself, in this same executable: run() with the client sent to the fake of the
// parent process.
int launcherChild(const std::string& port, const std::string& caFile, const std::string& dataDir) {
  kestro::httpSettings settings;
  for (const auto& host : kestro::fakeHostNames()) settings.connectTo[host + ":443"] = "127.0.0.1:" + port;
  settings.caFile = caFile;
  auto outcome =
      kestro::run({"--no-browser", "--port", "0", "--data-dir", dataDir}, "modrinth-bench", settings);
  if (!outcome) {
    std::fprintf(stderr, "%s\n", outcome.error().text.c_str());
    return 1;
  }
  return *outcome;
}

// 24 projects: the requested mod, three libraries it requires, and twenty mods those require.
std::string publishTree(kestro::modrinthFake& modrinth, std::size_t jarBytes, std::size_t& totalBytes) {
  using namespace kestro;
  auto idOf = [](char kind, int index) { return kind + std::to_string(10000000 + index).substr(1); };
  auto publish = [&](const std::string& project, std::vector<versionDependency> needs) {
    std::string modID = "bench-" + project;
    std::string jar = fabricJar(modID, "Bench " + project, "1.0.0", jarBytes);
    totalBytes += jar.size();
    modrinth.project(project);
    fakeModVersion version;
    version.id = "V" + project.substr(1);
    version.projectID = project;
    version.games = {"1.21.11"};
    version.files = {{modID + "-1.0.0.jar", std::move(jar), true, ""}};
    version.dependencies = std::move(needs);
    modrinth.version(version);
  };
  std::vector<versionDependency> libraries;
  int leaf = 0;
  for (int library = 0; library < 3; ++library) {
    std::vector<versionDependency> leaves;
    for (int i = 0; i < (library < 2 ? 7 : 6); ++i) {
      std::string project = idOf('L', leaf++);
      publish(project, {});
      leaves.push_back({project, "", "required"});
    }
    std::string project = idOf('M', library);
    publish(project, std::move(leaves));
    libraries.push_back({project, "", "required"});
  }
  std::string root = idOf('R', 0);
  publish(root, std::move(libraries));
  return root;
}

struct child {
  pid_t pid = 0;
  std::FILE* output = nullptr;  // the child's standard output
};

child spawnLauncher(const std::vector<std::string>& arguments) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  child started;
  int spawned = posix_spawn(&started.pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  if (spawned != 0)
    throw std::runtime_error(std::string("cannot start the launcher: ") + std::strerror(spawned));
  started.output = fdopen(pipeEnds[0], "r");
  return started;
}

int bench() {
  std::size_t jarMiB = 10;
  if (const char* value = std::getenv("KESTRO_BENCH_JAR_MIB")) jarMiB = std::strtoul(value, nullptr, 10);

  kestro::httpsFake fake;
  kestro::modrinthFake modrinth(fake);
  std::size_t totalBytes = 0;
  std::string root = publishTree(modrinth, jarMiB << 20, totalBytes);

  char pattern[] = "/tmp/kestro modrinth bench XXXXXX";
  char* made = mkdtemp(pattern);
  if (!made) throw std::runtime_error("mkdtemp failed");
  fs::path dataDir = made;

  auto ca = kestro::bench::writeBenchCA(fake.caFile(), fake.caFile().parent_path() / "bench-ca.pem");
  child launcher = spawnLauncher({"/proc/self/exe", "--launcher-child", std::to_string(fake.port()),
                                  ca.file.string(), dataDir.string()});
  char line[512] = {};
  if (!std::fgets(line, sizeof line, launcher.output))
    throw std::runtime_error("the launcher printed no URL");
  std::string baseURL = line;
  while (!baseURL.empty() && (baseURL.back() == '\n' || baseURL.back() == '\r')) baseURL.pop_back();

  kestro::httpClient client;
  const std::string token = pageToken(client, baseURL);
  if (token.empty()) throw std::runtime_error("no page token");

  long idleKiB = statusKiB(launcher.pid, "VmRSS:");
  auto started = clock_type::now();
  auto reply =
      call(client, "POST", baseURL + "/api/action", token,
           kestro::jsonValue{
               {"action", "mod-discover-install"}, {"id", profileID}, {"item", root}, {"projectType", "mod"}}
               .dump());
  double seconds = std::chrono::duration<double>(clock_type::now() - started).count();
  long peakKiB = statusKiB(launcher.pid, "VmHWM:");
  long afterKiB = statusKiB(launcher.pid, "VmRSS:");

  std::size_t written = 0;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(dataDir / "instances" / profileID / "mods", ignored))
    written += entry.path().filename().string().starts_with("modrinth-");

  (void)call(client, "POST", baseURL + "/api/action", token, R"({"action":"quit"})");
  int waitStatus = 0;
  waitpid(launcher.pid, &waitStatus, 0);
  std::fclose(launcher.output);
  fs::remove_all(dataDir, ignored);

  std::printf("Modrinth install of a 24-project tree (%zu MiB JARs, %.1f MB in all)\n", jarMiB,
              static_cast<double>(totalBytes) / 1e6);
  std::printf("  CA file               %s\n", ca.description.c_str());
  std::printf("  reply                 %s",
              reply ? reply->body.c_str() : (reply.error().text + "\n").c_str());
  std::printf("  files written         %zu\n", written);
  std::printf("  time                  %.2f s\n", seconds);
  std::printf("  launcher idle RSS     %.1f MB\n", megabytes(idleKiB));
  std::printf("  launcher peak RSS     %.1f MB (VmHWM %ld KiB)\n", megabytes(peakKiB), peakKiB);
  std::printf("  launcher RSS after    %.1f MB\n", megabytes(afterKiB));
  bool under = megabytes(peakKiB) < budgetMB;
  std::printf("  budget                %.0f MB: %s\n", budgetMB, under ? "under" : "OVER");
  bool ok = reply && reply->status == 200 && written == 24;
  if (!ok) std::printf("  the install did not complete as expected\n");
  return ok && under ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 5 && std::string_view(argv[1]) == "--launcher-child")
      return launcherChild(argv[2], argv[3], argv[4]);
    if (argc != 1) {
      std::fprintf(stderr,
                   "usage: %s (no arguments; see the environment variables at the top of the source)\n",
                   argv[0]);
      return 2;
    }
    return bench();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Modrinth benchmark: %s\n", e.what());
    return 1;
  }
}
