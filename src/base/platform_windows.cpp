// The desktop functions on Windows: opening pages and folders, the fatal message box, the OS
// version, detached processes and the file primitives of atomic writes. Text is UTF-8 inside the program and
// becomes UTF-16 only here, at the wide-character calls, so non-ASCII user folders and URLs never pass
// through the ANSI code page.
#include "base/windows_api.h"
// The C runtime, shell, COM and device control headers below come after windows.h, whose types
// they use.
#include <fcntl.h>
#include <io.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <time.h>
#include <winioctl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <thread>

#include "base/platform.h"
#include "base/program.h"
#include "base/windows_command_line.h"

namespace kestro {

namespace fs = std::filesystem;

std::string utf8FromWide(std::wstring_view text) {
  if (text.empty()) return {};
  // Without WC_ERR_INVALID_CHARS an unpaired surrogate becomes U+FFFD instead of failing;
  // text coming back from the system is shown, never refused.
  int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                   nullptr, nullptr);
  if (length <= 0) return {};
  std::string out(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length, nullptr,
                      nullptr);
  return out;
}

// The system's own text for a Win32 error code, in English when that is installed so that logs
// read the same everywhere, else in the system's language.
std::string systemErrorText(DWORD code) {
  constexpr DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  wchar_t buffer[512];
  DWORD length = FormatMessageW(flags, nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), buffer,
                                static_cast<DWORD>(std::size(buffer)), nullptr);
  if (length == 0)
    length = FormatMessageW(flags, nullptr, code, 0, buffer, static_cast<DWORD>(std::size(buffer)), nullptr);
  if (length == 0) return "winapi error #" + std::to_string(code);
  while (length > 0 && (buffer[length - 1] == L'\r' || buffer[length - 1] == L'\n')) --length;
  return utf8FromWide(std::wstring_view(buffer, length));
}

// Strict conversion for text that the system will act on: a NUL would silently cut the string
// short and a replaced byte would name another file, so both are errors.
result<std::wstring> wideFromUTF8(std::string_view text) {
  if (text.empty()) return std::wstring();
  if (text.find('\0') != std::string_view::npos) return fail("invalid argument");
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return fail("invalid argument");
  int size = static_cast<int>(text.size());
  int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (length <= 0) return fail(systemErrorText(GetLastError()));
  std::wstring out(static_cast<std::size_t>(length), L'\0');
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, out.data(), length) != length)
    return fail(systemErrorText(GetLastError()));
  return out;
}

namespace {

// Lenient conversion for text that is only shown: invalid bytes become U+FFFD.
std::wstring displayWideFromUTF8(std::string_view text) {
  if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) return {};
  int size = static_cast<int>(text.size());
  int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  if (length <= 0) return {};
  std::wstring out(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), length);
  return out;
}

// Starts a program with an already built command line and lets go of it at once. Nothing of
// ours is inherited, so the child cannot hold the launcher's output or files open.
status startProcess(const fs::path& program, std::wstring commandLine) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // Naming the program explicitly keeps CreateProcessW from guessing where the file name ends
  // and from searching other folders for it.
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process))
    return fail("exec: \"" + utf8Path(program) + "\": " + systemErrorText(GetLastError()));
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return ok;
}

errorKind kindOf(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return errorKind::notFound;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return errorKind::alreadyExists;
    default: return errorKind::other;
  }
}

// A Win32 failure on a file, worded as fileError words a std::error_code one: the system's own
// text for the code, which systemErrorText brings over from UTF-16 intact.
error win32FileError(std::string_view operation, const fs::path& path, DWORD code) {
  return makeError(std::string(operation) + " " + utf8Path(path) + ": " + systemErrorText(code),
                   kindOf(code));
}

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

// COM is initialised for the length of a shell call, since shell extensions that
// ShellExecuteW may load rely on it; a thread that already has another apartment is used as
// it is.
class comForThisCall {
 public:
  comForThisCall()
      : initialised_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
  ~comForThisCall() {
    if (initialised_) CoUninitialize();
  }
  comForThisCall(const comForThisCall&) = delete;
  comForThisCall& operator=(const comForThisCall&) = delete;

 private:
  bool initialised_;
};

// {3EB685DB-65F9-4CF6-A03A-E3EF65729F3D}: FOLDERID_RoamingAppData, spelled out so that the
// build does not need the GUID library.
constexpr KNOWNFOLDERID roamingAppDataFolder = {
    0x3EB685DB, 0x65F9, 0x4CF6, {0xA0, 0x3A, 0xE3, 0xEF, 0x65, 0x72, 0x9F, 0x3D}};

}  // namespace

std::wstring environmentVariable(const wchar_t* name) {
  std::wstring value;
  DWORD needed = GetEnvironmentVariableW(name, nullptr, 0);
  // The variable may change between the two calls; the loop settles on a consistent read.
  while (needed > 0) {
    value.resize(needed);
    DWORD written = GetEnvironmentVariableW(name, value.data(), needed);
    if (written < needed) {
      value.resize(written);
      return value;
    }
    needed = written;
  }
  return {};
}

