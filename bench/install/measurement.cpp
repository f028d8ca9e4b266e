#include "install/measurement.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "launcher_api.h"

extern char** environ;

namespace kestro::bench {

double secondsSince(clock_type::time_point start) {
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

double unixNow() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

double cpuSecondsOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  double ticks = 0;
  for (int index = 3; index <= 15 && fields >> field; ++index)
    if (index >= 14) ticks += std::strtod(field.c_str(), nullptr);
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::vector<pid_t> childrenOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<pid_t> children;
  for (pid_t child = 0; in >> child;) children.push_back(child);
  return children;
}

std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

processRun awaitProcess(pid_t pid, clock_type::time_point started) {
  processRun run;
  // A pidfd wakes the wait the moment the child ends, so sampling costs no accuracy of its time.
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  int waitStatus = 0;
  rusage usage{};
  for (;;) {
    run.peakResidentKiB = std::max(run.peakResidentKiB, statusKiB(pid, "VmHWM:"));
    if (pidfd >= 0) {
      pollfd ended{pidfd, POLLIN, 0};
      poll(&ended, 1, 5);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_t waited = wait4(pid, &waitStatus, WNOHANG, &usage);
    if (waited == pid) break;
    if (waited < 0 && errno != EINTR) {
      std::fprintf(stderr, "wait for %d: %s\n", static_cast<int>(pid), std::strerror(errno));
      if (pidfd >= 0) close(pidfd);
      return run;
    }
  }
  run.seconds = secondsSince(started);
  run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  run.contextSwitches = usage.ru_nvcsw + usage.ru_nivcsw;
  if (pidfd >= 0) close(pidfd);
  if (WIFEXITED(waitStatus)) run.exitStatus = WEXITSTATUS(waitStatus);
  return run;
}

pid_t spawnProcess(const std::vector<std::string>& arguments, bool quietOutput, int outputPipe,
                   int unusedEnd) {
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quietOutput) posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (outputPipe >= 0) posix_spawn_file_actions_adddup2(&actions, outputPipe, STDOUT_FILENO);
  if (unusedEnd >= 0) posix_spawn_file_actions_addclose(&actions, unusedEnd);
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    std::fprintf(stderr, "cannot start %s: %s\n", argv[0], std::strerror(spawned));
    return 0;
  }
  return pid;
}

processRun runProcess(const std::vector<std::string>& arguments, bool quietOutput) {
  auto started = clock_type::now();
  pid_t pid = spawnProcess(arguments, quietOutput);
  if (pid == 0) return {};
  return awaitProcess(pid, started);
}

spread spreadOf(std::vector<double> values) {
  spread s;
  s.count = values.size();
  if (values.empty()) return s;
  std::sort(values.begin(), values.end());
  std::size_t middle = values.size() / 2;
  s.median = values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
  s.low = values.front();
  s.high = values.back();
  return s;
}

namespace {
double settleSeconds = 0;
}  // namespace

void settle() {
  auto started = clock_type::now();
  ::sync();
  settleSeconds += secondsSince(started);
}

double settledSeconds() { return settleSeconds; }

}  // namespace kestro::bench
