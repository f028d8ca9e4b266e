// The player's choices about how the launcher starts games, kept in the data directory.
#pragma once

#include "base/error.h"
#include "base/json.h"
#include "content/data_paths.h"

namespace kestro {

struct launcherSettings {
  // On Windows the game's javaw.exe is marked for the high-performance GPU before each start, as
  // the system's graphics settings would mark it: laptops otherwise run Java on the integrated
  // one. Off, the launcher leaves the mark as it finds it.
  bool HighPerformanceGPU = true;

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("HighPerformanceGPU", &launcherSettings::HighPerformanceGPU)};
  }
  bool operator==(const launcherSettings&) const = default;
};

// The stored settings; every setting the file does not name keeps its default, and a data
// directory without the file has the defaults. A file that cannot be read or decoded fails with
// its error.
result<launcherSettings> readLauncherSettings(const dataPaths& paths);

status writeLauncherSettings(const dataPaths& paths, const launcherSettings& settings);

}  // namespace kestro
