/*
 * Starts a child with posix_spawn, its standard output and error tied to two pipes, and follows it
 * with waitpid. Bytes move into stdout_ and stderr_ only while readLine(), wait() or errors()
 * runs; no thread reads in between. status_ stays empty until wait() has reaped the child, and the
 * destructor and sendSignal() check it before they use the process id.
 */
#include "launcher_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace kestro {

launcherProcess::launcherProcess(const std::filesystem::path& executable,
                                 const std::vector<std::string>& arguments,
                                 const std::vector<std::string>& extraEnvironment) {
  int out[2], err[2];
  // Close-on-exec keeps these descriptors out of spawned programs; the copies dup2 makes below
  // lose the flag, so the child has just its standard streams.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  std::vector<std::string> argv{executable.string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> argPointers;
  for (auto& argument : argv) argPointers.push_back(argument.data());
  argPointers.push_back(nullptr);
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    std::string text = *entry;
    bool overridden = false;
    // The "=" is part of the comparison, so an extra "PATH=/x" replaces "PATH=/bin" but leaves
    // "PATHEXT=y" alone.
    for (const auto& extra : extraEnvironment)
      if (text.substr(0, text.find('=') + 1) == extra.substr(0, extra.find('=') + 1)) overridden = true;
    if (!overridden) environment.push_back(text);
  }
  environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
  std::vector<char*> envPointers;
  for (auto& entry : environment) envPointers.push_back(entry.data());
  envPointers.push_back(nullptr);
  pid_t pid = -1;
  int code = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, argPointers.data(), envPointers.data());
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held a write end, reading the pipe would never reach end of file.
  close(out[1]);
  close(err[1]);
  child_ = pid;
  stdoutPipe_ = out[0];
  stderrPipe_ = err[0];
  if (code != 0) throw std::runtime_error(std::string("spawn: ") + std::strerror(code));
}

launcherProcess::~launcherProcess() {
  // Once wait() has reaped the child, the system may give its process id to another process, so it
  // must not be signalled.
  if (!status_ && child_ > 0) {
    kill(static_cast<pid_t>(child_), SIGKILL);
    int ignored;
    waitpid(static_cast<pid_t>(child_), &ignored, 0);
  }
  if (stdoutPipe_ >= 0) close(static_cast<int>(stdoutPipe_));
  if (stderrPipe_ >= 0) close(static_cast<int>(stderrPipe_));
}

namespace {
// Reads what is available now; false at end of file.
bool drain(std::intptr_t fd, std::string& into) {
  char buffer[4096];
  // Blocks while the pipe is empty and a writer remains, so callers poll first or call it after
  // the child has ended.
  ssize_t count = read(static_cast<int>(fd), buffer, sizeof buffer);
  if (count > 0) into.append(buffer, static_cast<std::size_t>(count));
  return count > 0;
}
}  // namespace

std::optional<std::string> launcherProcess::readLine(std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (true) {
    // The line stays in stdout_, so a second call returns the same first line.
    if (auto end = stdout_.find('\n'); end != std::string::npos) return stdout_.substr(0, end);
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd watch{static_cast<int>(stdoutPipe_), POLLIN, 0};
    // A timeout or an interrupting signal leads back to the deadline check.
    if (poll(&watch, 1, static_cast<int>(left.count())) <= 0) continue;
    if (!drain(stdoutPipe_, stdout_)) return std::nullopt;
  }
}

std::optional<int> launcherProcess::wait(std::chrono::milliseconds timeout) {
  if (status_) return status_;
  auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    int raw = 0;
    pid_t done = waitpid(static_cast<pid_t>(child_), &raw, WNOHANG);
    if (done == child_) {
      // A child killed by a signal reports as in a shell: SIGKILL, 9, gives 137.
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      while (drain(stdoutPipe_, stdout_)) {
      }
      return status_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

void launcherProcess::sendSignal(int number) {
  if (!status_ && child_ > 0) kill(static_cast<pid_t>(child_), number);
}

std::string launcherProcess::errors() {
  // Only what has come: a child that still runs (the fault a failing test reports) may never
  // write more, and must not hold the test up.
  pollfd watch{static_cast<int>(stderrPipe_), POLLIN, 0};
  // At end of file poll still reports the pipe ready, and drain's false ends the loop.
  while (poll(&watch, 1, 0) > 0 && drain(stderrPipe_, stderr_)) {
  }
  return stderr_;
}

}  // namespace kestro
