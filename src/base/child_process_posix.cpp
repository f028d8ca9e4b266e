#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/child_process.h"

// POSIX leaves declaring it to the program; glibc declares it too, as an extension.
extern char** environ;  // NOLINT(readability-redundant-declaration)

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

// The system calls themselves: glibc's own declarations of these lack C linkage in the versions
// we build with.
int openPidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0u)); }
void signalPidfd(int pidfd, int signal) { ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0u); }

// When the system started a process, in clock ticks after boot: the 22nd field of
// /proc/<pid>/stat. The command name before it stands in parentheses and may hold blanks and
// parentheses of its own, so the fields are counted from the last ")".
std::optional<unsigned long long> startTicks(pid_t pid) {
  const std::string file = "/proc/" + std::to_string(pid) + "/stat";
  const int stat = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (stat < 0) return std::nullopt;
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(stat, buffer, sizeof buffer - 1)) < 0 && errno == EINTR) {
  }
  ::close(stat);
  if (got <= 0) return std::nullopt;
  std::string_view text(buffer, static_cast<std::size_t>(got));
  const auto nameEnd = text.rfind(')');
  if (nameEnd == std::string_view::npos) return std::nullopt;
  text.remove_prefix(nameEnd + 1);
  // Fields 3 to 21 come before the start.
  for (int field = 3; field <= 22; ++field) {
    const auto begin = text.find_first_not_of(' ');
    if (begin == std::string_view::npos) return std::nullopt;
    text.remove_prefix(begin);
    const auto end = std::min(text.find(' '), text.size());
    if (field == 22) {
      unsigned long long ticks = 0;
      for (char c : text.substr(0, end)) {
        if (c < '0' || c > '9') return std::nullopt;
        ticks = ticks * 10 + static_cast<unsigned long long>(c - '0');
      }
      return ticks;
    }
    text.remove_prefix(end);
  }
  return std::nullopt;
}

class posixProcess final : public quietProcess {
 public:
  // adopted: the process is not our child (an earlier launcher started it); it is watched and
  // signalled through its pidfd alone and cannot be reaped.
  posixProcess(pid_t child, int input, std::string text, bool tree, int pidfd = -1, bool adopted = false)
      : child_(child),
        input_(input),
        inputText_(std::move(text)),
        tree_(tree),
        adopted_(adopted),
        pidfd_(pidfd >= 0 ? pidfd : openPidfd(child)),
        wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
        started_(startTicks(child).value_or(0)) {}
  ~posixProcess() override {
    closeInput();
    if (pidfd_ >= 0) ::close(pidfd_);
    if (wake_ >= 0) ::close(wake_);
  }

  status wait() override {
    if (input_ >= 0) {
      writeToReader(input_, inputText_);
      closeInput();
    }
    if (pidfd_ >= 0 && wake_ >= 0) {
      if (auto ended = watchUntilEnd(); !ended) return ended;
    }
    if (adopted_) {
      std::lock_guard lock(mutex_);
      endHelpersLeft();
      return ok;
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
      // Until it is reaped, the ended process still holds its group's id, so no other group
      // can have it yet.
      endHelpersLeft();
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
    signalProcess(SIGKILL);
  }

  void endTree() override {
    std::lock_guard lock(mutex_);
    ending_ = true;
    if (wake_ >= 0) {
      wakeWaiter();
      return;
    }
    // Without a way to wake the waiter there is no grace to give: the tree is killed at once.
    if (tree_) signalGroup(SIGKILL);
    signalProcess(SIGKILL);
  }

  void release() override {
    std::lock_guard lock(mutex_);
    released_ = true;
    wakeWaiter();
  }

  processIdentity identity() const override {
    return processIdentity{static_cast<long long>(child_), started_};
  }

 private:
  // Waits until the process ends, the launcher lets go of it, or a request to end the tree
  // comes; that request sends SIGTERM to the group and SIGKILL once the grace is over.
  status watchUntilEnd() {
    std::optional<std::chrono::steady_clock::time_point> killAt;
    bool asked = false;
    while (true) {
      int timeout = -1;
      if (killAt) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(*killAt - std::chrono::steady_clock::now());
        timeout = static_cast<int>(std::max<long long>(0, left.count()));
      }
      pollfd watched[2]{{pidfd_, POLLIN, 0}, {wake_, POLLIN, 0}};
      const int ready = ::poll(watched, 2, timeout);
      if (ready < 0) {
        if (errno == EINTR) continue;
        return fail(std::string("wait: ") + std::strerror(errno));
      }
      if (watched[0].revents != 0) return ok;
      std::lock_guard lock(mutex_);
      if (ready == 0) {
        signalGroup(SIGKILL);
        signalProcess(SIGKILL);
        killAt.reset();
        continue;
      }
      std::uint64_t count = 0;
      (void)!::read(wake_, &count, sizeof count);
      if (released_) return fail("the launcher let go of the process", errorKind::cancelled);
      if (ending_ && !asked) {
        asked = true;
        if (tree_) {
          signalGroup(SIGTERM);
          killAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(treeEndGraceMilliseconds);
        } else {
          signalProcess(SIGKILL);
        }
      }
    }
  }

