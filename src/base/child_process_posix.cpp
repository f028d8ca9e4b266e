#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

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

// Writes all of text into a pipe whose reader may be gone. Writing to a pipe nobody reads any
// more raises SIGPIPE, which would end the launcher; the signal is held back for this thread
// while it writes, and one that the writing raised is taken back before it is let through.
void writeToReader(int pipe, std::string_view text) {
  sigset_t brokenPipe;
  sigemptyset(&brokenPipe);
  sigaddset(&brokenPipe, SIGPIPE);
  sigset_t pending;
  sigpending(&pending);
  const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &brokenPipe, &previous);
  bool broken = false;
  while (!text.empty()) {
    ssize_t written = ::write(pipe, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      // The reader is gone (or the pipe failed): what it did not read, it never will. How the
      // process ended is for the wait to say.
      broken = errno == EPIPE;
      break;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  if (broken && !alreadyPending) {
    const timespec none{};
    while (sigtimedwait(&brokenPipe, nullptr, &none) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

class posixProcess final : public quietProcess {
 public:
  posixProcess(pid_t child, int input, std::string text)
      : child_(child), input_(input), inputText_(std::move(text)) {}
  ~posixProcess() override { closeInput(); }

  status wait() override {
    if (input_ >= 0) {
      writeToReader(input_, inputText_);
      closeInput();
    }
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
  void closeInput() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
    inputText_.clear();
  }

  pid_t child_;
  int input_;              // the writing end of the child's standard input, or -1
  std::string inputText_;  // what is still to be written there
  std::mutex mutex_;       // guards reaped_ and the reaping itself
  bool reaped_ = false;
};

// The two ends of a pipe, closed unless handed on.
struct pipeEnds {
  int read = -1;
  int write = -1;
  ~pipeEnds() {
    if (read >= 0) ::close(read);
    if (write >= 0) ::close(write);
  }
};

// Starts a process that the kernel kills when the launcher ends, however it ends: posix_spawn
// cannot ask for the parent-death signal, so this forks and sets it in the child, where only
// async-signal-safe calls run until exec. The signal follows the thread that forks, which is
// the one that waits for the process, so it outlives the process unless the launcher ends.
result<pid_t> startTied(const char* program, char* const* argv, int input, int log, const char* folder) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return fail(std::string("pipe: ") + std::strerror(errno));
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) {
    const int code = errno;
    ::close(report[0]);
    ::close(report[1]);
    return fail(std::string("fork/exec ") + program + ": " + std::strerror(code));
  }
  if (child == 0) {
    // A launcher that died between the fork and the request is no longer our parent.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
    const int in = input >= 0 ? input : ::open("/dev/null", O_RDONLY);
    if (in < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(log, STDOUT_FILENO) < 0 || dup2(log, STDERR_FILENO) < 0)
      goto failed;
    // Nothing of the launcher but these three reaches the child; the report pipe closes on exec.
    if (report[1] > STDERR_FILENO + 1)
      close_range(STDERR_FILENO + 1, static_cast<unsigned>(report[1] - 1), 0);
    close_range(static_cast<unsigned>(report[1] + 1), ~0u, 0);
    if (folder && chdir(folder) != 0) goto failed;
    {
      struct sigaction defaults {};
      defaults.sa_handler = SIG_DFL;
      for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &defaults, nullptr);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
    }
    execve(program, argv, environ);
  failed:
    const int code = errno;
    (void)!::write(report[1], &code, sizeof code);
    _exit(127);
  }
  ::close(report[1]);
  int code = 0;
  ssize_t got;
  while ((got = ::read(report[0], &code, sizeof code)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (got > 0) {
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return fail(std::string("fork/exec ") + program + ": " + std::strerror(code));
  }
  return child;
}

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

  // Both ends close on exec: the child gets the reading end only as its standard input, and no
  // other process the launcher starts meanwhile keeps the writing end, which would keep the
  // child from ever seeing the end of its input.
  pipeEnds input;
  if (!options.input.empty()) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return fail(std::string("pipe: ") + std::strerror(errno));
    input.read = ends[0];
    input.write = ends[1];
  }

  if (options.endsWithLauncher) {
    auto tied = startTied(pointers[0], pointers.data(), input.read, log,
                          options.workingDirectory.empty() ? nullptr : options.workingDirectory.c_str());
    if (!tied) return fail(tied.error());
    const int writing = std::exchange(input.write, -1);
    return std::unique_ptr<quietProcess>(new posixProcess(*tied, writing, options.input));
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input.read >= 0)
    posix_spawn_file_actions_adddup2(&actions, input.read, STDIN_FILENO);
  else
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
  const int writing = std::exchange(input.write, -1);
  return std::unique_ptr<quietProcess>(new posixProcess(child, writing, options.input));
}

}  // namespace kestro
