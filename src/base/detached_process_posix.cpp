// Detached programs through posix_spawn, reaped by a thread of their own.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "base/detached_process.h"

// POSIX leaves declaring it to the program; glibc declares it too, as an extension.
extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace kestro {

namespace fs = std::filesystem;

status spawnDetached(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return fail("exec: no command");
  std::vector<char*> pointers;
  pointers.reserve(argv.size() + 1);
  for (const auto& argument : argv) pointers.push_back(const_cast<char*>(argument.c_str()));
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The opened program must not write into the launcher's standard output, which a caller
  // may be reading for the base URL.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  int code = posix_spawnp(&child, pointers[0], &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (code != 0) return fail("exec: \"" + argv[0] + "\": " + std::strerror(code));
  std::thread([child] {
    int ignored = 0;
    while (waitpid(child, &ignored, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return ok;
}

status startDetached(const fs::path& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{program.string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return spawnDetached(argv);
}

unsigned long currentProcessId() { return static_cast<unsigned long>(::getpid()); }

}  // namespace kestro
