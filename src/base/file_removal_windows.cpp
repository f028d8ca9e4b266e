// Removing and replacing names on Windows, where another program may hold a file for a moment.
#include "base/windows_api.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/file_removal.h"
#include "base/utf8_path.h"
#include "base/windows_text.h"

namespace kestro {

namespace fs = std::filesystem;

namespace {

// Anti-virus scanners and a child process that has just ended keep a file open for a moment
// (under wine 30 to 80 ms after the child ends), and a file deleted while someone still holds
// it lingers as "delete pending" until they let go. Deleting, renaming or replacing such a file
// fails with a sharing or access error meanwhile. These are the codes worth another attempt.
bool heldByAnother(DWORD code) {
  return code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED || code == ERROR_LOCK_VIOLATION;
}

// Runs one file operation (answering ERROR_SUCCESS or a Win32 error code) again while the file
// is held by another: growing pauses of about two seconds in all cover the usual holders without
// hanging on a file that stays locked. alsoHeld names one more code that means the same at the
// caller's step. Answers the last attempt's code.
template <class Operation>
DWORD retryWhileHeld(Operation operation, DWORD alsoHeld = ERROR_SUCCESS) {
  using std::chrono::milliseconds;
  constexpr milliseconds budget{2000}, longestPause{640};
  milliseconds pause{10}, waited{0};
  for (;;) {
    DWORD code = operation();
    if (code == ERROR_SUCCESS) return code;
    bool held = heldByAnother(code) || (alsoHeld != ERROR_SUCCESS && code == alsoHeld);
    if (!held || waited + pause > budget) return code;
    std::this_thread::sleep_for(pause);
    waited += pause;
    pause = std::min(pause * 2, longestPause);
  }
}

DWORD codeOf(BOOL done) { return done ? ERROR_SUCCESS : GetLastError(); }

bool isGone(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

// What stands at a path, the link itself rather than what it points to.
DWORD attributesOf(const fs::path& path, DWORD& attributes) {
  return retryWhileHeld([&] {
    attributes = GetFileAttributesW(path.c_str());
    return attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_SUCCESS;
  });
}

// Removes a file, a link or an empty folder. A link to a folder carries the folder attribute
// and is removed as a folder, which never touches what it points to.
DWORD removeEntry(const fs::path& path, DWORD alsoHeld = ERROR_SUCCESS) {
  return retryWhileHeld(
      [&] {
        DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError();
        return codeOf((attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(path.c_str())
                                                              : DeleteFileW(path.c_str()));
      },
      alsoHeld);
}

// Removes a folder after everything in it; links are removed, never followed. Nothing there
// counts as removed.
DWORD removeTreeAt(const fs::path& path) {
  DWORD attributes = 0;
  if (DWORD code = attributesOf(path, attributes); code != ERROR_SUCCESS)
    return isGone(code) ? ERROR_SUCCESS : code;
  bool realFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
  if (!realFolder) {
    DWORD code = removeEntry(path);
    return isGone(code) ? ERROR_SUCCESS : code;
  }
  // The names are gathered before any is removed, so that the listing never runs over entries
  // that change under it.
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE search =
      FindFirstFileExW((path / L"*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    if (code != ERROR_FILE_NOT_FOUND) return isGone(code) ? ERROR_SUCCESS : code;
  } else {
    do {
      std::wstring_view name = found.cFileName;
      if (name != L"." && name != L"..") names.emplace_back(name);
    } while (FindNextFileW(search, &found));
    DWORD code = GetLastError();
    FindClose(search);
    if (code != ERROR_NO_MORE_FILES) return code;
  }
  for (const auto& name : names)
    if (DWORD code = removeTreeAt(path / name); code != ERROR_SUCCESS) return code;
  // An entry removed above while someone still held it stays listed until they let go, and the
  // folder is not empty until then.
  DWORD code = removeEntry(path, ERROR_DIR_NOT_EMPTY);
  return isGone(code) ? ERROR_SUCCESS : code;
}

}  // namespace

status replaceFile(const fs::path& from, const fs::path& to) {
  DWORD code = retryWhileHeld([&] {
    return codeOf(MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
  });
  if (code == ERROR_SUCCESS) return ok;
  return fail(makeError("rename " + utf8Path(from) + " " + utf8Path(to) + ": " + systemErrorText(code),
                        win32ErrorKind(code)));
}

status removeFile(const fs::path& path) {
  DWORD code = removeEntry(path);
  if (code == ERROR_SUCCESS || isGone(code)) return ok;
  return fail(win32FileError("remove", path, code));
}

status removeTree(const fs::path& folder) {
  DWORD code = removeTreeAt(folder);
  if (code == ERROR_SUCCESS) return ok;
  return fail(win32FileError("remove", folder, code));
}

}  // namespace kestro
