// File streams over descriptors opened with the flags each use needs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "base/file_streams.h"

namespace kestro {

namespace fs = std::filesystem;

result<std::FILE*> createExclusivePrivateFile(const fs::path& file) {
  int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (descriptor < 0) {
    int code = errno;
    return fail(makeError("open " + file.string() + ": " + std::strerror(code),
                          code == EEXIST ? errorKind::alreadyExists : errorKind::other));
  }
  std::FILE* stream = fdopen(descriptor, "wb");
  if (!stream) {
    int code = errno;
    ::close(descriptor);
    return fail("open " + file.string() + ": " + std::strerror(code));
  }
  return stream;
}

result<std::FILE*> openRegularFile(const fs::path& file) {
  // Without O_NONBLOCK, opening a pipe that nobody writes to waits for a writer for good; a
  // regular file opens the same either way. O_NOCTTY keeps a terminal from becoming ours.
  int descriptor = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) return fail(fileError("open", file, std::error_code(errno, std::generic_category())));
  auto refuse = [&](error e) -> result<std::FILE*> {
    ::close(descriptor);
    return fail(std::move(e));
  };
  struct stat entry {};
  if (::fstat(descriptor, &entry) != 0)
    return refuse(fileError("stat", file, std::error_code(errno, std::generic_category())));
  if (!S_ISREG(entry.st_mode)) return refuse(notAFileError(file, S_ISDIR(entry.st_mode)));
  // Reads of a regular file never wait anyway; the flag goes so the stream sees a plain file.
  int flags = ::fcntl(descriptor, F_GETFL);
  if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0)
    return refuse(fileError("open", file, std::error_code(errno, std::generic_category())));
  std::FILE* stream = ::fdopen(descriptor, "rb");
  if (!stream) return refuse(fileError("open", file, std::error_code(errno, std::generic_category())));
  return stream;
}

status seekFile(std::FILE* file, std::uint64_t offset, const fs::path& path) {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) ||
      ::fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0)
    return fail(fileError("seek", path, std::error_code(errno ? errno : EINVAL, std::generic_category())));
  return ok;
}

status syncFile(std::FILE* file) {
  if (std::fflush(file) != 0 || fsync(fileno(file)) != 0)
    return fail(std::string("sync: ") + std::strerror(errno));
  return ok;
}

}  // namespace kestro
