// File streams over handles from CreateFileW, handed to the C runtime's descriptors.
#include "base/windows_api.h"
// The C runtime headers below come after windows.h, whose types they use.
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <climits>

#include "base/file_streams.h"
#include "base/windows_text.h"

namespace kestro {

namespace fs = std::filesystem;

namespace {

// A C stream that owns the file handle: the descriptor takes the handle, then the stream the
// descriptor; whatever fails on the way closes what it holds.
result<std::FILE*> streamOwning(HANDLE handle, bool reading, const fs::path& file) {
  int descriptor =
      _open_osfhandle(reinterpret_cast<intptr_t>(handle), (reading ? _O_RDONLY : _O_WRONLY) | _O_BINARY);
  if (descriptor < 0) {
    CloseHandle(handle);
    return fail("open " + utf8Path(file) + ": too many open files");
  }
  std::FILE* stream = _fdopen(descriptor, reading ? "rb" : "wb");
  if (!stream) {
    _close(descriptor);
    return fail("open " + utf8Path(file) + ": too many open files");
  }
  return stream;
}

}  // namespace

result<std::FILE*> createExclusivePrivateFile(const fs::path& file) {
  // There is no mode to pass on Windows: a new file takes the ACL of its folder, and the
  // launcher's folders live in the user's profile, which only that user can read.
  HANDLE handle =
      CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    return fail(win32FileError("open", file, code));
  }
  return streamOwning(handle, false, file);
}

result<std::FILE*> openRegularFile(const fs::path& file) {
  // Backup semantics lets a folder open too, so that it is told apart from a file we may not
  // read; the type is then looked at before anything reads from the handle.
  HANDLE handle =
      CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return fail(win32FileError("open", file, GetLastError()));
  // A pipe or a console is no disk file; a folder is a disk "file" marked as a directory.
  bool disk = GetFileType(handle) == FILE_TYPE_DISK;
  BY_HANDLE_FILE_INFORMATION information{};
  bool directory = disk && GetFileInformationByHandle(handle, &information) &&
                   (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (!disk || directory) {
    CloseHandle(handle);
    return fail(notAFileError(file, directory));
  }
  return streamOwning(handle, true, file);
}

status seekFile(std::FILE* file, std::uint64_t offset, const fs::path& path) {
  if (offset > static_cast<std::uint64_t>(LLONG_MAX) ||
      _fseeki64(file, static_cast<long long>(offset), SEEK_SET) != 0)
    return fail("seek " + utf8Path(path) + ": " + std::generic_category().message(errno ? errno : EINVAL));
  return ok;
}

status syncFile(std::FILE* file) {
  if (std::fflush(file) != 0) return fail("sync: " + std::generic_category().message(errno));
  auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  if (handle == INVALID_HANDLE_VALUE || !FlushFileBuffers(handle))
    return fail("sync: " + systemErrorText(GetLastError()));
  return ok;
}

}  // namespace kestro
