// An exclusive lock held through a lock file, for as long as the value lives. The system itself
// lets go of it when the process ends, however it ends (a kill, a crash), so a lock left behind
// by a process that is gone never blocks anyone.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "base/error.h"

namespace kestro {

class folderLock {
 public:
  // Takes the lock on lockFile (created with mode 0600 when missing) without waiting. nullopt:
  // another holder has it, in this process or another. An error: the file could not be opened
  // or the system refused the lock for another reason. The file is never removed: removing it
  // would let a second taker lock a new file beside the one still held.
  static result<std::optional<folderLock>> take(const std::filesystem::path& lockFile);

  folderLock(folderLock&& other) noexcept;
  folderLock& operator=(folderLock&& other) noexcept;
  folderLock(const folderLock&) = delete;
  folderLock& operator=(const folderLock&) = delete;
  ~folderLock();  // lets go of the lock

 private:
  explicit folderLock(std::intptr_t handle) : handle_(handle) {}
  void release();

  // A file descriptor here, a file handle on Windows; -1 when moved from.
  std::intptr_t handle_ = -1;
};

}  // namespace kestro
