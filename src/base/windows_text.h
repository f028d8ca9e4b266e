// Text at the Windows calls. Text is UTF-8 inside the program and becomes UTF-16 only at the
// wide-character calls, so non-ASCII user folders and URLs never pass through the ANSI code
// page; the system's own text for its error codes comes back the same way.
#pragma once

#ifdef _WIN32
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kestro {

// UTF-16 from the system into the program's UTF-8; unpaired surrogates become U+FFFD.
std::string utf8FromWide(std::wstring_view text);
// Strict UTF-8 to UTF-16 for text the system acts on: a NUL or an invalid byte is an error.
result<std::wstring> wideFromUTF8(std::string_view text);
// The system's text for a Win32 error code.
std::string systemErrorText(unsigned long code);
// The kind a caller may test for a Win32 error code: not found, already exists, or other.
errorKind win32ErrorKind(unsigned long code);
// A Win32 failure on a file, worded as fileError words a std::error_code one.
error win32FileError(std::string_view operation, const std::filesystem::path& path, unsigned long code);

}  // namespace kestro
#endif