  // Helpers of a tree that was asked to end do not outlive the process that started them.
  // Expects mutex_.
  void endHelpersLeft() {
    if (tree_ && ending_) signalGroup(SIGKILL);
  }

  // Expects mutex_.
  void signalProcess(int signal) {
    if (reaped_) return;
    if (pidfd_ >= 0)
      signalPidfd(pidfd_, signal);
    else if (!adopted_)
      ::kill(child_, signal);
  }

  // The process leads its group, whose id is its own process id. Expects mutex_.
  void signalGroup(int signal) {
    if (tree_ && !reaped_) ::killpg(child_, signal);
  }

  void wakeWaiter() {
    if (wake_ < 0) return;
    const std::uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
  }

  void closeInput() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
    inputText_.clear();
  }

  pid_t child_;
  int input_;              // the writing end of the child's standard input, or -1
  std::string inputText_;  // what is still to be written there
  bool tree_;              // the process leads a group of its own
  bool adopted_;
  int pidfd_;  // the process itself, whatever its id comes to name later; -1 on old kernels
  int wake_;   // wakes the waiter for endTree() and release(); -1 if it could not be made
  unsigned long long started_;
  std::mutex mutex_;  // guards the flags, the signals and the reaping
  bool reaped_ = false;
  bool ending_ = false;
  bool released_ = false;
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
result<pid_t> startTied(const char* program, char* const* argv, int input, int log, const char* folder,
                        bool ownGroup) {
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
    if (ownGroup && setpgid(0, 0) != 0) {
      const int code = errno;
      (void)!::write(report[1], &code, sizeof code);
      _exit(127);
    }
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
  pointers.reserve(argv.size() + 1);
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
                          options.workingDirectory.empty() ? nullptr : options.workingDirectory.c_str(),
                          options.ownTree);
    if (!tied) return fail(tied.error());
    const int writing = std::exchange(input.write, -1);
    return std::unique_ptr<quietProcess>(new posixProcess(*tied, writing, options.input, options.ownTree));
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
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  // A group of its own, led by the process: what it starts joins the group, and a terminal's
  // Ctrl+C meant for the launcher does not reach it.
  if (options.ownTree) {
    posix_spawnattr_setpgroup(&attributes, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&attributes, flags);

  pid_t child = 0;
  int code = posix_spawn(&child, pointers[0], &actions, &attributes, pointers.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (code != 0) return fail("fork/exec " + argv[0] + ": " + std::strerror(code));
  const int writing = std::exchange(input.write, -1);
  return std::unique_ptr<quietProcess>(new posixProcess(child, writing, options.input, options.ownTree));
}

result<std::unique_ptr<quietProcess>> quietProcess::adopt(const processIdentity& identity) {
  const error gone = makeError("the process has ended", errorKind::notFound);
  if (identity.pid <= 0 || identity.pid > std::numeric_limits<pid_t>::max()) return fail(gone);
  const auto pid = static_cast<pid_t>(identity.pid);
  // The pidfd is taken first: if the start still matches after it, the pidfd holds that very
  // process, however soon its id is given out again.
  const int pidfd = openPidfd(pid);
  if (pidfd < 0) {
    if (errno == ESRCH) return fail(gone);
    return fail(std::string("pidfd_open: ") + std::strerror(errno));
  }
  // An ended process that nobody has reaped yet still has its id and its start; its pidfd
  // already reads as ended.
  pollfd ended{pidfd, POLLIN, 0};
  if (startTicks(pid) != identity.started || ::poll(&ended, 1, 0) != 0) {
    ::close(pidfd);
    return fail(gone);
  }
  // Only a process that still leads its own group is ended with its group.
  const bool tree = getpgid(pid) == pid;
  return std::unique_ptr<quietProcess>(new posixProcess(pid, -1, {}, tree, pidfd, true));
}

}  // namespace kestro
