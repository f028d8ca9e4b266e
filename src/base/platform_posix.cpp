// Our Linux layer for the desktop functions that Windows gives the launcher: opening pages and
// folders, the fatal report, the OS version, quiet processes and file primitives.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <thread>

#include "base/platform.h"

extern char** environ;

namespace kestro {

namespace fs = std::filesystem;

namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Starts argv[0] (searched in PATH when it has no slash) and reaps it in the background so
// that no zombie stays behind; the launcher never waits for what it opens.
status spawnDetached(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return fail("exec: no command");
  std::vector<char*> pointers;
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

std::vector<std::string> splitWords(const std::string& command) {
  std::vector<std::string> words;
  std::string word;
  for (char c : command) {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// $BROWSER is a colon-separated list of commands; "%s" stands for the URL, else it is appended.
status openWithBrowserVariable(const std::string& url) {
  std::string list = environment("BROWSER");
  if (list.empty()) return fail("BROWSER is not set");
  error last = makeError("BROWSER is empty");
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    std::string entry = list.substr(start, end - start);
    start = end + 1;
    // A path to a program may itself hold spaces; only a command line is split into words.
    auto words = access(entry.c_str(), X_OK) == 0 ? std::vector<std::string>{entry} : splitWords(entry);
    if (words.empty()) continue;
    bool placed = false;
    for (auto& word : words) {
      if (auto at = word.find("%s"); at != std::string::npos) {
        word.replace(at, 2, url);
        placed = true;
      }
    }
    if (!placed) words.push_back(url);
    auto started = spawnDetached(words);
    if (started) return ok;
    last = started.error();
  }
  return fail(last);
}

bool executableOnPath(const std::string& name, std::string& found) {
  std::string path = environment("PATH");
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string folder = path.substr(start, end - start);
    start = end + 1;
    if (folder.empty()) continue;
    std::string candidate = folder + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) {
      found = candidate;
      return true;
    }
  }
  return false;
}

}  // namespace

result<fs::path> userConfigDir() {
  std::string configured = environment("XDG_CONFIG_HOME");
  if (!configured.empty() && configured.front() == '/') return fs::path(configured);
  std::string home = environment("HOME");
  if (home.empty()) return fail("neither $XDG_CONFIG_HOME nor $HOME are defined");
  return fs::path(home) / ".config";
}

status openInterface(const std::string& url) {
  // The user's own choice wins, as on every Unix desktop.
  if (!environment("BROWSER").empty()) {
    if (openWithBrowserVariable(url)) return ok;
  }
  // An application window without browser controls, as Edge's --app mode gives on Windows.
  for (const char* name : {"chromium", "chromium-browser", "microsoft-edge", "microsoft-edge-stable",
                           "google-chrome", "google-chrome-stable"}) {
    std::string program;
    if (executableOnPath(name, program) && spawnDetached({program, "--app=" + url})) return ok;
  }
  return shellOpen(url);
}

status shellOpen(const std::string& target) {
  if (target.find('\0') != std::string::npos) return fail("invalid argument: NUL in target");
  if (target.starts_with("http://") || target.starts_with("https://")) {
    if (!environment("BROWSER").empty() && openWithBrowserVariable(target)) return ok;
  }
  if (!spawnDetached({"xdg-open", target})) return fail(std::string(openFailedText));
  return ok;
}

status explorer(const std::string& argument) {
  // There is no Explorer here; the desktop's opener is the nearest thing.
  return spawnDetached({"xdg-open", argument});
}

void reportFatal(const error&) {
  // A desktop without the Windows message box gets the error on standard error, which main
  // writes in every case.
}

std::string osVersion() {
  utsname name{};
  if (uname(&name) != 0) return "";
  return name.release;
}

std::uint64_t memTotalFromMeminfo(std::string_view meminfo) {
  // "MemTotal:       16318496 kB", the first line on every kernel; the unit is always kB.
  constexpr std::string_view label = "MemTotal:";
  std::size_t at = 0;
  while (at < meminfo.size()) {
    std::size_t end = meminfo.find('\n', at);
    std::string_view line =
        meminfo.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    at = end == std::string_view::npos ? meminfo.size() : end + 1;
    if (!line.starts_with(label)) continue;
    line.remove_prefix(label.size());
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    std::uint64_t kilobytes = 0;
    std::size_t digits = 0;
    for (; digits < line.size() && line[digits] >= '0' && line[digits] <= '9'; ++digits) {
      if (kilobytes > std::numeric_limits<std::uint64_t>::max() / 10240) return 0;
      kilobytes = kilobytes * 10 + static_cast<std::uint64_t>(line[digits] - '0');
    }
    if (digits == 0 || line.substr(digits) != " kB") return 0;
    return kilobytes * 1024;
  }
  return 0;
}