result<fs::path> userConfigDir() {
  // The variable first: it is what every other program reads, and a player who points it
  // elsewhere (a portable setup) means it.
  std::wstring appData = environmentVariable(L"APPDATA");
  if (!appData.empty()) return fs::path(appData);
  PWSTR folder = nullptr;
  if (SUCCEEDED(SHGetKnownFolderPath(roamingAppDataFolder, KF_FLAG_DEFAULT, nullptr, &folder)) && folder) {
    fs::path found(folder);
    CoTaskMemFree(folder);
    if (!found.empty()) return found;
  } else if (folder) {
    CoTaskMemFree(folder);
  }
  return fail("%AppData% is not defined");
}

status openInterface(const std::string& url) {
  // Edge's application mode gives the page a window of its own without browser controls. It
  // is installed per machine (either Program Files) or per user (Local AppData).
  for (const wchar_t* variable : {L"ProgramFiles(x86)", L"ProgramFiles", L"LOCALAPPDATA"}) {
    std::wstring folder = environmentVariable(variable);
    if (folder.empty()) continue;
    fs::path edge = fs::path(folder) / L"Microsoft" / L"Edge" / L"Application" / L"msedge.exe";
    std::error_code ignored;
    if (!fs::exists(edge, ignored)) continue;
    if (startDetached(edge, {"--app=" + url})) return ok;
  }
  return shellOpen(url);
}

status shellOpen(const std::string& target) {
  auto wideTarget = wideFromUTF8(target);
  if (!wideTarget) return fail(wideTarget.error());
  comForThisCall com;
  // ShellExecuteW returns an HINSTANCE only for compatibility; it is really a status code in
  // which values above 32 mean success.
  auto code = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", wideTarget->c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (code <= 32) return fail(std::string(openFailedText));
  return ok;
}

status explorer(const std::string& argument) {
  fs::path program = fs::path(environmentVariable(L"WINDIR")) / L"explorer.exe";
  return startDetached(program, {argument});
}

void reportFatal(const error& e) {
  std::wstring text = displayWideFromUTF8(e.text);
  std::wstring caption = displayWideFromUTF8(programTitle);
  // Nothing is left to do with the answer: the process ends after this either way.
  MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_ICONERROR | MB_OK);
}

fs::path asciiOnlySharedFolder() {
  const std::wstring folder = environmentVariable(L"ProgramData");
  const bool ascii = std::all_of(folder.begin(), folder.end(), [](wchar_t c) { return c > 0 && c < 0x80; });
  if (folder.empty() || !ascii) return {};
  return fs::path(folder);
}

std::uint64_t physicalMemoryBytes() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return 0;
  return status.ullTotalPhys;
}

std::string osVersion() {
  // GetVersionEx lies to programs without a compatibility manifest (it reports Windows 8);
  // RtlGetVersion tells the truth. It is looked up at run time because the import library
  // does not declare it.
  using rtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);
  static_assert(sizeof(OSVERSIONINFOW) == 276);
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (!ntdll) return "";
  FARPROC found = GetProcAddress(ntdll, "RtlGetVersion");
  if (!found) return "";
  // Going through void(*)() is the sanctioned way to change a function pointer's type
  // without GCC's cast-function-type warning.
  auto rtlGetVersion = reinterpret_cast<rtlGetVersionFunction>(reinterpret_cast<void (*)()>(found));
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (rtlGetVersion(&info) != 0) return "";
  return std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) + "." +
         std::to_string(info.dwBuildNumber);
}

localCalendar toLocalCalendar(std::time_t moment) {
  localCalendar out;
  // The C runtime refuses moments before 1970 and past 3000; those are shown in UTC rather
  // than not at all.
  if (localtime_s(&out.fields, &moment) != 0) {
    out.fields = std::tm{};
    gmtime_s(&out.fields, &moment);
    out.offsetSeconds = 0;
    return out;
  }
  // Windows' tm has no offset field. Reading the local fields back as if they were UTC gives
  // local minus UTC for this very moment, daylight saving time included.
  using namespace std::chrono;
  const std::tm& f = out.fields;
  auto day = sys_days(year(f.tm_year + 1900) / month(static_cast<unsigned>(f.tm_mon + 1)) /
                      std::chrono::day(static_cast<unsigned>(f.tm_mday)));
  long long localSeconds = static_cast<long long>(day.time_since_epoch().count()) * 86400 +
                           f.tm_hour * 3600LL + f.tm_min * 60LL + f.tm_sec;
  out.offsetSeconds = static_cast<long>(localSeconds - static_cast<long long>(moment));
  return out;
}

