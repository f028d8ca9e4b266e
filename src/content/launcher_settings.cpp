#include "content/launcher_settings.h"

#include "base/files.h"

namespace kestro {

result<launcherSettings> readLauncherSettings(const dataPaths& paths) {
  launcherSettings settings;
  if (auto read = readJSON(paths.settingsFile(), settings); !read) {
    if (read.error().is(errorKind::notFound)) return launcherSettings{};
    return std::unexpected(read.error());
  }
  return settings;
}

status writeLauncherSettings(const dataPaths& paths, const launcherSettings& settings) {
  return writeJSON(paths.settingsFile(), settings);
}

}  // namespace kestro
