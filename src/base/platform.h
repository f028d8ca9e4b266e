// The desktop functions that differ between Windows and the POSIX layer. Implemented in
// platform_windows.cpp (the product) and platform_posix.cpp (our Linux layer); the few shared
// by both at the bottom are inline here.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/utf8_path.h"

namespace kestro {

// The user's configuration directory: %AppData% on Windows, $XDG_CONFIG_HOME or ~/.config here.
result<std::filesystem::path> userConfigDir();

// Opens the launcher page in an application window (Edge's --app mode on Windows; $BROWSER,
// an installed Chromium-family browser in --app mode, or xdg-open here).
status openInterface(const std::string& url);

// Asks the desktop shell to open a path or URL with its default handler.
status shellOpen(const std::string& target);

// Starts the Windows Explorer with one argument and does not wait for it.
status explorer(const std::string& argument);

// Shows a fatal start-up error to the user (a message box on Windows).
void reportFatal(const error& e);

// "major.minor.build" of the operating system, or "" when it cannot be read.
std::string osVersion();

// The machine's physical memory in bytes, or 0 when it cannot be read.
std::uint64_t physicalMemoryBytes();

// A folder of the machine whose path is ASCII only and in which every user may make folders of
// their own, for files that a program reads through the system's ANSI code page: %ProgramData%
// on Windows when its path is ASCII. Empty where there is none (and on POSIX, which has no such
// code page).
std::filesystem::path asciiOnlySharedFolder();

#ifndef _WIN32
// The bytes the "MemTotal:" line of Linux's /proc/meminfo gives, or 0 when the text has none.
std::uint64_t memTotalFromMeminfo(std::string_view meminfo);
#endif

// The calendar fields of a moment in the local time zone, and that zone's offset from UTC in
// seconds at that moment.
struct localCalendar {
  std::tm fields{};
  long offsetSeconds = 0;
};
localCalendar toLocalCalendar(std::time_t moment);

// Starts a program with arguments without waiting for it; the handle is released at once.
status startDetached(const std::filesystem::path& program, const std::vector<std::string>& arguments);

// This process's id, as the system's process calls take it.
unsigned long currentProcessId();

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

// The file operations that remove or replace a name. On Windows each is retried for about two
// seconds while the file is held by another (an anti-virus scan, a child process that just
// ended, a file still pending deletion); POSIX does each once.

// Renames from over to, replacing an existing file.
status replaceFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes a file, a link (never what it points to) or an empty folder; nothing there is success.
status removeFile(const std::filesystem::path& path);

// Removes a folder with everything in it, links removed and never followed; nothing there is
// success.
status removeTree(const std::filesystem::path& folder);

// Makes a symbolic link at link that holds target as it is given (a relative target stays
// relative to the link's folder). Windows keeps links to folders apart from links to files, so
// the caller says which one; POSIX makes the same link either way. Anything already at link
// fails with kind alreadyExists and stays as it was.
status createSymbolicLink(const std::filesystem::path& target, const std::filesystem::path& link,
                          bool directory);

// The target a symbolic link holds, as stored and without resolving it. A path that is no
// symbolic link is an error; nothing there fails with kind notFound.
result<std::filesystem::path> readSymbolicLink(const std::filesystem::path& link);

#ifdef _WIN32
// UTF-16 from the system into the program's UTF-8; unpaired surrogates become U+FFFD.
std::string utf8FromWide(std::wstring_view text);
// Strict UTF-8 to UTF-16 for text the system acts on: a NUL or an invalid byte is an error.
result<std::wstring> wideFromUTF8(std::string_view text);
// The system's text for a Win32 error code.
std::string systemErrorText(unsigned long code);
// The value of an environment variable, "" when it is not set.
std::wstring environmentVariable(const wchar_t* name);
#endif

// What openRegularFile refuses, in the words of each system's own refusal to read a folder.
inline error notAFileError(const std::filesystem::path& file, bool directory) {
  return makeError(directory ? "read " + utf8Path(file) + ": is a directory"
                             : "open " + utf8Path(file) + ": not a regular file",
                   errorKind::notAFile);
}

// Intent-named forms of shellOpen.
inline status openURL(const std::string& url) { return shellOpen(url); }
inline status openFolder(const std::filesystem::path& folder) { return shellOpen(utf8Path(folder)); }

// The text every failure to open something on the desktop reports.
inline constexpr std::string_view openFailedText = "Windows에서 해당 항목을 열지 못했습니다.";

}  // namespace kestro