status startDetached(const fs::path& program, const std::vector<std::string>& arguments) {
  std::vector<std::wstring> wideArguments;
  wideArguments.reserve(arguments.size());
  for (const auto& argument : arguments) {
    auto wide = wideFromUTF8(argument);
    if (!wide) return fail(wide.error());
    wideArguments.push_back(std::move(*wide));
  }
  return startProcess(program, windowsCommandLine(program.native(), wideArguments));
}

unsigned long currentProcessId() { return GetCurrentProcessId(); }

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

status replaceFile(const fs::path& from, const fs::path& to) {
  DWORD code = retryWhileHeld([&] {
    return codeOf(MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
  });
  if (code == ERROR_SUCCESS) return ok;
  return fail(makeError("rename " + utf8Path(from) + " " + utf8Path(to) + ": " + systemErrorText(code),
                        kindOf(code)));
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

status createSymbolicLink(const fs::path& target, const fs::path& link, bool directory) {
  // A target written with "/" makes a link that Windows accepts but never resolves, so it is
  // handed over with Windows' own separators.
  fs::path nativeTarget = target;
  nativeTarget.make_preferred();
  DWORD flags = directory ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0;
  // With Developer Mode on, the unprivileged flag lets a player's ordinary account make links.
  // Windows before 10 1703 does not know the flag and refuses the whole call as an invalid
  // parameter; there only the link privilege helps, so the call is made again without it.
  if (CreateSymbolicLinkW(link.c_str(), nativeTarget.c_str(),
                          flags | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
    return ok;
  DWORD code = GetLastError();
  if (code == ERROR_INVALID_PARAMETER) {
    if (CreateSymbolicLinkW(link.c_str(), nativeTarget.c_str(), flags)) return ok;
    code = GetLastError();
  }
  return fail(win32FileError("symlink", link, code));
}

result<fs::path> readSymbolicLink(const fs::path& link) {
  auto failure = [&](DWORD code, std::string_view reason = {}) {
    if (reason.empty()) return fail(win32FileError("readlink", link, code));
    return fail(makeError("readlink " + utf8Path(link) + ": " + std::string(reason), kindOf(code)));
  };
  // The link itself is opened, never what it points to: asking the system for the final path
  // would resolve the link and turn a relative target into a full one, so the stored reparse
  // data is read instead. Sharing everything keeps the look from disturbing anyone.
  HANDLE handle =
      CreateFileW(link.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return failure(GetLastError());
  }
  std::vector<unsigned char> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD size = 0;
  BOOL read = DeviceIoControl(handle, FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                              static_cast<DWORD>(data.size()), &size, nullptr);
  DWORD code = read ? ERROR_SUCCESS : GetLastError();
  CloseHandle(handle);
  if (!read) return failure(code);

  // A symbolic link's reparse data: the tag (4 bytes), the data length and a reserved word
  // (2 + 2), the substitute name's and the print name's offset and length in bytes (2 each,
  // counted from the name buffer), the flags (4), then the name buffer in UTF-16. Fields are
  // copied out rather than cast, since the buffer promises no alignment.
  constexpr std::size_t nameBufferAt = 20;
  auto field = [&]<class T>(std::size_t at, T& out) { std::memcpy(&out, data.data() + at, sizeof out); };
  std::uint32_t tag = 0;
  if (size >= sizeof tag) field(0, tag);
  // A junction or another program's reparse point is no symbolic link, as on POSIX.
  if (tag != IO_REPARSE_TAG_SYMLINK) return failure(ERROR_INVALID_PARAMETER, "not a symbolic link");
  if (size < nameBufferAt) return failure(ERROR_INVALID_REPARSE_DATA);
  auto name = [&](std::size_t offsetAt) -> std::optional<std::wstring> {
    std::uint16_t offset = 0, length = 0;
    field(offsetAt, offset);
    field(offsetAt + 2, length);
    if (offset % 2 != 0 || length % 2 != 0 || nameBufferAt + offset + length > size) return std::nullopt;
    std::wstring text(length / 2, L'\0');
    std::memcpy(text.data(), data.data() + nameBufferAt + offset, length);
    return text;
  };
  std::uint32_t linkFlags = 0;
  field(16, linkFlags);
  auto substitute = name(8);
  auto print = name(12);
  if (!substitute || !print) return failure(ERROR_INVALID_REPARSE_DATA);
  // A relative target is stored as it was given; it stays relative.
  if (linkFlags & SYMLINK_FLAG_RELATIVE) return fs::path(*substitute);
  // A full target is stored in the object manager's form ("\??\C:\x"); the print name is the
  // same path as people write it, and tools that leave it empty get the prefix taken off.
  if (!print->empty()) return fs::path(*print);
  std::wstring_view full = *substitute;
  if (full.starts_with(L"\\??\\UNC\\")) return fs::path(L"\\\\" + std::wstring(full.substr(8)));
  if (full.starts_with(L"\\??\\")) full.remove_prefix(4);
  return fs::path(std::wstring(full));
}

}  // namespace kestro
