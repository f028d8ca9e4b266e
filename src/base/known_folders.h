// The folders of the user and of the machine that the launcher keeps its files in.
#pragma once

#include <filesystem>

#include "base/error.h"

namespace kestro {

// The user's configuration directory: %AppData% on Windows, $XDG_CONFIG_HOME or ~/.config here.
result<std::filesystem::path> userConfigDir();

// A folder of the machine whose path is ASCII only and in which every user may make folders of
// their own, for files that a program reads through the system's ANSI code page: %ProgramData%
// on Windows when its path is ASCII. Empty where there is none (and on POSIX, which has no such
// code page).
std::filesystem::path asciiOnlySharedFolder();

}  // namespace kestro
