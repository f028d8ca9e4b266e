// The file operations that remove or replace a name. On Windows each is retried for about two
// seconds while the file is held by another (an anti-virus scan, a child process that just
// ended, a file still pending deletion); POSIX does each once.
#pragma once

#include <filesystem>

#include "base/error.h"

namespace kestro {

// Renames from over to, replacing an existing file.
status replaceFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes a file, a link (never what it points to) or an empty folder; nothing there is success.
status removeFile(const std::filesystem::path& path);

// Removes a folder with everything in it, links removed and never followed; nothing there is
// success.
status removeTree(const std::filesystem::path& folder);

}  // namespace kestro
