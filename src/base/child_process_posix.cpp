#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "base/child_process.h"

extern char** environ;

namespace kestro {

namespace {

// How a signal that ended a process reads: the system's description in lower case, as in
// "signal: killed".
std::string endingSignalText(int signal) {
  const char* description = sigdescr_np(signal);
  std::string text = description ? description : std::to_string(signal);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return "signal: " + text;
}

class posixProcess final : public quietProcess {
 public:
  explicit posixProcess(pid_t child) : child_(child) {}

  status wait() override {
    // The end is awaited without reaping first: once reaped, the process id may be given to
    // another process, which stop() must never signal.
    siginfo_t ended{};
    while (waitid(P_PID, static_cast<id_t>(child_), &ended, WEXITED | WNOWAIT) < 0) {
      if (errno != EINTR) return fail(std::string("wait: ") + std::strerror(errno));
    }
    int state = 0;
    {
      std::lock_guard lock(mutex_);
      while (waitpid(child_, &state, 0) < 0) {
        if (errno != EINTR) return fail(std::string("wait: ") + std::strerror(errno));
      }
      reaped_ = true;
    }
    if (WIFEXITED(state)) {
      if (WEXITSTATUS(state) == 0) return ok;
      return fail("exit status " + std::to_string(static_cast<unsigned>(WEXITSTATUS(state))));
    }
    if (WIFSIGNALED(state)) return fail(endingSignalText(WTERMSIG(state)));
    return fail("wait: the process ended in an unknown way");
  }

  void stop() override {
    std::lock_guard lock(mutex_);
    if (!reaped_) ::kill(child_, SIGKILL);
  }

 private:
  pid_t child_;
  std::mutex mutex_;  // guards reaped_ and the reaping itself
  bool reaped_ = false;
};

}  // namespace

result<processLog> processLog::open(const std::filesystem::path& file, unsigned permissions) {
  int log = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(permissions));
  if (log < 0) return fail(fileError("open", file, std::error_code(errno, std::generic_category())));
  return processLog(log);
}

processLog& processLog::operator=(processLog&& other) noexcept {
  if (this != &other) {
    if (native_ != closed) ::close(static_cast<int>(native_));
    native_ = std::exchange(other.native_, closed);
  }
  return *this;
}

processLog::~processLog() {
  if (native_ != closed) ::close(static_cast<int>(native_));
}

result<std::unique_ptr<quietProcess>> quietProcess::start(const processOptions& options,
                                                          const processLog& opened) {
  const int log = static_cast<int>(opened.native_);

  std::vector<std::string> argv{options.program.string()};
  argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> pointers;
  for (auto& argument : argv) pointers.push_back(argument.data());
  pointers.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, log, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, log, STDERR_FILENO);
  // Descriptors opened without close-on-exec by libraries (the listening socket among them)
  // must not live on in the game after the launcher has quit.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  if (!options.workingDirectory.empty())
    posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory.c_str());
  // The child starts with default signal handling, whatever the launcher set for itself.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults, none;
  sigemptyset(&none);
  sigfillset(&defaults);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t child = 0;
  int code = posix_spawn(&child, pointers[0], &actions, &attributes, pointers.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (code != 0) return fail("fork/exec " + argv[0] + ": " + std::strerror(code));
  return std::unique_ptr<quietProcess>(new posixProcess(child));
}

}  // namespace kestro
