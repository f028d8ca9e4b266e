// The XDG configuration folder; POSIX has no ANSI code page to keep a shared folder for.
#include "base/known_folders.h"

#include <string>

#include "base/environment.h"

namespace kestro {

namespace fs = std::filesystem;

result<fs::path> userConfigDir() {
  std::string configured = environmentVariable("XDG_CONFIG_HOME");
  if (!configured.empty() && configured.front() == '/') return fs::path(configured);
  std::string home = environmentVariable("HOME");
  if (home.empty()) return fail("neither $XDG_CONFIG_HOME nor $HOME are defined");
  return fs::path(home) / ".config";
}

std::filesystem::path asciiOnlySharedFolder() { return {}; }

}  // namespace kestro
