// C streams on files where the two systems open, seek and sync them differently: a private new
// file, a regular file opened to read, offsets past 2 GiB, and a flush to stable storage.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "base/error.h"
#include "base/utf8_path.h"

namespace kestro {

// Creates a new file with mode 0600 for writing; fails with kind alreadyExists when the name
// is taken, so callers can pick another name.
result<std::FILE*> createExclusivePrivateFile(const std::filesystem::path& file);

// Opens a file for reading, only when it is a regular file (a link is followed to one). A pipe
// or a device left at a file's name would block the opening or every read for good, and a
// folder has no bytes: each is refused with kind notAFile before anything can wait on it. A
// failure to open carries the system's own reason.
result<std::FILE*> openRegularFile(const std::filesystem::path& file);

// Moves a stream to a byte offset from the file's start; offsets past 2 GiB work everywhere.
status seekFile(std::FILE* file, std::uint64_t offset, const std::filesystem::path& path);

// Flushes a file's buffers to stable storage.
status syncFile(std::FILE* file);

// What openRegularFile refuses, in the words of each system's own refusal to read a folder.
inline error notAFileError(const std::filesystem::path& file, bool directory) {
  return makeError(directory ? "read " + utf8Path(file) + ": is a directory"
                             : "open " + utf8Path(file) + ": not a regular file",
                   errorKind::notAFile);
}

}  // namespace kestro
