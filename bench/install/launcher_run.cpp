#include "install/launcher_run.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <thread>

#include "launcher_api.h"
#include "net/http.h"

namespace kestro::bench {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// The launcher process once it serves its page.
struct servingLauncher {
  pid_t pid = 0;
  std::FILE* output = nullptr;  // its standard output
  clock_type::time_point started;
  std::string baseURL;
};

// Starts the launcher and reads the URL it prints once serving. When it does not serve, run
// says why (with the process's figures when it started) and there is no launcher.
std::optional<servingLauncher> startLauncher(const nginxServer& server, const fs::path& dataDir,
                                             launcherRun& run) {
  servingLauncher launcher;
  int ends[2];
  if (pipe(ends) != 0) throw std::runtime_error("pipe failed");
  launcher.started = clock_type::now();
  launcher.pid = spawnProcess({launcherProgram(), std::to_string(server.port()), server.caFile().string(),
                               "--no-browser", "--port", "0", "--data-dir", dataDir.string()},
                              false, ends[1], ends[0]);
  close(ends[1]);
  launcher.output = fdopen(ends[0], "r");
  if (launcher.pid == 0 || !launcher.output) {
    if (launcher.output) std::fclose(launcher.output);
    run.error = "cannot start the launcher";
    return std::nullopt;
  }
  char line[512] = {};
  if (!std::fgets(line, sizeof line, launcher.output)) {
    std::fclose(launcher.output);
    run.process = awaitProcess(launcher.pid, launcher.started);
    run.error = "the launcher printed no URL";
    return std::nullopt;
  }
  run.startSeconds = secondsSince(launcher.started);
  launcher.baseURL = line;
  while (!launcher.baseURL.empty() && (launcher.baseURL.back() == '\n' || launcher.baseURL.back() == '\r'))
    launcher.baseURL.pop_back();
  return launcher;
}

// `perf record` attached to the launcher when perfData names a file; 0 when it does not.
pid_t startPerf(pid_t launcher, const fs::path& perfData) {
  if (perfData.empty()) return 0;
  pid_t perf = spawnProcess({"perf", "record", "-F", "999", "--call-graph", "dwarf,16384", "-o",
                             perfData.string(), "-p", std::to_string(launcher)},
                            true);
  std::this_thread::sleep_for(std::chrono::seconds(2));  // perf attaches to every thread
  return perf;
}

void stopPerf(pid_t perf) {
  if (perf <= 0) return;
  kill(perf, SIGINT);
  int status = 0;
  waitpid(perf, &status, 0);
}

// Where the job stands as the launcher's status tells it.
struct jobState {
  std::string phase, detail;
};

// Polls the launcher's status until its job ends, or until 600 s after posted.
jobState awaitJob(kestro::httpClient& client, const std::string& baseURL, const std::string& token,
                  clock_type::time_point posted) {
  jobState job;
  // The page polls every 1.25 s; the benchmark asks far more often so the end is seen within
  // a few milliseconds. Each answer costs the launcher well under a millisecond.
  for (;;) {
    auto status = call(client, "GET", baseURL + "/api/status", token);
    if (status && status->status == 200) {
      auto view = json::parse(status->body, nullptr, false);
      if (view.is_object() && view.contains("job")) {
        job.phase = view["job"].value("phase", "");
        job.detail = view["job"].value("detail", "");
      }
    }
    if (job.phase == "ready" || job.phase == "error" || job.phase == "crash") break;
    if (secondsSince(posted) > 600) {
      job.detail = "no end after 600 s";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return job;
}

// Asks the launcher to quit (through its API when it gave a token) and waits for its end.
void quitLauncher(kestro::httpClient& client, const servingLauncher& launcher, const std::string& token,
                  launcherRun& run) {
  if (!token.empty())
    (void)call(client, "POST", launcher.baseURL + "/api/action", token, R"({"action":"quit"})");
  else
    kill(launcher.pid, SIGTERM);
  run.process = awaitProcess(launcher.pid, launcher.started);
  std::fclose(launcher.output);
}

}  // namespace

const char* launcherProgram() {
  const char* other = std::getenv("KESTRO_BENCH_LAUNCHER");
  return other && *other ? other : KESTRO_LAUNCHER_BENCH;
}

launcherRun runLauncher(const nginxServer& server, const fs::path& dataDir, const std::string& profileID,
                        const std::set<std::string>& gameURLs, const fs::path& perfData) {
  launcherRun run;
  auto launcher = startLauncher(server, dataDir, run);
  if (!launcher) return run;
  const pid_t pid = launcher->pid;
  const std::string& baseURL = launcher->baseURL;

  kestro::httpClient client;
  const std::string token = pageToken(client, baseURL);
  run.idleKiB = statusKiB(pid, "VmRSS:");
  pid_t perf = startPerf(pid, perfData);

  std::uintmax_t logFrom = server.logSize();
  double serverBefore = server.cpuSeconds();
  double cpuBefore = cpuSecondsOf(pid);
  double postedAt = run.postedAt = unixNow();
  auto posted = clock_type::now();
  auto reply = token.empty()
                   ? kestro::result<kestro::httpResponse>(std::unexpected(kestro::makeError("no token")))
                   : call(client, "POST", baseURL + "/api/action", token,
                          json{{"action", "install"}, {"id", profileID}}.dump());
  jobState job;
  if (reply && reply->status == 200) {
    job = awaitJob(client, baseURL, token, posted);
    run.seconds = secondsSince(posted);
    run.cpuSeconds = cpuSecondsOf(pid) - cpuBefore;
    run.serverCPUSeconds = server.cpuSeconds() - serverBefore;
    run.peakKiB = statusKiB(pid, "VmHWM:");
  }
  stopPerf(perf);
  run.requests = tally(server, logFrom, gameURLs);
  if (run.requests.firstGameFileStart > 0) run.planSeconds = run.requests.firstGameFileStart - postedAt;

  quitLauncher(client, *launcher, token, run);

  run.ok = reply && reply->status == 200 && job.phase == "ready";
  if (!run.ok)
    run.error = !reply ? reply.error().text
                       : "reply " + std::to_string(reply->status) + " " + reply->body + ", phase \"" +
                             job.phase + "\": " + job.detail;
  return run;
}

}  // namespace kestro::bench
