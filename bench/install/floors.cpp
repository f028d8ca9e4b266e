#include "install/floors.h"

#include <algorithm>
#include <fstream>
#include <system_error>
#include <thread>
#include <vector>

namespace kestro::bench {

namespace fs = std::filesystem;

namespace {

// curl's configuration: every game file of set, each to its place under into. Returns the hosts
// the files come from.
std::set<std::string> writeCurlConfig(const versionSet& set, const fs::path& into, const fs::path& config) {
  std::set<std::string> hosts;
  std::ofstream out(config);
  for (const bodyFile* file : set.gameFiles) {
    out << "url = \"" << file->url() << "\"\n";
    out << "output = \"" << (into / file->host / file->path.substr(1)).string() << "\"\n";
    hosts.insert(file->host);
  }
  return hosts;
}

// curl sixteen transfers at once over HTTP/1.1, trusting the launcher's CA file, every host sent
// to the nginx.
std::vector<std::string> curlCommand(const nginxServer& server, const std::set<std::string>& hosts,
                                     const fs::path& config) {
  std::vector<std::string> command{"curl",
                                   "--parallel",
                                   "--parallel-max",
                                   "16",
                                   "--parallel-immediate",
                                   "--http1.1",
                                   "--no-progress-meter",
                                   "--fail",
                                   "--create-dirs",
                                   "--retry",
                                   "1",
                                   "--retry-all-errors",
                                   "--retry-delay",
                                   "1",
                                   "--cacert",
                                   server.caFile().string()};
  for (const auto& host : hosts) {
    command.push_back("--connect-to");
    command.push_back(host + ":443:127.0.0.1:" + std::to_string(server.port()));
  }
  command.push_back("--config");
  command.push_back(config.string());
  return command;
}

}  // namespace

curlFloor runCurl(const nginxServer& server, const versionSet& set, const fs::path& work,
                  const std::set<std::string>& gameURLs) {
  fs::path into = work / "curl-out";
  fs::create_directories(into);
  fs::path config = work / "curl.conf";
  std::vector<std::string> command = curlCommand(server, writeCurlConfig(set, into, config), config);

  curlFloor floor;
  std::uintmax_t logFrom = server.logSize();
  double serverBefore = server.cpuSeconds();
  floor.process = runProcess(command);
  floor.serverCPUSeconds = server.cpuSeconds() - serverBefore;
  floor.requests = tally(server, logFrom, gameURLs);
  for (const auto& entry : fs::recursive_directory_iterator(into))
    if (entry.is_regular_file()) ++floor.files, floor.bytes += static_cast<std::int64_t>(entry.file_size());
  floor.ok =
      floor.process.exitStatus == 0 && floor.files == set.gameFiles.size() && floor.bytes == set.gameBytes;
  std::error_code ignored;
  fs::remove_all(into, ignored);
  return floor;
}

processRun runSHA1Sum(const versionSet& set) {
  std::vector<std::string> command{"sha1sum", "--"};
  for (const bodyFile* file : set.gameFiles) command.push_back(file->body.string());
  return runProcess(command, true);
}

processRun runParallelSHA1Sum(const versionSet& set) {
  unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::vector<const bodyFile*> files = set.gameFiles;
  std::sort(files.begin(), files.end(),
            [](const bodyFile* a, const bodyFile* b) { return a->size > b->size; });
  std::vector<std::vector<std::string>> commands(cores, std::vector<std::string>{"sha1sum", "--"});
  std::vector<std::int64_t> load(cores, 0);
  for (const bodyFile* file : files) {
    auto lightest = static_cast<std::size_t>(std::min_element(load.begin(), load.end()) - load.begin());
    commands[lightest].push_back(file->body.string());
    load[lightest] += file->size;
  }
  auto started = clock_type::now();
  std::vector<pid_t> children;
  for (const auto& command : commands)
    if (pid_t pid = spawnProcess(command, true)) children.push_back(pid);
  processRun all;
  all.exitStatus = children.size() == commands.size() ? 0 : -1;
  for (pid_t pid : children) {
    processRun one = awaitProcess(pid, started);
    all.seconds = std::max(all.seconds, one.seconds);
    all.cpuSeconds += one.cpuSeconds;
    all.peakResidentKiB += one.peakResidentKiB;
    all.contextSwitches += one.contextSwitches;
    if (one.exitStatus != 0) all.exitStatus = one.exitStatus;
  }
  return all;
}

}  // namespace kestro::bench
