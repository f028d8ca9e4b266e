// Path text as the machine the game runs on reads it. The rules follow the hostPlatform value
// rather than the build, and work on plain text, so that the Windows forms behave the same
// whether this code runs on Windows or in a test on Linux.
#pragma once

#include <filesystem>
#include <string>

#include "install/host_platform.h"

namespace kestro {

// Whether the platform reads paths by Windows rules: "\" and "/" both separate, drive letters
// and UNC shares are volumes.
bool usesWindowsPaths(const hostPlatform& platform);

// The path as UTF-8 text in the platform's own form: on Windows every "/" becomes "\".
std::string hostPathText(const std::filesystem::path& path, const hostPlatform& platform);

// target written relative to base when both are absolute and on the same volume (".." where
// needed, built from the cleaned paths, "." for the same folder); otherwise target as it stands,
// in hostPathText form. Windows: drive letters and UNC server and share names compare without
// regard to case, a UNC share or a "\\?\" prefix is a volume of its own, and drive-relative or
// rooted paths without a drive count as not absolute. Elsewhere: one volume, absolute means
// starting with "/". Folder names compare exactly, so the result finds the same file even on a
// case-sensitive folder; links are not resolved.
std::string relativePathText(const std::filesystem::path& base, const std::filesystem::path& target,
                             const hostPlatform& platform);

}  // namespace kestro
