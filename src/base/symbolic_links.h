// Symbolic links made and read as they are stored, the same on both systems.
#pragma once

#include <filesystem>

#include "base/error.h"

namespace kestro {

// Makes a symbolic link at link that holds target as it is given (a relative target stays
// relative to the link's folder). Windows keeps links to folders apart from links to files, so
// the caller says which one; POSIX makes the same link either way. Anything already at link
// fails with kind alreadyExists and stays as it was.
status createSymbolicLink(const std::filesystem::path& target, const std::filesystem::path& link,
                          bool directory);

// The target a symbolic link holds, as stored and without resolving it. A path that is no
// symbolic link is an error; nothing there fails with kind notFound.
result<std::filesystem::path> readSymbolicLink(const std::filesystem::path& link);

}  // namespace kestro
