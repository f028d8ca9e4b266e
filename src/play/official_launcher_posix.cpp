// The official launcher on Linux, where it ships as the program "minecraft-launcher".
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/detached_process.h"
#include "play/official_launcher.h"

namespace kestro {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view linuxOfficialProgram = "minecraft-launcher";

// The file name a process runs: its executable, else (another user's process, or one whose
// file was replaced) the first argument it was started with.
std::string processProgramName(const fs::path& processFolder) {
  std::error_code code;
  fs::path executable = fs::read_symlink(processFolder / "exe", code);
  if (!code) {
    std::string name = executable.filename().string();
    // The kernel marks the file of a process that was replaced or removed.
    if (name.ends_with(" (deleted)")) name.resize(name.size() - 10);
    return name;
  }
  std::ifstream arguments(processFolder / "cmdline", std::ios::binary);
  std::string first;
  std::getline(arguments, first, '\0');
  return fs::path(first).filename().string();
}

}  // namespace

result<bool> processRunningNamed(std::string_view executableName) {
  std::error_code code;
  fs::directory_iterator walk("/proc", code);
  if (code) return fail(std::string(officialStateUnknownText));
  for (; !code && walk != fs::directory_iterator(); walk.increment(code)) {
    const std::string id = walk->path().filename().string();
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process that ended while the list was read is simply not running.
    if (processProgramName(walk->path()) == executableName) return true;
  }
  if (code) return fail(std::string(officialStateUnknownText));
  return false;
}

result<bool> officialRunning() { return processRunningNamed(linuxOfficialProgram); }

status openOfficialLauncher() {
  const char* path = std::getenv("PATH");
  std::string_view folders = path ? path : "";
  while (true) {
    std::size_t end = folders.find(':');
    std::string_view folder = folders.substr(0, end);
    // An empty element would mean the current folder, which is never where we look for it.
    if (!folder.empty()) {
      fs::path program = fs::path(std::string(folder)) / linuxOfficialProgram;
      std::error_code code;
      if (fs::is_regular_file(program, code) && ::access(program.c_str(), X_OK) == 0)
        return startDetached(program, {});
    }
    if (end == std::string_view::npos) break;
    folders.remove_prefix(end + 1);
  }
  return fail(std::string(officialNotFoundText));
}

}  // namespace kestro
