// Child processes the launcher starts and waits for: the game and the Forge installer, and on
// Windows the system programs whose answer it reads. They run without a window or console, read
// nothing but what the launcher hands them, and write both output streams into one log file (or,
// for an answer, into a pipe).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"

namespace kestro {

struct processOptions {
  std::filesystem::path program{};
  std::vector<std::string> arguments{};  // after the program
  std::filesystem::path workingDirectory{};
  // What the process reads on its standard input, through a pipe that is closed after the last
  // byte; empty: nothing, its standard input is at its end from the start. This is the one way
  // to hand a process something no other user may read: its command line and its files may be
  // seen, a pipe between the two processes cannot.
  std::string input{};
  // The process ends with the launcher, however the launcher ends (killed too): a helper such as
  // the Forge installer, whose half-done work a second run in the same folder would trip over.
  // The game is not tied: a player's game outlives a launcher that stops.
  bool endsWithLauncher = false;
  // The process and everything it starts make one tree that endTree() ends together: a hung
  // game may have started helpers of its own, and a player who ends it means all of them. On
  // Linux the process leads a process group of its own; on Windows it starts inside a job
  // object that is not tied to the launcher, so the tree still outlives a launcher that quits.
  bool ownTree = false;
};

// One process beyond doubt: its id and the moment the system started it. Process ids are given
// out again, so a stored id names the process it was stored for only while the start matches.
struct processIdentity {
  long long pid = 0;
  // Linux: the start in clock ticks after boot (/proc/<pid>/stat); Windows: the creation time
  // as a FILETIME number. Only ever compared, never turned into a time.
  unsigned long long started = 0;

  bool operator==(const processIdentity&) const = default;
};

// How long a tree that was asked to end may take before whatever is left of it is killed.
inline constexpr int treeEndGraceMilliseconds = 3000;

// The file that receives a process's standard output and standard error together. Opening it
// (created or truncated) is a step of its own, so that a log that cannot be opened is reported
// as that and never as a program that would not start. Closed when destroyed; the process keeps
// its own copy.
class processLog {
 public:
  // permissions: the mode a new file gets before the process mask (POSIX only). The game's log
  // is the player's own (0600); the Forge installer's is an ordinary file of its build folder.
  static result<processLog> open(const std::filesystem::path& file, unsigned permissions = 0600);

  processLog(processLog&& other) noexcept : native_(std::exchange(other.native_, closed)) {}
  processLog& operator=(processLog&& other) noexcept;
  ~processLog();

 private:
  friend class quietProcess;
  static constexpr std::intptr_t closed = -1;
  explicit processLog(std::intptr_t native) : native_(native) {}
  std::intptr_t native_ = closed;  // a descriptor here, a HANDLE on Windows
};

// A started process. The launcher only waits for the game; the Forge installer is stopped when
// its job is cancelled.
class quietProcess {
 public:
  // Starts the process with both output streams in the log. Only the log and the reading end of
  // the input reach the child: no other handle or descriptor of the launcher (its listening
  // socket, its downloads, the writing end of the input) is inherited.
  static result<std::unique_ptr<quietProcess>> start(const processOptions& options, const processLog& log);

  // A process that an earlier run of the launcher started with its own tree and then left
  // running, found again by its identity. Not found (errorKind::notFound) when it has ended or
  // its id now names another process. Its wait() cannot learn its exit status, which belonged
  // to the launcher that started it, and reports only that it ended.
  static result<std::unique_ptr<quietProcess>> adopt(const processIdentity& identity);

  virtual ~quietProcess() = default;

  // Writes the input, then waits for the end. The input is written here rather than at the
  // start, so that a process that is slow to read it holds up only the thread that waits for it
  // anyway; a process that ends without reading all of it just ends the writing. Exit code 0 is
  // success; any other end is an error whose text is "exit status <code>" (the code as an
  // unsigned number) or says how the wait failed.
  virtual status wait() = 0;

  // Ends the process at once; its wait then reports how it ended. May be called from another
  // thread while wait() runs (also while it writes the input), and does nothing once the
  // process has been waited for.
  virtual void stop() = 0;

  // Ends the process with everything it started (for a process started with ownTree; otherwise
  // the process alone). On Linux the group is asked to end (SIGTERM), and what is still there
  // after treeEndGraceMilliseconds, or once the process itself has ended, is killed; on Windows
  // the job is terminated. Returns at once; the wait reports how the process ended. Callable
  // from another thread while wait() runs.
  virtual void endTree() = 0;

  // Lets go of the process without ending it: a wait() under way, or the next one, returns at
  // once with an error of kind cancelled, and the process goes on by itself.
  virtual void release() = 0;

  // The identity to find the process again with adopt(); pid 0 when the system would not say.
  virtual processIdentity identity() const = 0;
};

#ifdef _WIN32
// Runs a console program of the system (the task list, PowerShell) the same quiet way and
// returns what it wrote to its standard output; its standard error is closed. More than limit
// bytes of output, a failure to start and an exit status other than 0 are errors.
result<std::string> hiddenProgramOutput(const processOptions& options, std::size_t limit);
#endif

}  // namespace kestro
