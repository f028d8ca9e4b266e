// flock rather than fcntl's record locks: a record lock belongs to the process and goes away
// when any descriptor of the file is closed, even one opened by unrelated code; flock's lock
// belongs to the one open file, so only our own release or the end of the process lets it go.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/folder_lock.h"

namespace kestro {

namespace fs = std::filesystem;

result<std::optional<folderLock>> folderLock::take(const fs::path& lockFile) {
  // Close-on-exec: the game and the other programs the launcher starts must not inherit the
  // lock and keep the folder locked after the launcher has ended.
  int descriptor = ::open(lockFile.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
  if (descriptor < 0)
    return fail(fileError("open", lockFile, std::error_code(errno, std::generic_category())));
  int taken;
  do {
    taken = ::flock(descriptor, LOCK_EX | LOCK_NB);
  } while (taken != 0 && errno == EINTR);
  if (taken != 0) {
    const int code = errno;
    ::close(descriptor);
    if (code == EWOULDBLOCK) return std::optional<folderLock>();
    return fail(fileError("lock", lockFile, std::error_code(code, std::generic_category())));
  }
  return std::optional<folderLock>(folderLock(descriptor));
}

void folderLock::release() {
  // Closing the only descriptor of the open file lets go of its lock.
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
}

}  // namespace kestro
