// What the two systems' locks share: the value owns one handle and lets go of it once.
#include "base/folder_lock.h"

namespace kestro {

folderLock::folderLock(folderLock&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }

folderLock& folderLock::operator=(folderLock&& other) noexcept {
  if (this != &other) {
    release();
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

folderLock::~folderLock() { release(); }

}  // namespace kestro