std::filesystem::path asciiOnlySharedFolder() { return {}; }

std::uint64_t physicalMemoryBytes() {
  // The file is a few kilobytes; a stream over /proc reports no size ahead, so it is read to
  // its end up to a limit.
  std::FILE* file = std::fopen("/proc/meminfo", "r");
  if (!file) return 0;
  std::string text(16384, '\0');
  std::size_t got = std::fread(text.data(), 1, text.size(), file);
  std::fclose(file);
  text.resize(got);
  return memTotalFromMeminfo(text);
}

localCalendar toLocalCalendar(std::time_t moment) {
  localCalendar out;
  localtime_r(&moment, &out.fields);
  out.offsetSeconds = out.fields.tm_gmtoff;
  return out;
}

status startDetached(const fs::path& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{program.string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return spawnDetached(argv);
}

unsigned long currentProcessId() { return static_cast<unsigned long>(::getpid()); }

result<std::FILE*> createExclusivePrivateFile(const fs::path& file) {
  int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (descriptor < 0) {
    int code = errno;
    return fail(makeError("open " + file.string() + ": " + std::strerror(code),
                          code == EEXIST ? errorKind::alreadyExists : errorKind::other));
  }
  std::FILE* stream = fdopen(descriptor, "wb");
  if (!stream) {
    int code = errno;
    ::close(descriptor);
    return fail("open " + file.string() + ": " + std::strerror(code));
  }
  return stream;
}

result<std::FILE*> openRegularFile(const fs::path& file) {
  // Without O_NONBLOCK, opening a pipe that nobody writes to waits for a writer for good; a
  // regular file opens the same either way. O_NOCTTY keeps a terminal from becoming ours.
  int descriptor = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) return fail(fileError("open", file, std::error_code(errno, std::generic_category())));
  auto refuse = [&](error e) -> result<std::FILE*> {
    ::close(descriptor);
    return fail(std::move(e));
  };
  struct stat entry {};
  if (::fstat(descriptor, &entry) != 0)
    return refuse(fileError("stat", file, std::error_code(errno, std::generic_category())));
  if (!S_ISREG(entry.st_mode)) return refuse(notAFileError(file, S_ISDIR(entry.st_mode)));
  // Reads of a regular file never wait anyway; the flag goes so the stream sees a plain file.
  int flags = ::fcntl(descriptor, F_GETFL);
  if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0)
    return refuse(fileError("open", file, std::error_code(errno, std::generic_category())));
  std::FILE* stream = ::fdopen(descriptor, "rb");
  if (!stream) return refuse(fileError("open", file, std::error_code(errno, std::generic_category())));
  return stream;
}

status seekFile(std::FILE* file, std::uint64_t offset, const fs::path& path) {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) ||
      ::fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0)
    return fail(fileError("seek", path, std::error_code(errno ? errno : EINVAL, std::generic_category())));
  return ok;
}

status syncFile(std::FILE* file) {
  if (std::fflush(file) != 0 || fsync(fileno(file)) != 0)
    return fail(std::string("sync: ") + std::strerror(errno));
  return ok;
}

status replaceFile(const fs::path& from, const fs::path& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0)
    return fail("rename " + from.string() + " " + to.string() + ": " + std::strerror(errno));
  return ok;
}

status removeFile(const fs::path& path) {
  std::error_code code;
  fs::remove(path, code);
  if (code) return fail(fileError("remove", path, code));
  return ok;
}

status removeTree(const fs::path& folder) {
  std::error_code code;
  fs::remove_all(folder, code);
  if (code) return fail(fileError("remove", folder, code));
  return ok;
}

status createSymbolicLink(const fs::path& target, const fs::path& link, bool directory) {
  std::error_code code;
  if (directory)
    fs::create_directory_symlink(target, link, code);
  else
    fs::create_symlink(target, link, code);
  if (code) return fail(fileError("symlink", link, code));
  return ok;
}

result<fs::path> readSymbolicLink(const fs::path& link) {
  std::error_code code;
  fs::path target = fs::read_symlink(link, code);
  if (code) return fail(fileError("readlink", link, code));
  return target;
}

}  // namespace kestro
