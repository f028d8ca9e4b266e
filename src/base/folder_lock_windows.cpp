// LockFileEx on a handle of the lock file: the lock belongs to that one handle, so a second
// handle, in this process or another, is refused until the first is closed or its process ends.
#include "base/windows_api.h"

#include "base/folder_lock.h"
#include "base/windows_text.h"

namespace kestro {

namespace fs = std::filesystem;

namespace {

HANDLE lockHandleOf(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

// The lock covers the file's first byte, which is all a taker ever asks for.
OVERLAPPED firstByte() { return OVERLAPPED{}; }

}  // namespace

result<std::optional<folderLock>> folderLock::take(const fs::path& lockFile) {
  // Shared for reading, writing and deletion, so that a backup or scanning program that opens
  // the file does not make the launcher's start fail; the lock, not the sharing, keeps a second
  // launcher out. The handle is not inherited by the programs the launcher starts.
  HANDLE file = CreateFileW(lockFile.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return fail("open " + utf8Path(lockFile) + ": " + systemErrorText(GetLastError()));
  OVERLAPPED region = firstByte();
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &region)) {
    const DWORD code = GetLastError();
    CloseHandle(file);
    if (code == ERROR_LOCK_VIOLATION) return std::optional<folderLock>();
    return fail("lock " + utf8Path(lockFile) + ": " + systemErrorText(code));
  }
  return std::optional<folderLock>(folderLock(reinterpret_cast<std::intptr_t>(file)));
}

void folderLock::release() {
  if (handle_ == -1) return;
  // Unlocked before the close: the system lets go of a closed handle's locks only when it gets
  // round to it, and a launcher started right after this one ends should find the file free.
  OVERLAPPED region = firstByte();
  UnlockFileEx(lockHandleOf(handle_), 0, 1, 0, &region);
  CloseHandle(lockHandleOf(handle_));
  handle_ = -1;
}

}  // namespace kestro
